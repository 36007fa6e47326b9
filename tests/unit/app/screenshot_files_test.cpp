// Screenshot files: the numbering over BMP and PNG names, the PNG bytes (read
// back with stb_image), and the all-or-nothing write.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include <stb_image.h>

#include "app/ScreenshotFiles.h"
#include "platform/Bitmap.h"
#include "platform/base/error.h"
#include "platform/base/files.h"
#include "tests/support/TempDir.h"

namespace vx {

namespace {

std::string Bmp(int n) { return ScreenshotName(n, ScreenshotFormat::Bmp); }
std::string Png(int n) { return ScreenshotName(n, ScreenshotFormat::Png); }

TEST(ScreenshotFiles, NamesRunOnOverBothKinds) {
    struct Case {
        const char* name;
        std::set<std::string> present;
        std::string bmp, png;  // the next name of each kind
    } cases[] = {
        {"empty folder", {}, Bmp(1), Png(1)},
        {"a BMP: the PNG takes the next number", {Bmp(1)}, Bmp(2), Png(2)},
        {"a PNG: BMPs number as always, by BMPs alone", {Png(1)}, Bmp(1), Png(2)},
        {"gaps are filled", {Bmp(1), Png(3)}, Bmp(2), Png(2)},
        {"mixed run", {Bmp(1), Png(2), Bmp(3), Png(4)}, Bmp(2), Png(5)},
        {"a number both kinds have", {Bmp(1), Png(1), Png(2)}, Bmp(2), Png(3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto exists = [&c](const std::string& n) { return c.present.count(n) > 0; };
        EXPECT_EQ(NextScreenshotName(ScreenshotFormat::Bmp, exists), c.bmp);
        EXPECT_EQ(NextScreenshotName(ScreenshotFormat::Png, exists), c.png);
    }
    EXPECT_EQ(Bmp(12), "ScrShts\\scrsht12.bmp");
    EXPECT_EQ(Png(12), "ScrShts\\scrsht12.png");
}

TEST(ScreenshotFiles, PngHoldsThePicture) {
    Bitmap bmp;
    bmp.SetSize(7, 3);  // odd width: rows are not a multiple of 4 bytes
    for (std::size_t i = 0; i < bmp.Pixels.size(); ++i) bmp.Pixels[i] = uint8_t(i * 37 + 11);
    const std::vector<uint8_t> png = EncodePng(bmp);
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(png.data(), int(png.size()), &w, &h, &channels, 3);
    ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(channels, 3);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + bmp.Pixels.size()), bmp.Pixels);
    stbi_image_free(pixels);

    Bitmap empty;
    EXPECT_THROW(EncodePng(empty), VxError);
}

TEST(ScreenshotFiles, AtomicWriteLeavesTheWholeFileOrNothing) {
    test::TempDir dir;
    const std::string bytes(100000, 'x');
    // A new file and one that replaces an old one: whole, nothing else left.
    const std::string name = dir.Path("ScrShts\\scrsht1.png");
    std::filesystem::create_directory(dir.Path("ScrShts"));
    WriteFileAtomically(name, bytes.data(), bytes.size());
    WriteFileAtomically(name, "new", 3);
    EXPECT_EQ(test::ReadFileBytes(MapPath(name)), "new");
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path("ScrShts")))
        left.insert(e.path().filename().string());
    EXPECT_EQ(left, std::set<std::string>{"scrsht1.png"});

    // No folder: the error names the file and says so; nothing is made.
    const std::string missing = dir.Path("Gone\\scrsht1.png");
    try {
        WriteFileAtomically(missing, bytes.data(), bytes.size());
        ADD_FAILURE() << "no error";
    } catch (const VxError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + missing);
        EXPECT_EQ(e.context().File, MapPath(missing));
        EXPECT_EQ(e.context().Note, "the folder " + dir.Path("Gone") + " does not exist");
    }
    EXPECT_FALSE(std::filesystem::exists(dir.Path("Gone")));

    // A name taken by a folder: the rename fails and the temporary file goes.
    std::filesystem::create_directory(dir.Path("ScrShts/scrsht2.png"));
    EXPECT_THROW(WriteFileAtomically(dir.Path("ScrShts/scrsht2.png"), "x", 1), VxError);
    left.clear();
    for (const auto& e : std::filesystem::directory_iterator(dir.Path("ScrShts")))
        left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"scrsht1.png", "scrsht2.png"}));
}

}  // namespace

}  // namespace vx
