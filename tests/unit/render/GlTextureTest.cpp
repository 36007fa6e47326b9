// Uploads, binding and the platform-bitmap path (the font) of GlTexture, and
// the SDL platform bitmap underneath it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/base/error.h"
#include "render/GlApi.h"
#include "render/GlTexture.h"
#include "tests/support/GlRecorder.h"
#include "tests/support/BmpFiles.h"
#include "tests/support/TempDir.h"

namespace vx {

namespace {

using test::BmpHeader;
using test::MakeBmpFile;
using test::ReadFileBytes;
using test::TempDir;

class TextureGLTest : public ::testing::Test {
protected:
    // The recorder's state is global. Starting it afresh is what lets the tests expect the first
    // generated texture name to be 1.
    void SetUp() override { GlRecorder::Reset(); }
    TempDir dir;
    GlApi gl = GlRecorder::Api();
};

// Rows of 3 * Width bytes without padding: RGB images go up with alignment 1
// (also those whose rows are a multiple of 4 bytes: gluBuild2DMipmaps's own
// levels are unpadded too), and the default comes back. RGBA rows need none.
TEST_F(TextureGLTest, RgbUploadsSetAlignmentOne) {
    struct Case {
        bool rgba;
        uint16_t width;
        bool tight;
    };
    const std::vector<Case> cases = {
        {false, 1, true}, {false, 2, true}, {false, 3, true}, {false, 4, true},
        {false, 5, true}, {false, 8, true}, {true, 1, false}, {true, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rgba ? "RGBA" : "RGB") + " width " + std::to_string(c.width));
        GlRecorder::Reset();
        const int comps = c.rgba ? 4 : 3;
        const uint16_t h = 3;
        std::vector<uint8_t> data(std::size_t(c.width) * h * comps);
        // The largest buffer here is 8 * 3 * 3 = 72 bytes, so no value wraps round and repeats: a
        // byte read from the wrong place shows up as a wrong value.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i);
        GlTexture tex;
        if (c.rgba)
            tex.UploadRGBA(gl, data.data(), c.width, h, gl::NEAREST, gl::LINEAR);
        else
            tex.UploadRGB(gl, data.data(), c.width, h, gl::NEAREST, gl::LINEAR);

        const std::string build = "Build2DMipmaps(0x0DE1," + std::to_string(comps) + "," +
                                  std::to_string(c.width) + ",3," + (c.rgba ? "0x1908" : "0x1907") +
                                  ",0x1401)";
        // Magnification filter (0x2800) before minification filter (0x2801). The tests pass
        // NEAREST and LINEAR, 0x2600 and 0x2601, so swapped arguments would change the list.
        std::vector<std::string> expected = {"GenTextures(1)", "BindTexture(0x0DE1,1)",
                                             "TexParameteri(0x0DE1,0x2800,0x2600)",
                                             "TexParameteri(0x0DE1,0x2801,0x2601)"};
        // The alignment call stands directly before the build and its restoration directly after
        // it; the list is compared whole, so an RGBA upload with either call fails as well.
        if (c.tight) expected.push_back("PixelStorei(0x0CF5,1)");
        expected.push_back(build);
        if (c.tight) expected.push_back("PixelStorei(0x0CF5,4)");
        EXPECT_EQ(GlRecorder::Calls(), expected);
        EXPECT_EQ(GlRecorder::UnpackAlignment(), 4);

        // What OpenGL read is the buffer, row by row.
        const GlRecorder::Upload& up = GlRecorder::Uploads().at(0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int k = 0; k < comps; ++k)
                    ASSERT_EQ(up.At(x, y, k), data[(std::size_t(y) * c.width + x) * comps + k]);
    }
}

TEST_F(TextureGLTest, EveryUploadTakesANewNameAndBindDeleteUseIt) {
    // One row of four RGB pixels: 4 * 3 = 12 bytes.
    const uint8_t px[12] = {};
    GlTexture tex;
    tex.Bind(gl);  // never loaded: the default texture
    tex.UploadRGB(gl, px, 4, 1, gl::LINEAR, gl::LINEAR);
    tex.UploadRGB(gl, px, 4, 1, gl::LINEAR, gl::LINEAR);
    // Each upload generates a name of its own, so the second one leaves 2 here and not a reused 1.
    EXPECT_EQ(tex.TexName, 2u);
    GlRecorder::Reset();
    tex.Bind(gl);
    tex.DeleteTexture(gl);
    EXPECT_EQ(GlRecorder::Calls(),
              (std::vector<std::string>{"BindTexture(0x0DE1,2)", "DeleteTextures(1,2)"}));
    // DeleteTexture gives the name back to OpenGL but leaves the field as it was, so a TexName
    // other than 0 does not prove that the texture still exists.
    EXPECT_EQ(tex.TexName, 2u);
}

// Sixty bytes are enough for the 54 header bytes, so LoadBMP24 returns an image that is not Valid
// instead of throwing. The upload then makes no OpenGL call and TexName stays 0, which is why the
// bind is the only call recorded.
TEST_F(TextureGLTest, BindOfAFailedLoadBindsName0) {
    GlTexture tex;
    tex.UploadBmp24(gl, LoadBMP24(dir.Write("bad.bmp", std::string(60, 'x'))), gl::LINEAR,
                    gl::LINEAR);
    tex.Bind(gl);
    EXPECT_EQ(GlRecorder::Calls(), (std::vector<std::string>{"BindTexture(0x0DE1,0)"}));
}

// Replaces Pixels whole, so rgb has to hold exactly 3 * w * h bytes: red, green, blue, top row
// first, rows without padding. A 3 x 2 bitmap takes 18.
vx::Bitmap MakeBitmap(int w, int h, const std::vector<uint8_t>& rgb) {
    vx::Bitmap b;
    b.SetSize(w, h);
    b.Pixels = rgb;
    return b;
}

// Alpha 0 for pure black only; the colour bytes pass unchanged; row 0 of the
// buffer is the bitmap's row 0 (the top).
TEST_F(TextureGLTest, ColourKeyMakesOnlyPureBlackTransparent) {
    // Next to pure black stand (0, 0, 1), (1, 0, 0) and (0, 1, 0), each one step away in a single
    // channel. A key that looked at fewer than all three channels would make one of them
    // transparent.
    const vx::Bitmap b = MakeBitmap(3, 2, {0, 0, 0, 0, 0, 1, 1, 0, 0,  //
                                           0, 1, 0, 255, 255, 255, 7, 8, 9});
    EXPECT_EQ(ColourKeyedRGBA(b), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 1, 255, 1, 0, 0, 255,  //
                                                        0, 1, 0, 255, 255, 255, 255, 255, 7, 8, 9,
                                                        255}));
}

