// Screenshot writes in a hostile folder: names taken by anything are skipped,
// nothing is written through a link or removed that the program did not
// make, and a failed write leaves nothing and says why.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/ScreenshotFiles.h"
#include "platform/base/error.h"
#include "platform/base/files.h"
#include "tests/support/CurrentDir.h"
#include "tests/support/TempDir.h"

namespace vx {

namespace {

namespace fs = std::filesystem;

const char* Ext(ScreenshotFormat format) { return format == ScreenshotFormat::Png ? "png" : "bmp"; }

// Everything under root, links not followed: relative name -> kind and, for
// a file its bytes, for a link where it leads.
std::map<std::string, std::string> Tree(const std::string& root) {
    // The map is keyed and sorted by name, so two snapshots compare with == whatever order the
    // iterator meets the entries in.
    std::map<std::string, std::string> out;
    // With default options the iterator lists a link to a folder but does not descend into it, so
    // nothing outside root gets into the result.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::path& p = it->path();
        const std::string name = p.lexically_relative(root).string();
        // symlink_status looks at the entry itself. Plain status would report the target, so a
        // link to /dev/null would come out as "other" and a dangling one as not found. A FIFO ends
        // as "other" without being opened, since opening one to read can block until a writer
        // comes.
        const fs::file_status st = fs::symlink_status(p);
        if (fs::is_symlink(st))
            out[name] = "link to " + fs::read_symlink(p).string();
        else if (fs::is_regular_file(st))
            out[name] = "file " + test::ReadFileBytes(p.string());
        else if (fs::is_directory(st))
            out[name] = "folder";
        else
            out[name] = "other";
    }
    return out;
}

// A file size limit for a scope: writes past it fail with EFBIG.
class FileSizeLimit {
public:
    // The limit holds for the whole process, so keep the scope small: any other regular file
    // written meanwhile is limited too.
    explicit FileSizeLimit(rlim_t bytes) {
        // By default SIGXFSZ kills the process. Only when it is ignored does the write return with
        // EFBIG.
        previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        // Only the soft limit is lowered. An unprivileged process can't raise a lowered hard limit
        // again, and the destructor has to restore the old values.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back before the handler, so the signal's default action never returns while
    // the small limit is in force.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        ::signal(SIGXFSZ, previousHandler_);
    }

private:
    rlimit previous_{};
    sighandler_t previousHandler_;
};

void WriteFile(const std::string& path, const std::string& text) {
    // The temporary stream is flushed and closed at the end of this statement, so the bytes are in
    // the file on return.
    std::ofstream(path, std::ios::binary) << text;
}

struct Taker {
    const char* kind;
    // It must return void because ASSERT_ macros use a bare return. A failed ASSERT_ inside leaves
    // only the lambda, not the test.
    std::function<void(const std::string& at)> make;  // puts something at the path
};

// Link targets are relative to the folder holding the link, ScrShts. "../elsewhere/keep.txt" is
// thus the file the test writes beforehand, and "../elsewhere/made.bmp" is missing from a folder
// that exists, so a write through that link would create it and show up in Tree.
const Taker kTakers[] = {
    {"a link leading nowhere, out of the folder",
     [](const std::string& at) { fs::create_symlink("../elsewhere/made.bmp", at); }},
    {"a link to /dev/null", [](const std::string& at) { fs::create_symlink("/dev/null", at); }},
    {"a link to a file outside",
     [](const std::string& at) { fs::create_symlink("../elsewhere/keep.txt", at); }},
    {"a FIFO", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
    {"a folder with a file in it",
     [](const std::string& at) {
         fs::create_directory(at);
         WriteFile(at + "/inner.txt", "inner");
     }},
    {"an empty folder (a failed write used to remove it)",
     [](const std::string& at) { fs::create_directory(at); }},
    {"a file", [](const std::string& at) { WriteFile(at, "old picture"); }},
};

TEST(ScreenshotWrites, ANameTakenByAnythingIsSkippedAndLeftAsItIs) {
    // The 0 and 255 bytes would expose a write that treats the picture as text or stops at a NUL.
    const std::vector<uint8_t> picture = {'B', 'M', 1, 2, 3, 0, 255};
    for (const Taker& taker : kTakers) {
        for (const ScreenshotFormat format : {ScreenshotFormat::Bmp, ScreenshotFormat::Png}) {
            SCOPED_TRACE(std::string(taker.kind) + ", " + Ext(format));
            test::TempDir dir;
            dir.Write("elsewhere/keep.txt", "kept");
            fs::create_directory(dir.Path("ScrShts"));
            const std::string first = std::string("scrsht1.") + Ext(format);
            taker.make(dir.Path("ScrShts/" + first));
            // Taken after the taker has made its entry, so the entry itself is part of what must
            // stay unchanged.
            const auto before = Tree(dir.Path());

            // WriteScreenshot is given no folder and works from the current directory. Being
            // declared after dir, cd is destroyed before it.
            const test::CurrentDir cd(dir.Path());
            ASSERT_TRUE(cd.ok());
            EXPECT_EQ(WriteScreenshot(format, picture), ScreenshotName(2, format));

            auto after = Tree(dir.Path());
            const std::string second = std::string("ScrShts/scrsht2.") + Ext(format);
            // If the picture is missing, operator[] adds an empty string, which fails this check
            // without a crash; the erase below then removes it again.
            EXPECT_EQ(after[second], "file " + std::string(picture.begin(), picture.end()));
            after.erase(second);
            EXPECT_EQ(after, before) << "only the new picture is added";
            // Tree records only the link's text, so the device behind it needs its own check: it
            // must still be a character device, not a regular file put in its place.
            struct stat st {};
            ASSERT_EQ(::stat("/dev/null", &st), 0);
            EXPECT_TRUE(S_ISCHR(st.st_mode));
        }
    }
}

TEST(ScreenshotWrites, TheFolderMustBeAFolder) {
    struct Case {
        const char* name;
        std::function<void(const test::TempDir&)> make;
        std::string note;  // how the note starts; "" for a written picture
    } cases[] = {
        {"no folder", [](const test::TempDir&) {}, "there is no folder ScrShts in the working"},
        {"a file", [](const test::TempDir& d) { d.Write("ScrShts", "x"); }, "ScrShts in the"},
        {"a link leading nowhere",
         [](const test::TempDir& d) { fs::create_symlink("gone", d.Path("ScrShts")); },
         "there is no folder ScrShts in the working"},
        {"a link to a file",
         [](const test::TempDir& d) {
             d.Write("shots.txt", "x");
             fs::create_symlink("shots.txt", d.Path("ScrShts"));
         },
         "ScrShts in the"},
        // The user's choice of where pictures go: followed.
        {"a link to a folder",
         [](const test::TempDir& d) {
             fs::create_directory(d.Path("pictures"));
             fs::create_symlink("pictures", d.Path("ScrShts"));
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        c.make(dir);
        const auto before = Tree(dir.Path());
        const test::CurrentDir cd(dir.Path());
        ASSERT_TRUE(cd.ok());
        // An empty note marks the case that succeeds. The picture is then read through the real
        // folder, and the loop moves on because the tree has rightly changed.
        if (c.note.empty()) {
            EXPECT_EQ(WriteScreenshot(ScreenshotFormat::Bmp, {'B', 'M'}), "ScrShts\\scrsht1.bmp");
            EXPECT_EQ(test::ReadFileBytes(dir.Path("pictures/scrsht1.bmp")), "BM");
            continue;
        }
        try {
            WriteScreenshot(ScreenshotFormat::Png, {1, 2, 3});
            ADD_FAILURE() << "no error";
        } catch (const VxError& e) {
            // The error spells the path with a forward slash, while the name returned on success
            // has a backslash.
            EXPECT_EQ(std::string(e.what()), "Cannot create file ScrShts/scrsht1.png");
            EXPECT_EQ(e.context().File, "ScrShts/scrsht1.png");
            // rfind with position 0 can match only at the start, which makes this a prefix test.
            EXPECT_EQ(e.context().Note.rfind(c.note, 0), 0u) << e.context().Note;
        }
        // Nothing may be created on the way to the error, neither a ScrShts folder nor the target
        // "gone" of the dangling link.
        EXPECT_EQ(Tree(dir.Path()), before);
    }
}

TEST(ScreenshotWrites, AFailedWriteLeavesNothingRemovesNothingAndSaysWhy) {
    test::TempDir dir;
    // This makes scrsht1.bmp itself a folder, so number 1 is taken and the failing write is for
    // number 2.
    fs::create_directories(dir.Path("ScrShts/scrsht1.bmp"));  // the old clean-up took this
    const auto before = Tree(dir.Path());
    const test::CurrentDir cd(dir.Path());
    ASSERT_TRUE(cd.ok());
    try {
        // Declared inside the try block, so unwinding lifts the limit before the handler runs and
        // the last write below has room. 100000 bytes against 4096 makes the write fail.
        const FileSizeLimit limit(4096);
        WriteScreenshot(ScreenshotFormat::Bmp, std::vector<uint8_t>(100000, 7));
        ADD_FAILURE() << "no error";
    } catch (const VxError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file ScrShts/scrsht2.bmp");
        EXPECT_EQ(e.detail(), "ScrShts/scrsht2.bmp: File too large");
    }
    EXPECT_EQ(Tree(dir.Path()), before);
    // And the next one, with room, takes the number.
    EXPECT_EQ(WriteScreenshot(ScreenshotFormat::Bmp, {'B', 'M'}), "ScrShts\\scrsht2.bmp");
}

// Both ways a file waits for its name: nameless, and under a hidden name
// where the file system has no nameless files.
TEST(NewFileFolder, AStagedFileTakesOnlyAFreeNameOrGoes) {
    for (const bool anonymous : {true, false}) {
        SCOPED_TRACE(anonymous ? "nameless" : "hidden name");
        test::TempDir dir;
        dir.Write("taken", "theirs");
        fs::create_symlink("/dev/null", dir.Path("null"));
        {
            // The inner scope destroys the folder object before Tree is read, so whatever its
            // destructor clears up is already gone.
            NewFileFolder folder(dir.Path(), anonymous);
            ASSERT_EQ(folder.Error(), 0);
            EXPECT_EQ(folder.Look("taken"), EEXIST);
            EXPECT_EQ(folder.Look("null"), EEXIST);
            EXPECT_EQ(folder.Look("free"), 0);
            // The length is given apart from the text: 4 bytes, without the closing NUL.
            ASSERT_EQ(folder.Stage("mine", 4), 0);
            // Taken between a look and the write: refused, the file waits on.
            EXPECT_EQ(folder.Publish("taken"), EEXIST);
            // One Stage serves all three Publish calls, so a refusal must keep the staged file for
            // the next name.
            EXPECT_EQ(folder.Publish("null"), EEXIST);
            EXPECT_EQ(folder.Publish("free"), 0);
        }
        EXPECT_EQ(Tree(dir.Path()), (std::map<std::string, std::string>{
                                        {"free", "file mine"},
                                        {"null", "link to /dev/null"},
                                        {"taken", "file theirs"}}));

        // Staged but never named: nothing stays.
        { NewFileFolder(dir.Path(), anonymous).Stage("lost", 4); }
        // A write that fails: nothing stays, and the cause comes back.
        {
            const std::string big(100000, 'x');
            NewFileFolder folder(dir.Path(), anonymous);
            // Declared after folder, so the limit is lifted before folder is destroyed.
            const FileSizeLimit limit(4096);
            // Stage hands back the errno value, where WriteScreenshot throws.
            EXPECT_EQ(folder.Stage(big.data(), big.size()), EFBIG);
        }
        // Still free, null and taken; a leftover from either block would be a fourth entry.
        EXPECT_EQ(Tree(dir.Path()).size(), 3u);
    }
}

}  // namespace

}  // namespace vx
