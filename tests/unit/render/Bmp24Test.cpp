// The raw 24-bit BMP path: LoadBMP24, the upload of what it decodes
// (UploadBmp24), and how a level load reports a texture that is not one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/error.h"
#include "render/GlApi.h"
#include "render/GlTexture.h"
#include "scene/Level.h"
#include "tests/support/GlRecorder.h"
#include "tests/support/BmpFiles.h"
#include "tests/support/TempDir.h"

namespace vx {

namespace {

using test::BmpHeader;
using test::MakeBmpFile;
using test::PutLE;
using test::TempDir;

struct Rgb {
    uint8_t R, G, B;
    bool operator==(const Rgb& o) const { return R == o.R && G == o.G && B == o.B; }
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << int(c.R) << "," << int(c.G) << "," << int(c.B) << ")";
}

// Every pixel and channel different; yb counts rows from the picture's bottom.
Rgb Picture(int x, int yb) {
    return {uint8_t(100 + 10 * x + yb), uint8_t(50 + 10 * x + yb), uint8_t(10 * x + yb)};
}

std::size_t Stride(int width) { return (std::size_t(width) * 3 + 3) / 4 * 4; }

// The pixel data as a BMP stores it: blue, green, red; rows padded with 0xEE.
std::vector<uint8_t> StoredRows(int width, int rows, bool topDown) {
    std::vector<uint8_t> data;
    for (int s = 0; s < rows; ++s) {
        const int yb = topDown ? rows - 1 - s : s;
        for (int x = 0; x < width; ++x) {
            const Rgb c = Picture(x, yb);
            data.insert(data.end(), {c.B, c.G, c.R});
        }
        data.resize(data.size() + Stride(width) - std::size_t(width) * 3, 0xEE);
    }
    return data;
}

std::vector<uint8_t> Plain24(int width, int height, bool topDown = false) {
    BmpHeader h;
    h.Width = width;
    h.Height = topDown ? -height : height;
    return MakeBmpFile(h, StoredRows(width, height, topDown));
}

// A surface texture as the program loads it: decoded, then uploaded.
void LoadAndUpload(const GlApi& gl, GlTexture& tex, const std::string& file, int32_t mag,
                   int32_t min) {
    const Bmp24 image = LoadBMP24(file);
    tex.UploadBmp24(gl, image, mag, min);
}

// Loads a level (no meshes) whose one surface texture is the file name
// (relative to dir); returns the paths reported as invalid textures.
std::vector<std::string> LoadLevelWithTexture(const TempDir& dir, const std::string& name) {
    const std::string scene = dir.Write("t.gms", "1\n" + name + "\n");
    std::vector<std::string> invalid;
    Level level;
    level.LoadFromFile(scene, [&invalid](const std::string& path) { invalid.push_back(path); });
    return invalid;
}

class Bmp24Test : public ::testing::Test {
protected:
    void SetUp() override { GlRecorder::Reset(); }
    TempDir dir;
    GlApi gl = GlRecorder::Api();
};

// Each width remainder, stored either way: every pixel arrives as red, green,
// blue in its own texture row, row 0 = the picture's bottom row, and the
// upload (alignment 4) finds each row where the padding puts it.
TEST_F(Bmp24Test, EveryRowRemainderArrivesUprightInRgb) {
    const int kRows = 4;
    for (bool topDown : {false, true}) {
        for (int width : {1, 2, 3, 4, 5}) {
            SCOPED_TRACE("width " + std::to_string(width) + (topDown ? " top-down" : " bottom-up"));
            const std::string file = dir.Write("p.bmp", Plain24(width, kRows, topDown));

            const vx::Bmp24 bmp = vx::LoadBMP24(file);
            ASSERT_TRUE(bmp.Valid);
            EXPECT_EQ(bmp.Width, width);
            EXPECT_EQ(bmp.Height, kRows);
            ASSERT_EQ(bmp.Data.size(), Stride(width) * kRows);

            GlRecorder::Reset();
            GlTexture tex;
            LoadAndUpload(gl, tex, file, gl::LINEAR, gl::LINEAR_MIPMAP_LINEAR);
            ASSERT_EQ(GlRecorder::Uploads().size(), 1u);
            const GlRecorder::Upload& up = GlRecorder::Uploads()[0];
            EXPECT_EQ(up.Alignment, 4);
            EXPECT_EQ(up.Width, width);
            EXPECT_EQ(up.Height, kRows);
            for (int y = 0; y < kRows; ++y)
                for (int x = 0; x < width; ++x)
                    EXPECT_EQ((Rgb{up.At(x, y, 0), up.At(x, y, 1), up.At(x, y, 2)}), Picture(x, y))
                        << "texel " << x << "," << y;
            EXPECT_TRUE(GlRecorder::CallsStartingWith("PixelStorei").empty());
        }
    }
}

TEST_F(Bmp24Test, Picture64x64UploadsWithMagBeforeMin) {
    BmpHeader h;
    h.Width = 64;
    h.Height = 64;
    std::vector<uint8_t> data;
    for (int i = 0; i < 64 * 64; ++i) data.insert(data.end(), {10, 20, 30});
    data[0] = 1;  // first stored row, first pixel: blue 1, green 2, red 3
    data[1] = 2;
    data[2] = 3;
    const std::string file = dir.Write("t64.bmp", MakeBmpFile(h, data));

    GlTexture tex;
    LoadAndUpload(gl, tex, file, gl::LINEAR, gl::LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(GlRecorder::Calls(), (std::vector<std::string>{
                                       "GenTextures(1)",
                                       "BindTexture(0x0DE1,1)",
                                       "TexParameteri(0x0DE1,0x2800,0x2601)",
                                       "TexParameteri(0x0DE1,0x2801,0x2703)",
                                       "Build2DMipmaps(0x0DE1,3,64,64,0x1907,0x1401)",
                                   }));
    EXPECT_EQ(tex.TexName, 1u);
    EXPECT_EQ(tex.Width, 0);  // the raw path leaves the size fields alone
    EXPECT_EQ(tex.Height, 0);
    const GlRecorder::Upload& up = GlRecorder::Uploads().at(0);
    EXPECT_EQ((Rgb{up.At(0, 0, 0), up.At(0, 0, 1), up.At(0, 0, 2)}), (Rgb{3, 2, 1}));
    EXPECT_EQ((Rgb{up.At(1, 0, 0), up.At(1, 0, 1), up.At(1, 0, 2)}), (Rgb{30, 20, 10}));
    EXPECT_EQ((Rgb{up.At(63, 63, 0), up.At(63, 63, 1), up.At(63, 63, 2)}), (Rgb{30, 20, 10}));
}

// Pixel data that does not follow the 54 header bytes is found where the
// header's offset says; bytes after the picture are ignored.
TEST_F(Bmp24Test, PixelDataIsTakenFromTheHeaderOffset) {
    struct Case {
        const char* name;
        uint32_t infoSize;
        uint32_t offBits;
        std::vector<uint8_t> palette;
        std::size_t trailing;
    };
    const std::vector<Case> cases = {
        {"gap of 10 bytes", 40, 64, {}, 0},
        {"124-byte info header", 124, 138, {}, 0},
        {"colour table in a 24-bit file", 40, 62, {1, 2, 3, 0, 4, 5, 6, 0}, 0},
        {"bytes after the picture", 40, 54, {}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpHeader h;
        h.Width = 3;
        h.Height = 2;
        h.InfoSize = c.infoSize;
        h.OffBits = c.offBits;
        std::vector<uint8_t> data = StoredRows(3, 2, false);
        data.resize(data.size() + c.trailing, 0x77);
        const vx::Bmp24 bmp = vx::LoadBMP24(dir.Write("o.bmp", MakeBmpFile(h, data, c.palette)));
        ASSERT_TRUE(bmp.Valid);
        ASSERT_EQ(bmp.Data.size(), Stride(3) * 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const uint8_t* p = &bmp.Data[std::size_t(y) * Stride(3) + std::size_t(x) * 3];
                EXPECT_EQ((Rgb{p[0], p[1], p[2]}), Picture(x, y)) << x << "," << y;
            }
    }
}

// Files that are BMPs but not uncompressed 24-bit ones, and files that are
// not BMPs: the level load reports the texture once (the program shows its
// "Invalid Bitmap" box then) and carries on; no texture is made.
TEST_F(Bmp24Test, NotAn24BitBmpShowsInvalidBitmapOnce) {
    auto with = [](auto change) {
        BmpHeader h;
        h.Width = 2;
        h.Height = 2;
        change(h);
        return h;
    };
    struct Case {
        const char* name;
        BmpHeader header;
    };
    const std::vector<Case> cases = {
        {"signature BA", with([](BmpHeader& h) { h.Signature = 0x4142; })},
        {"8 bits a pixel", with([](BmpHeader& h) { h.BitCount = 8; })},
        {"32 bits a pixel", with([](BmpHeader& h) { h.BitCount = 32; })},
        {"RLE compressed", with([](BmpHeader& h) { h.Compression = 1; })},
        {"bit fields", with([](BmpHeader& h) { h.Compression = 3; })},
        {"12-byte core header", with([](BmpHeader& h) { h.InfoSize = 12; h.OffBits = 54; })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.Write("n.bmp", MakeBmpFile(c.header, StoredRows(2, 2, false)));
        EXPECT_FALSE(vx::LoadBMP24(file).Valid);

        std::vector<std::string> invalid;
        EXPECT_NO_THROW(invalid = LoadLevelWithTexture(dir, "n.bmp"));
        EXPECT_EQ(invalid, std::vector<std::string>{dir.Path("n.bmp")});

        GlRecorder::Reset();
        GlTexture tex;
        LoadAndUpload(gl, tex, file, gl::LINEAR, gl::LINEAR);
        EXPECT_TRUE(GlRecorder::Calls().empty());
        EXPECT_EQ(tex.TexName, 0u);
    }
}

// Files that cannot be read as far as their headers promise: an error with
// the user's words (the level load too), no invalid-texture report, no
// texture, nothing read outside the data.
TEST_F(Bmp24Test, UnreadableFilesRaiseClearErrors) {
    auto header = [](int32_t w, int32_t hgt) {
        BmpHeader h;
        h.Width = w;
        h.Height = hgt;
        return h;
    };
    auto withOffset = [](std::vector<uint8_t> b, uint32_t off) {
        PutLE(b, 10, off, 4);
        return b;
    };
    const std::string p = dir.Path("e.bmp");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;  // empty: no file at all
        std::string text;
        int code;
    };
    std::vector<uint8_t> twenty(20, 0);
    twenty[0] = 'B';
    twenty[1] = 'M';
    std::vector<uint8_t> fiftyThree = Plain24(2, 2);
    fiftyThree.resize(53);
    const std::vector<uint8_t> full64 = Plain24(64, 64);
    const std::vector<Case> cases = {
        {"missing file", {}, "File not found", 2},
        {"20 bytes", twenty, "Read beyond end of file", 100},
        {"20 bytes, no signature", std::vector<uint8_t>(20, 'x'), "Read beyond end of file", 100},
        {"53 bytes", fiftyThree, "Read beyond end of file", 100},
        {"one byte short of 64 x 64", std::vector<uint8_t>(full64.begin(), full64.end() - 1),
         p + ": pixel data is shorter than a 64 x 64 picture needs", 0},
        {"headers only", std::vector<uint8_t>(full64.begin(), full64.begin() + 54),
         p + ": pixel data is shorter than a 64 x 64 picture needs", 0},
        {"last row's padding missing", MakeBmpFile(header(3, 4), std::vector<uint8_t>(47)),
         p + ": pixel data is shorter than a 3 x 4 picture needs", 0},
        {"top-down, short", MakeBmpFile(header(4, -4), std::vector<uint8_t>(40)),
         p + ": pixel data is shorter than a 4 x 4 picture needs", 0},
        {"offset past the end", withOffset(Plain24(1, 1), 1000),
         p + ": pixel data is shorter than a 1 x 1 picture needs", 0},
        {"offset inside the headers", withOffset(Plain24(2, 2), 20),
         p + ": pixel data offset 20 lies inside the headers", 0},
        {"width 0", MakeBmpFile(header(0, 4), std::vector<uint8_t>(16)),
         p + ": unsupported picture size 0 x 4", 0},
        {"height 0", MakeBmpFile(header(4, 0), std::vector<uint8_t>(16)),
         p + ": unsupported picture size 4 x 0", 0},
        {"negative width", MakeBmpFile(header(-4, 4), std::vector<uint8_t>(48)),
         p + ": unsupported picture size -4 x 4", 0},
        {"width 32769", MakeBmpFile(header(32769, 1), std::vector<uint8_t>(16)),
         p + ": unsupported picture size 32769 x 1", 0},
        {"height -32769", MakeBmpFile(header(1, -32769), std::vector<uint8_t>(16)),
         p + ": unsupported picture size 1 x -32769", 0},
        {"32768 x 32768, 3 GiB", MakeBmpFile(header(32768, 32768), std::vector<uint8_t>(16)),
         p + ": unsupported picture size 32768 x 32768", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(p.c_str());
        if (!c.bytes.empty()) dir.Write("e.bmp", c.bytes);
        try {
            vx::LoadBMP24(p);
            ADD_FAILURE() << "no error";
        } catch (const vx::VxError& e) {
            EXPECT_EQ(e.what(), c.text);
            EXPECT_EQ(e.code(), c.code);
        }

        std::vector<std::string> invalid;
        try {
            invalid = LoadLevelWithTexture(dir, "e.bmp");
            ADD_FAILURE() << "no error from the level load";
        } catch (const vx::VxError& e) {
            EXPECT_EQ(e.what(), c.text);
            EXPECT_EQ(e.code(), c.code);
        }
        EXPECT_TRUE(invalid.empty());

        GlRecorder::Reset();
        GlTexture tex;
        EXPECT_THROW(LoadAndUpload(gl, tex, p, gl::LINEAR, gl::LINEAR), vx::VxError);
        EXPECT_TRUE(GlRecorder::Calls().empty());
        EXPECT_EQ(tex.TexName, 0u);
    }
}

// Data-file names use '\' between folders; the message names the file as it
// was opened.
TEST_F(Bmp24Test, BackslashNamesOpenAndAppearMappedInMessages) {
    dir.Write("x.bmp", MakeBmpFile([] { BmpHeader h; h.Width = 64; h.Height = 64; return h; }(),
                                   std::vector<uint8_t>(100)));
    std::string name = dir.Path("x.bmp");
    name[name.rfind('/')] = '\\';
    try {
        vx::LoadBMP24(name);
        ADD_FAILURE() << "no error";
    } catch (const vx::VxError& e) {
        EXPECT_EQ(e.what(), dir.Path("x.bmp") + ": pixel data is shorter than a 64 x 64 picture needs");
    }
}

}  // namespace

}  // namespace vx