TEST_F(TextureGLTest, LoadFromBitmapUploadsRgbaWithItsSize) {
    const vx::Bitmap b = MakeBitmap(2, 1, {0, 0, 0, 9, 8, 7});
    GlTexture tex;
    tex.LoadFromBitmap(gl, b, gl::NEAREST, gl::LINEAR);
    EXPECT_EQ(tex.Width, 2);
    EXPECT_EQ(tex.Height, 1);
    EXPECT_EQ(GlRecorder::Calls(), (std::vector<std::string>{
                                       "GenTextures(1)", "BindTexture(0x0DE1,1)",
                                       "TexParameteri(0x0DE1,0x2800,0x2600)",
                                       "TexParameteri(0x0DE1,0x2801,0x2601)",
                                       "Build2DMipmaps(0x0DE1,4,2,1,0x1908,0x1401)"}));
    // Black gets alpha 0 and (9, 8, 7) gets 255: the colour key is applied on the way to the
    // upload, not left to the caller.
    EXPECT_EQ(GlRecorder::Uploads().at(0).Bytes, (std::vector<uint8_t>{0, 0, 0, 0, 9, 8, 7, 255}));
}

// An ordinary bottom-up 24-bit file of 2 x 2: the top row is stored last.
std::vector<uint8_t> TwoByTwo24() {
    // A stored row is 2 * 3 = 6 bytes plus 2 of padding, so the pixel data is 16 bytes.
    BmpHeader h;
    h.Width = 2;
    h.Height = 2;
    // stored bottom row: black, (R1 G2 B3); top row: (R10 G20 B30), (R0 G0 B1)
    return MakeBmpFile(h, {0, 0, 0, 3, 2, 1, 0, 0, 30, 20, 10, 1, 0, 0, 0, 0});
}

// 8 bits a pixel with a colour table; bottom row stored first.
std::vector<uint8_t> TwoByTwo8() {
    // A stored row is two index bytes plus 2 of padding. The bottom row 1, 1 is the colour twice;
    // the top row 0, 1 is black and then the colour.
    BmpHeader h;
    h.Width = 2;
    h.Height = 2;
    h.BitCount = 8;
    h.ColoursUsed = 2;
    // palette (B, G, R, 0): 0 = black, 1 = R10 G20 B30
    return MakeBmpFile(h, {1, 1, 0, 0, 0, 1, 0, 0}, {0, 0, 0, 0, 30, 20, 10, 0});
}

