// Which upload UploadRGB takes, and what the mipmap upload hands to the GL,
// against the recording GL table. (That the levels equal gluBuild2DMipmaps's
// is shown against the real GL in UploadGLTest.cpp.)
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "render/GlApi.h"
#include "render/GlTexture.h"
#include "tests/support/GlRecorder.h"

namespace vx {

namespace {

// Runs GlTexture's uploads against a GL function table that logs the calls made through it, so the
// tests need no display. Each case puts the recorder into a known state (reset, size limit,
// sometimes an unpack alignment), uploads a generated image, then checks the log of calls and the
// recorded levels. The recorder's state is shared by all tests and reached through static calls,
// so the order matters: reset first, then the limit and alignment, then the upload, and read the
// log before the next reset. The generator is seeded, so a failing image comes back the same on
// every run.
std::vector<uint8_t> RandomRGB(std::size_t w, std::size_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> px(w * h * 3);
    for (uint8_t& b : px) b = uint8_t(rng());
    return px;
}

// The recorder outlives a test, so it is reset before each one; otherwise calls left by an earlier
// test would be counted in the next.
class UploadRecorderTest : public ::testing::Test {
protected:
    void SetUp() override { GlRecorder::Reset(); }
    GlApi gl = GlRecorder::Api();
};

TEST_F(UploadRecorderTest, PowerOfTwoImagesGoUpLevelByLevelWithTheFiltersFirst) {
    GlRecorder::SetMaxTextureSize(16384);
    const std::vector<uint8_t> px = RandomRGB(8, 2, 1);
    GlTexture tex;
    tex.UploadRGB(gl, px.data(), 8, 2, gl::LINEAR, gl::LINEAR_MIPMAP_LINEAR);
    // The whole log is compared, so an extra call, such as a PixelStorei, or a changed order fails
    // too. A side that reaches 1 stays there while the other goes on halving: 8 x 2, 4 x 1, 2 x 1,
    // 1 x 1.
    EXPECT_EQ(GlRecorder::Calls(),
              (std::vector<std::string>{"GenTextures(1)", "BindTexture(0x0DE1,1)",
                                        "TexParameteri(0x0DE1,0x2800,0x2601)",
                                        "TexParameteri(0x0DE1,0x2801,0x2703)",
                                        "TexImage2D(0x0DE1,0,3,8,2,0,0x1907,0x1401)",
                                        "TexImage2D(0x0DE1,1,3,4,1,0,0x1907,0x1401)",
                                        "TexImage2D(0x0DE1,2,3,2,1,0,0x1907,0x1401)",
                                        "TexImage2D(0x0DE1,3,3,1,1,0,0x1907,0x1401)"}));
    EXPECT_EQ(tex.TexName, 1u);
    const std::vector<GlRecorder::Upload>& levels = GlRecorder::TexImages();
    ASSERT_EQ(levels.size(), 4u);
    for (const GlRecorder::Upload& u : levels) EXPECT_EQ(u.BoundTexture, 1u);
    // A row of 8 texels is 24 bytes, already a multiple of 4, so level 0 has no padding and can be
    // compared as one block.
    EXPECT_EQ(levels[0].Bytes, px);
    // Level 1 from the 2 x 2 blocks, rounded half up; then pairs, rounded down.
    for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 3; ++c) {
            // The 8 steps over one row of texels to the block's lower half. A sum of 6 tells the
            // roundings apart: (6 + 2) / 4 is 2, while 6 / 4 would be 1.
            const unsigned sum = px[(2 * x) * 3 + c] + px[(2 * x + 1) * 3 + c] +
                                 px[(8 + 2 * x) * 3 + c] + px[(8 + 2 * x + 1) * 3 + c];
            EXPECT_EQ(levels[1].At(x, 0, c), (sum + 2) / 4);
        }
    // With one row left there are no blocks to average: texels 3 and 4 give 7 / 2 = 3. The
    // expected value comes from the recorded level 2, so this checks only the last step.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(levels[3].At(0, 0, c), (levels[2].At(0, 0, c) + levels[2].At(1, 0, c)) / 2);
}

// Rows of 6 (width 2) and 3 bytes (width 1) do not meet the alignment of 4:
// every level is laid out padded, so the GL reads each row where it is and
// nothing past the image, and the pixel-store state is left alone.
TEST_F(UploadRecorderTest, NarrowImagesAreLaidOutForTheUnpackAlignment) {
    GlRecorder::SetMaxTextureSize(16384);
    struct Case {
        int Width, Height, Alignment;
    };
    // At alignment 4 a row of 6 bytes takes 8, and at alignment 8 a row of 12 takes 16. Alignment
    // 1 needs no padding, and 8 x 2 at alignment 2 needs it only at its 1 x 1 level, where 3 bytes
    // become 4.
    const std::vector<Case> cases = {{2, 2, 4}, {2, 8, 4}, {1, 4, 4}, {4, 4, 8}, {2, 4, 1},
                                     {8, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height) + ", alignment " +
                     std::to_string(c.Alignment));
        // Clears the previous case's calls and images, so the count of one and the index 0 below
        // refer to this case.
        GlRecorder::Reset();
        GlRecorder::SetMaxTextureSize(16384);
        gl.PixelStorei(gl::UNPACK_ALIGNMENT, c.Alignment);
        const std::vector<uint8_t> px = RandomRGB(c.Width, c.Height, 2);
        GlTexture tex;
        tex.UploadRGB(gl, px.data(), uint16_t(c.Width), uint16_t(c.Height), gl::LINEAR,
                      gl::LINEAR);
        // The one call is the test's own, made above; the upload must add none.
        EXPECT_EQ(GlRecorder::CallsStartingWith("PixelStorei").size(), 1u);
        EXPECT_EQ(GlRecorder::UnpackAlignment(), c.Alignment);
        ASSERT_FALSE(GlRecorder::TexImages().empty());
        // Compared texel by texel, since px has no padding between its rows and the uploaded level
        // may have.
        const GlRecorder::Upload& first = GlRecorder::TexImages()[0];
        for (int y = 0; y < c.Height; ++y)
            for (int x = 0; x < c.Width; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(first.At(x, y, k), px[(std::size_t(y) * c.Width + x) * 3 + k]);
        // A column halves by pairs, rounded down.
        if (c.Width == 1) {
            const GlRecorder::Upload& second = GlRecorder::TexImages()[1];
            for (int y = 0; y < c.Height / 2; ++y)
                EXPECT_EQ(second.At(0, y, 0),
                          (first.At(0, 2 * y, 0) + first.At(0, 2 * y + 1, 0)) / 2);
        }
    }
}

// Anything gluBuild2DMipmaps would scale, or a GL whose limit is unknown,
// goes through gluBuild2DMipmaps itself.
TEST_F(UploadRecorderTest, ImagesTheMipmapUploadCannotMatchGoThroughGlu) {
    // Fast says which route is expected: true for levels sent one by one, false for
    // gluBuild2DMipmaps.
    struct Case {
        const char* Name;
        int MaxTextureSize, Width, Height;
        bool Fast;
    };
    // Both limits are inclusive, so each is tried at and beyond its edge: 64 against 128 for the
    // side, and 2048 x 2048 = 2^22 against 4096 x 2048 = 2^23 for the texel count.
    const std::vector<Case> cases = {
        {"limit unknown", 0, 16, 16, false},
        {"width not a power of two", 16384, 12, 4, false},
        {"height not a power of two", 16384, 4, 6, false},
        {"wider than the GL takes", 64, 128, 8, false},
        {"as wide as the GL takes", 64, 64, 8, true},
        {"more than 2^22 texels", 16384, 4096, 2048, false},
        {"2^22 texels", 16384, 2048, 2048, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GlRecorder::Reset();
        GlRecorder::SetMaxTextureSize(c.MaxTextureSize);
        const std::vector<uint8_t> px(std::size_t(c.Width) * c.Height * 3, 77);
        GlTexture tex;
        tex.UploadRGB(gl, px.data(), uint16_t(c.Width), uint16_t(c.Height), gl::NEAREST,
                      gl::LINEAR);
        // Together these two checks demand exactly one route: a GLU call and no levels, or levels
        // and no GLU call.
        EXPECT_EQ(GlRecorder::CallsStartingWith("Build2DMipmaps").size(), c.Fast ? 0u : 1u);
        EXPECT_EQ(GlRecorder::TexImages().empty(), !c.Fast);
        // Holds on both routes, so falling back to GLU must not generate a second texture name.
        EXPECT_EQ(GlRecorder::CallsStartingWith("GenTextures").size(), 1u);
        EXPECT_EQ(tex.TexName, 1u);
    }
}

// A grey image goes up as luminance: every level the grey of the RGB upload's
// level, laid out for the unpack alignment. Anything not grey is left to the
// RGB upload, with nothing made.
TEST_F(UploadRecorderTest, GreyImagesGoUpAsLuminanceWithTheLevelsOfTheRGBUpload) {
    GlRecorder::SetMaxTextureSize(16384);
    const std::pair<uint16_t, uint16_t> sizes[] = {{8, 2}, {1, 4}, {16, 16}, {2, 1}, {32, 8}};
    for (const int alignment : {1, 4, 8})
        for (const auto& [w, h] : sizes) {
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h) + ", alignment " +
                         std::to_string(alignment));
            std::vector<uint8_t> px = RandomRGB(w, h, w * 31u + h);
            // Copies the first channel over the other two, which makes every texel grey while the
            // texels still differ from each other.
            for (std::size_t i = 0; i < px.size(); i += 3) px[i + 1] = px[i + 2] = px[i];
            GlRecorder::Reset();
            GlRecorder::SetMaxTextureSize(16384);
            gl.PixelStorei(gl::UNPACK_ALIGNMENT, alignment);
            GlTexture rgb;
            ASSERT_TRUE(rgb.UploadRGBFast(gl, px.data(), w, h, gl::LINEAR, gl::LINEAR_MIPMAP_LINEAR));
            // A copy, not a reference: the reset below would otherwise take away the levels kept
            // for comparison.
            const std::vector<GlRecorder::Upload> want = GlRecorder::TexImages();
            GlRecorder::Reset();
            GlRecorder::SetMaxTextureSize(16384);
            gl.PixelStorei(gl::UNPACK_ALIGNMENT, alignment);
            GlTexture grey;
            ASSERT_TRUE(grey.UploadGreyFast(gl, px.data(), w, h, gl::LINEAR, gl::LINEAR_MIPMAP_LINEAR));
            const std::vector<GlRecorder::Upload>& got = GlRecorder::TexImages();
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t k = 0; k < got.size(); ++k) {
                EXPECT_EQ(got[k].Level, int(k));
                EXPECT_EQ(got[k].Format, gl::LUMINANCE);
                ASSERT_EQ(got[k].Width, want[k].Width);
                ASSERT_EQ(got[k].Height, want[k].Height);
                for (int y = 0; y < got[k].Height; ++y)
                    for (int x = 0; x < got[k].Width; ++x)
                        ASSERT_EQ(got[k].At(x, y, 0), want[k].At(x, y, 0))
                            << "level " << k << " texel " << x << ", " << y;
            }
        }

    GlRecorder::Reset();
    GlRecorder::SetMaxTextureSize(16384);
    std::vector<uint8_t> px(4 * 4 * 3, 100);
    // Texel 5 is column 1, row 1, and only its last channel is off, by 1. A test for grey that
    // skipped a channel, allowed a tolerance or looked only at the first row would miss it.
    px[5 * 3 + 2] = 101;  // one texel not grey
    GlTexture tex;
    EXPECT_FALSE(tex.UploadGreyFast(gl, px.data(), 4, 4, gl::LINEAR, gl::LINEAR));
    EXPECT_EQ(tex.TexName, 0u);
    EXPECT_TRUE(GlRecorder::TexImages().empty());
}

}  // namespace

}  // namespace vx
