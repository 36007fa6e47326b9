// The lightmap file (ENB_LMCF): read back exactly when the bake would give
// the same images, baked and written again after any change or damage, and
// never left half-written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "lighting/LightmapFile.h"
#include "platform/base/files.h"
#include "tests/support/DataPath.h"
#include "tests/support/TempDir.h"
#include "tools/levelgen/StressLevel.h"
#include "world/LightmapCache.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

// One image as the bake or the file reader handed it over, with the mesh and triangle it belongs
// to.
struct Baked {
    std::size_t Mesh, Triangle;
    LightmapImage Image;
};

// Order counts: both lists must hold the same triangles in the same sequence. Coords are compared
// as raw bytes, so even a difference in the last bit, or between 0 and -0, makes two images
// unequal.
bool Same(const std::vector<Baked>& a, const std::vector<Baked>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const LightmapImage &x = a[i].Image, &y = b[i].Image;
        if (a[i].Mesh != b[i].Mesh || a[i].Triangle != b[i].Triangle || x.Width != y.Width ||
            x.Height != y.Height || x.Texels != y.Texels ||
            std::memcmp(x.Coords, y.Coords, sizeof x.Coords) != 0)
            return false;
    }
    return true;
}

// The returned sink keeps a reference to out, so the vector must outlive it. It appends without
// clearing first; whoever reuses a vector has to empty it, as Start does.
LevelLightmapSink Into(std::vector<Baked>& out) {
    return [&out](std::size_t m, std::size_t t, const LightmapImage& image) {
        out.push_back({m, t, image});
    };
}

// The reference result for the tests: baked straight from the world, with no lightmap file
// involved.
std::vector<Baked> FreshBake(const World& w) {
    std::vector<Baked> images;
    BakeLightmaps(w, Into(images), {});
    return images;
}

// A small stress level (its settings from the bundled VXcfg.txt, ENB_LMCF
// on), loaded as startup loads it.
class LightmapFileTest : public test::TempDirTest {
protected:
    // Only the level folder is written here. No lightmap file exists yet, so the first Start of a
    // test finds it missing.
    void SetUp() override {
        levelgen::stress::WriteLevelFolder(levelgen::stress::BuildLevel(300, 3), Path(),
                                           test::DataPath(""));
        file_ = Path(kLightmapFileName);
    }

    // The settings come first because the removal mode they hold is passed to the level loader.
    // Changing that mode in the world afterwards does not alter the triangles already loaded.
    void Load(World& w) const {
        LoadVideoSettings(Path("VXcfg.txt"), w.Video);
        LoadLevelFile(w.Scene, Path(kSceneFile), w.Paths, false, {}, {},
                      HiddenTriangleRemovalOf(w.Video.HiddenTriangleRemoval));
        w.Lights.LoadFromFile(Path(kLightsFile));
    }

    // Returns the state in which the file was found, not the one it is left in: a first run
    // returns Missing although a valid file exists afterwards.
    LightmapFileState Start(const World& w, std::vector<Baked>& images) const {
        images.clear();
        return BakeOrReadLightmaps(w, Into(images), {}, file_);
    }

    // Judges the file without baking or writing. Key and triangle counts are taken from w as it is
    // now, so one file can be valid for one world and stale for another.
    LightmapFileState Check(const World& w) const {
        return ReadLightmapFile(file_, LightmapKeyOf(w), TriangleCountsOf(w.Scene), {});
    }

    std::string Bytes() const { return test::ReadFileBytes(file_); }
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before the next call reads it.
    void Put(const std::string& bytes) const {
        std::ofstream(file_, std::ios::binary | std::ios::trunc) << bytes;
    }
    // Sorted because a directory iterator promises no order. Comparing this list before and after
    // shows whether a writer left an extra file behind.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(Path())) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string file_;
};