// The font path: any BMP the platform reads, row 0 = the picture's top row.
TEST_F(TextureGLTest, FontPathPutsTheTopRowFirstForAnyBmp) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<uint8_t> rgba;
    };
    // The expected bytes are the stored rows in reverse order with blue and red exchanged. In the
    // 24-bit file the last stored row 30 20 10, 1 0 0 comes first, as 10 20 30 255, 0 0 1 255; the
    // black pixel of the bottom row ends up third, with alpha 0.
    const std::vector<Case> cases = {
        {"24-bit", TwoByTwo24(), {10, 20, 30, 255, 0, 0, 1, 255, 0, 0, 0, 0, 1, 2, 3, 255}},
        {"8-bit", TwoByTwo8(), {0, 0, 0, 0, 10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlRecorder::Reset();
        GlTexture tex;
        tex.LoadFromBitmapFile(gl, dir.Write("font.bmp", c.file), gl::NEAREST, gl::NEAREST);
        ASSERT_EQ(GlRecorder::Uploads().size(), 1u);
        EXPECT_EQ(GlRecorder::Uploads()[0].Components, 4);
        EXPECT_EQ(GlRecorder::Uploads()[0].Bytes, c.rgba);
        EXPECT_EQ(tex.Width, 2);
        EXPECT_EQ(tex.Height, 2);
    }
}

// Whatever goes wrong, missing file or unreadable content, the message is the same and repeats the
// argument unchanged. LoadBMP24 differs: its message about short pixel data shows the path with
// '\' already mapped to '/'.
TEST_F(TextureGLTest, FontPathErrorsNameTheFileAsGiven) {
    struct Case {
        const char* name;
        std::string file;
    };
    // Only the last separator is changed, the one between the folder and the file name.
    std::string backslashed = dir.Path("nofont.bmp");
    backslashed[backslashed.rfind('/')] = '\\';
    const std::vector<uint8_t> whole = TwoByTwo24();
    // The truncated file stops after 30 bytes, inside the 54 bytes of headers.
    const std::vector<Case> cases = {
        {"missing", dir.Path("nofont.bmp")},
        {"missing, backslash", backslashed},
        {"not a BMP", dir.Write("text.bmp", std::string("hello, this is no picture at all"))},
        {"truncated", dir.Write("cut.bmp", std::vector<uint8_t>(whole.begin(), whole.begin() + 30))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GlRecorder::Reset();
        GlTexture tex;
        try {
            tex.LoadFromBitmapFile(gl, c.file, gl::NEAREST, gl::NEAREST);
            ADD_FAILURE() << "no error";
        } catch (const vx::VxError& e) {
            EXPECT_EQ(e.what(), "Cannot open file " + c.file);
        }
        // The file is read before OpenGL is touched, so a failure generates no name and sets no
        // state.
        EXPECT_TRUE(GlRecorder::Calls().empty());
        EXPECT_EQ(tex.TexName, 0u);
    }
}

TEST_F(TextureGLTest, PlatformBitmapSavesA24BitFileThatReadsBack) {
    const vx::Bitmap b = MakeBitmap(3, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9,  //
                                           10, 11, 12, 13, 14, 15, 16, 17, 18});
    std::string name = dir.Path("shot.bmp");
    // Saving and both ways of loading get the name with '\'; the bytes are then read under the '/'
    // name, which shows that the file was written at the mapped path.
    name[name.rfind('/')] = '\\';
    vx::SaveBitmapFile(b, name);
    const std::string bytes = ReadFileBytes(dir.Path("shot.bmp"));
    // Stops the test here on a short file, since the lines below index into the header.
    ASSERT_GE(bytes.size(), 54u);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(uint8_t(bytes[28]), 24);  // bits a pixel
    const vx::Bitmap back = vx::LoadBitmapFile(name);
    EXPECT_EQ(back.Width, 3);
    EXPECT_EQ(back.Height, 2);
    EXPECT_EQ(back.Pixels, b.Pixels);
    // The raw reader sees the same picture, bottom row first.
    const vx::Bmp24 raw = vx::LoadBMP24(name);
    ASSERT_TRUE(raw.Valid);
    // A row of 3 pixels is 9 bytes, padded with three zeros to 12. The bitmap's second row (10 to
    // 18) is the bottom one and so comes first.
    EXPECT_EQ(raw.Data, (std::vector<uint8_t>{10, 11, 12, 13, 14, 15, 16, 17, 18, 0, 0, 0,  //
                                              1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}));
}

TEST_F(TextureGLTest, PlatformBitmapSaveIntoMissingFolderLeavesNoFile) {
    const vx::Bitmap b = MakeBitmap(1, 1, {1, 2, 3});
    // The '\' has to be mapped for this to fail. Where '\' is an ordinary character in file names,
    // an unmapped name would create a file called "nofolder\scrsht1.bmp" in the test folder, which
    // the check for an empty folder would catch.
    const std::string name = dir.Path("nofolder") + "\\scrsht1.bmp";
    try {
        vx::SaveBitmapFile(b, name);
        ADD_FAILURE() << "no error";
    } catch (const vx::VxError& e) {
        EXPECT_EQ(e.what(), "Cannot create file " + name);
    }
    // Saving does not create the missing folder either.
    EXPECT_FALSE(std::filesystem::exists(dir.Path("nofolder")));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

}  // namespace

}  // namespace vx