TEST_F(LightmapFileTest, WrittenOnceThenReadWithTheSameImages) {
    for (bool lit : {false, true}) {
        SCOPED_TRACE(lit ? "lit" : "plain");
        // The file of the plain round would otherwise still be there in the lit round, which
        // expects to find none.
        fs::remove(file_);
        World w;
        Load(w);
        ASSERT_TRUE(w.Video.LightmapFile) << "the bundled VXcfg.txt turns ENB_LMCF on";
        if (lit) w.Video.Lighting = {true, 2, 8, true};
        const std::vector<Baked> fresh = FreshBake(w);
        // Guards against comparing empty lists, which would be equal without proving anything.
        ASSERT_GT(fresh.size(), 100u);

        std::vector<Baked> first, second;
        EXPECT_EQ(Start(w, first), LightmapFileState::Missing);
        EXPECT_TRUE(Same(first, fresh));
        const std::string written = Bytes();
        EXPECT_EQ(Check(w), LightmapFileState::Valid);

        EXPECT_EQ(Start(w, second), LightmapFileState::Valid);
        EXPECT_TRUE(Same(second, fresh)) << "the images from the file are the baked ones";
        EXPECT_EQ(Bytes(), written) << "a valid file is left as it is";
    }
}

TEST_F(LightmapFileTest, WithoutTheKeywordNothingIsReadOrWritten) {
    World w;
    Load(w);
    w.Video.LightmapFile = false;
    std::vector<Baked> images;
    EXPECT_EQ(Start(w, images), LightmapFileState::Missing);
    EXPECT_TRUE(Same(images, FreshBake(w)));
    EXPECT_FALSE(fs::exists(file_));

    // A valid file of another bake is not read either.
    World other;
    Load(other);
    // A different texel size gives this file another key than the one w would have, so a rewrite
    // for w would change the bytes compared below.
    other.Video.LightmapTexelSize = 4;
    std::vector<Baked> ignored;
    Start(other, ignored);
    const std::string before = Bytes();
    // With the keyword off the answer is Missing even though a file is there.
    EXPECT_EQ(Start(w, images), LightmapFileState::Missing);
    EXPECT_TRUE(Same(images, FreshBake(w)));
    EXPECT_EQ(Bytes(), before);
}

// Every input the images depend on, changed one at a time: the file of the
// unchanged level is stale, the images are baked again (those of a fresh
// bake), and the file written then fits the changed level.
TEST_F(LightmapFileTest, EachChangedInputBakesAgain) {
    // Each change is made in memory after loading, so the key has to be computed from the world's
    // current values and not from the files it came from.
    const struct {
        const char* Name;
        std::function<void(World&)> Change;
    } changes[] = {
        {"texel size", [](World& w) { w.Video.LightmapTexelSize = 6; }},
        {"shadows", [](World& w) { w.Video.Lighting.Shadows = !w.Video.Lighting.Shadows; }},
        {"samples", [](World& w) { w.Video.Lighting.SamplesPerSide = 2; }},
        {"light radius", [](World& w) { w.Video.Lighting.LightRadius += 1; }},
        {"occlusion", [](World& w) { w.Video.Lighting.AmbientOcclusion = !w.Video.Lighting.AmbientOcclusion; }},
        {"removal mode", [](World& w) { w.Video.HiddenTriangleRemoval = 0; }},
        {"implementation", [](World& w) { w.Paths = Implementation::Straightforward; }},
        {"light position", [](World& w) { w.Lights.Positions[0].X += 0.5f; }},
        {"light intensity", [](World& w) { w.Lights.Params.back().Intensity += 1; }},
        {"light falloff", [](World& w) { w.Lights.Params[0].Falloff *= 2; }},
        {"one light less", [](World& w) {
             // The count and the two arrays describe the same lights and have to shrink together.
             w.Lights.Count--;
             w.Lights.Positions.pop_back();
             w.Lights.Params.pop_back();
         }},
        {"a vertex", [](World& w) { w.Scene.Meshes.back().Vertices[0].Z += 0.125f; }},
        {"a face normal", [](World& w) { w.Scene.Meshes[0].FaceNormals[0].X = -w.Scene.Meshes[0].FaceNormals[0].X; }},
        {"a face", [](World& w) { std::swap(w.Scene.Meshes[0].Faces[0].I[0], w.Scene.Meshes[0].Faces[0].I[1]); }},
        {"a triangle less", [](World& w) { w.Scene.Meshes[0].DeleteTriangle(0); }},
    };
    World base;
    Load(base);
    std::vector<Baked> images;
    Start(base, images);
    const std::string baseFile = Bytes();
    for (const auto& c : changes) {
        SCOPED_TRACE(c.Name);
        // The previous round left a file that fits its own changed world. Putting the base file
        // back makes each change be measured against the unchanged level alone.
        Put(baseFile);
        World w;
        Load(w);
        c.Change(w);
        // Setting the mode after Load would leave the scene with its triangles already removed, so
        // this case starts from a new world and loads it with the removal off.
        if (std::string(c.Name) == "removal mode") {  // the removal happens at load
            w = World();
            w.Video.HiddenTriangleRemoval = 0;
            LoadVideoSettings(Path("VXcfg.txt"), w.Video);
            // Set again after reading the settings, since the file may have put its own value
            // back.
            w.Video.HiddenTriangleRemoval = 0;
            LoadLevelFile(w.Scene, Path(kSceneFile), w.Paths, false, {}, {},
                          HiddenTriangleRemoval::Off);
            w.Lights.LoadFromFile(Path(kLightsFile));
        }
        // Checked apart from the state, so that a change the key misses is told from a fault in
        // reading the file.
        EXPECT_NE(LightmapKeyOf(w), LightmapKeyOf(base));
        EXPECT_EQ(Start(w, images), LightmapFileState::Stale);
        EXPECT_TRUE(Same(images, FreshBake(w)));
        EXPECT_EQ(Check(w), LightmapFileState::Valid);
        EXPECT_EQ(Check(base), LightmapFileState::Stale);
    }
}

// Changed files of the level folder: the same through startup's loading.
TEST_F(LightmapFileTest, ChangedLevelFilesBakeAgain) {
    World base;
    Load(base);
    std::vector<Baked> images;
    Start(base, images);
    // Each edit takes the whole text of a file and returns the new one. The extra newline changes
    // the bytes of the lights file but not the lights, so it shows that the key follows the loaded
    // values. The second edit overwrites the first character after the heading line.
    const struct {
        const char* File;
        std::function<std::string(std::string)> Edit;
    } edits[] = {
        {kLightsFile, [](std::string t) { return t + "\n"; }},  // the same lights: still valid
        {kLightsFile, [](std::string t) { return t.replace(t.find('\n') + 1, 1, "9"); }},
        {kConfigFile, [](std::string t) { return t + "/SET_KSJL 16\n"; }},
        {"gms files\\VXktm1.gms", [](std::string t) {
             // Only the two characters of ".5" are replaced and the blank stays, so "1.5 " becomes
             // "1.25 " and the number of values on the line is unchanged.
             const std::size_t at = t.find(".5 ");
             return at == std::string::npos ? t + "x" : t.replace(at, 2, ".25");
         }},
    };
    bool first = true;
    for (const auto& e : edits) {
        SCOPED_TRACE(e.File);
        // The table names the mesh file with a backslash; MapPath gives the path under which the
        // stream can open it.
        const std::string path = vx::MapPath(Path(e.File));
        const std::string before = test::ReadFileBytes(path);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << e.Edit(before);
        World w;
        Load(w);
        EXPECT_EQ(Start(w, images), first ? LightmapFileState::Valid : LightmapFileState::Stale);
        EXPECT_TRUE(Same(images, FreshBake(w)));
        std::ofstream(path, std::ios::binary | std::ios::trunc) << before;
        // Base was loaded before any edit, so this restores the lightmap file of the unchanged
        // level for the next round.
        Start(base, images);  // the file of the unchanged level again
        first = false;
    }
}

// Short, corrupt, foreign and future files: never valid, and startup bakes
// and writes a good file in their place.
TEST_F(LightmapFileTest, DamagedFilesBakeAgain) {
    World w;
    Load(w);
    std::vector<Baked> images;
    Start(w, images);
    const std::vector<Baked> fresh = images;
    const std::string good = Bytes();
    // The margin of 1000 keeps the cuts below inside the payload. It also lets the flipping loop
    // reach at least two payload bytes: the first one and the one 997 further on.
    ASSERT_GT(good.size(), kLightmapFileHeaderSize + 1000);

    std::vector<std::pair<std::string, std::string>> bad;
    // Starts at length 0, so the empty file is covered too.
    for (std::size_t n = 0; n < kLightmapFileHeaderSize; ++n)
        bad.push_back({"header cut at " + std::to_string(n), good.substr(0, n)});
    for (std::size_t n : {kLightmapFileHeaderSize, kLightmapFileHeaderSize + 3, good.size() / 2, good.size() - 1})
        bad.push_back({"payload cut at " + std::to_string(n), good.substr(0, n)});
    bad.push_back({"a byte more", good + "x"});
    // Goes through the header byte by byte, then through the payload in steps of 997 to keep the
    // number of files small.
    for (std::size_t at = 0; at < good.size(); at += at < kLightmapFileHeaderSize ? 1 : 997) {
        std::string flipped = good;
        flipped[at] = char(flipped[at] ^ 0x10);
        bad.push_back({"byte " + std::to_string(at) + " flipped", flipped});
    }
    {
        // The steps of 997 can miss the last byte, so it gets a case of its own.
        std::string last = good;
        last.back() = char(last.back() ^ 1);
        bad.push_back({"last byte flipped", last});
    }
    bad.push_back({"foreign", std::string("BM") + std::string(5000, '\x7f')});
    bad.push_back({"text", "VXLMAPS lightmaps, surely\n"});

    for (const auto& [name, bytes] : bad) {
        SCOPED_TRACE(name);
        Put(bytes);
        // Which of the other states comes back depends on the damage and is left open here.
        EXPECT_NE(Check(w), LightmapFileState::Valid);
    }
    // Another format version: stale, whatever follows.
    std::string future = good;
    // The byte at offset 8 belongs to the format version. Key and payload stay good, so the
    // version alone has to make the file stale.
    future[8] = 2;
    Put(future);
    EXPECT_EQ(Check(w), LightmapFileState::Stale);

    // These go through the whole startup path. The rewritten file must equal the first one byte
    // for byte, so the same level has to give the same file every time.
    for (const std::string& bytes : {good.substr(0, 40), good.substr(0, good.size() - 1), future}) {
        Put(bytes);
        EXPECT_NE(Start(w, images), LightmapFileState::Valid);
        EXPECT_TRUE(Same(images, fresh));
        EXPECT_EQ(Bytes(), good);
    }
}

// A folder or a FIFO where the file should be: read as no file at once (a
// FIFO is never waited on), the lightmaps baked as usual.
TEST_F(LightmapFileTest, FolderOrFifoInItsPlace) {
    World w;
    Load(w);
    const std::vector<Baked> fresh = FreshBake(w);
    std::vector<Baked> images;

    fs::create_directory(file_);
    // Something that exists but is no regular file counts as Unreadable, not as Missing.
    EXPECT_EQ(Check(w), LightmapFileState::Unreadable);
    EXPECT_EQ(Start(w, images), LightmapFileState::Unreadable);
    EXPECT_TRUE(Same(images, fresh));
    EXPECT_TRUE(fs::is_directory(file_)) << "a folder is never replaced";
    fs::remove(file_);

    // Nobody holds the other end of this FIFO, so an ordinary blocking open for reading would hang
    // the test here.
    ASSERT_EQ(::mkfifo(file_.c_str(), 0644), 0);
    EXPECT_EQ(Check(w), LightmapFileState::Unreadable);
    EXPECT_EQ(Start(w, images), LightmapFileState::Unreadable);
    EXPECT_TRUE(Same(images, fresh));
    EXPECT_EQ(Check(w), LightmapFileState::Valid) << "the new file takes the FIFO's name";
    // The full list proves that no helper file stays behind. Capitals sort before small letters,
    // and the names are spelled as they are on disk.
    EXPECT_EQ(Names(), (std::vector<std::string>{"ScrShts", "VXcfg.txt", "font.bmp", "gms files",
                                                 "lightmaps.vxl", "ligths.txt", "meshes"}));
}

// A folder that takes no files: the lightmaps are baked, nothing is left.
TEST_F(LightmapFileTest, UnwritableFolderStillBakes) {
    World w;
    Load(w);
    const std::vector<Baked> fresh = FreshBake(w);
    std::vector<Baked> images;
    // The parent folder does not exist, so writing fails even for root, whom the mode change below
    // would not stop.
    EXPECT_EQ(BakeOrReadLightmaps(w, Into(images), {}, Path("no folder/lightmaps.vxl")),
              LightmapFileState::Missing);
    EXPECT_TRUE(Same(images, fresh));

    if (::geteuid() == 0) return;  // the folder's mode does not stop root
    const std::vector<std::string> before = Names();
    // Mode 0555 still lets the folder be read but no entry be created. The check before the mode
    // is set back is an EXPECT, which does not leave the test, so the folder becomes writable
    // again even when it fails.
    ASSERT_EQ(::chmod(Path().c_str(), 0555), 0);
    images.clear();
    EXPECT_EQ(Start(w, images), LightmapFileState::Missing);
    ::chmod(Path().c_str(), 0755);
    EXPECT_TRUE(Same(images, fresh));
    EXPECT_EQ(Names(), before);
}

// A writer killed mid-way, or one whose bake fails, leaves the old file as
// it was and nothing else; two writers at once leave one whole file.
TEST_F(LightmapFileTest, AWriterKilledMidWayLeavesTheOldFile) {
    World w;
    Load(w);
    std::vector<Baked> images;
    Start(w, images);
    const std::string good = Bytes();
    const std::vector<std::string> names = Names();
    Sha256Digest otherKey = LightmapKeyOf(w);
    // One flipped bit makes the writers' key differ from that of the good file, so a file of
    // theirs put in place would show in the bytes.
    otherKey[0] ^= 1;
    const std::vector<int32_t> counts = TriangleCountsOf(w.Scene);

    // The child sends one byte through this pipe once half of the images are added, so the kill is
    // certain to come in the middle of writing.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        LightmapFileWriter writer(file_, otherKey, counts);
        for (std::size_t i = 0; i < images.size() / 2; ++i) writer.Add(images[i].Image);
        (void)!::write(ready[1], "x", 1);
        // The child must not run on into the rest of the test. It waits here for SIGKILL, which
        // runs no destructors, so the writer gets no chance to clean up.
        for (;;) ::pause();
    }
    ::close(ready[1]);
    // The parent has closed its own write end, so if the child dies early the read returns 0 and
    // the check fails instead of waiting forever.
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Bytes(), good);
    // Since nothing could tidy up after the kill, unfinished data must not have had a name in the
    // folder at that moment.
    EXPECT_EQ(Names(), names);

    {  // a bake that ends in an error: the writer goes unfinished
        // Leaving the block destroys the writer without Finish, which must discard what was added.
        LightmapFileWriter writer(file_, otherKey, counts);
        for (std::size_t i = 0; i < images.size() / 2; ++i) writer.Add(images[i].Image);
    }
    EXPECT_EQ(Bytes(), good);
    EXPECT_EQ(Names(), names);
    {
        LightmapFileWriter writer(file_, otherKey, counts);
        // Adds all images but the last. Finish knows from the triangle counts how many are due and
        // reports the gap as a non-empty text.
        for (std::size_t i = 0; i + 1 < images.size(); ++i) writer.Add(images[i].Image);
        EXPECT_NE(writer.Finish(), "") << "one image short";
    }
    EXPECT_EQ(Bytes(), good);
    EXPECT_EQ(Names(), names);

    // Both writers are open on the same path and get their images in turn, so they must not share
    // any unfinished data. Each Finish puts a whole file in place and the later one wins: first
    // a's file, stale for w, then b's, equal to the original.
    LightmapFileWriter a(file_, otherKey, counts), b(file_, LightmapKeyOf(w), counts);
    for (const Baked& i : images) {
        a.Add(i.Image);
        b.Add(i.Image);
    }
    EXPECT_EQ(a.Finish(), "");
    EXPECT_EQ(Check(w), LightmapFileState::Stale);
    EXPECT_EQ(b.Finish(), "");
    EXPECT_EQ(Bytes(), good);
    EXPECT_EQ(Names(), names);
}

// The function the tools call: the folder's own settings, whatever ENB_LMCF
// says, and the file it writes is the one startup reads.
TEST_F(LightmapFileTest, BakeLightmapFileWritesWhatStartupReads) {
    {
        // Added at the end, these lines override earlier ones for the same keywords; the check
        // after Load shows that the keyword is off.
        std::ofstream(Path("VXcfg.txt"), std::ios::app) << "/ENB_LMCF 0\n/ENB_SHDW 1\n";
    }
    const LightmapFileReport report = BakeLightmapFile(Path(), {});
    EXPECT_EQ(report.Before, LightmapFileState::Missing);
    EXPECT_EQ(report.Bytes, fs::file_size(file_));
    World w;
    Load(w);
    EXPECT_FALSE(w.Video.LightmapFile);
    // Switched on in memory only. The file is still valid, so the keyword itself is no part of the
    // key.
    w.Video.LightmapFile = true;
    std::vector<Baked> images;
    EXPECT_EQ(Start(w, images), LightmapFileState::Valid);
    EXPECT_EQ(static_cast<long long>(images.size()), report.Triangles);
    EXPECT_TRUE(Same(images, FreshBake(w)));
    // A second call reports the file that the first one wrote.
    EXPECT_EQ(BakeLightmapFile(Path(), {}).Before, LightmapFileState::Valid);
}

}  // namespace
}  // namespace vx
