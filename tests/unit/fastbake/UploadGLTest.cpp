// The mipmap upload against gluBuild2DMipmaps in a real OpenGL context: every
// level read back with glGetTexImage, bit for bit, with its size, internal
// format and the texture's parameters. Needs a display (./test provides an
// Xvfb one, for the sanitizer build too); skipped without.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/Window.h"
#include "render/GlApi.h"
#include "lighting/Lightmap.h"
#include "reference/Reference.h"
#include "render/GlTexture.h"
#include "FastBakeTestUtil.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace vx {

namespace {

// Everything that tells two textures apart, as the GL reports it.
struct TextureState {
    std::vector<int32_t> Params;                // filters, wrap modes, base and max level
    std::vector<int32_t> LevelSizes;            // width, height, internal format per level
    std::vector<std::vector<uint8_t>> Levels;   // texels per level, rows unpadded
};

TextureState ReadBack(const GlApi& gl, uint32_t name) {
    TextureState s;
    gl.BindTexture(gl::TEXTURE_2D, name);
    for (gl::Enum p : {gl::TEXTURE_MAG_FILTER, gl::TEXTURE_MIN_FILTER, gl::TEXTURE_WRAP_S,
                       gl::TEXTURE_WRAP_T, gl::TEXTURE_BASE_LEVEL, gl::TEXTURE_MAX_LEVEL}) {
        int32_t v = -1;
        gl.GetTexParameteriv(gl::TEXTURE_2D, p, &v);
        s.Params.push_back(v);
    }
    gl.PixelStorei(gl::PACK_ALIGNMENT, 1);
    for (int level = 0; level < 20; ++level) {
        int32_t w = 0, h = 0, format = 0;
        gl.GetTexLevelParameteriv(gl::TEXTURE_2D, level, gl::TEXTURE_WIDTH, &w);
        gl.GetTexLevelParameteriv(gl::TEXTURE_2D, level, gl::TEXTURE_HEIGHT, &h);
        gl.GetTexLevelParameteriv(gl::TEXTURE_2D, level, gl::TEXTURE_INTERNAL_FORMAT, &format);
        if (w == 0 || h == 0) break;
        s.LevelSizes.insert(s.LevelSizes.end(), {w, h, format});
        std::vector<uint8_t> texels(std::size_t(w) * h * 3);
        gl.GetTexImage(gl::TEXTURE_2D, level, gl::RGB, gl::UNSIGNED_BYTE, texels.data());
        s.Levels.push_back(std::move(texels));
    }
    gl.PixelStorei(gl::PACK_ALIGNMENT, 4);
    return s;
}

class UploadGLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!std::getenv("DISPLAY")) return;
#if defined(__SANITIZE_ADDRESS__)
        // The window system's libraries (D-Bus under SDL) keep an allocation
        // to the end of the program: not this program's leak.
        __lsan::ScopedDisabler ignoreTheirAllocations;
#endif
        // An X server that has just lost its last client resets and refuses
        // connections for a moment (Xvfb without -noreset): try again.
        for (int attempt = 1;; ++attempt) {
            try {
                window_ = std::make_unique<vx::Window>();
                window_->Create("vx upload test", 64, 64);
                return;
            } catch (const std::exception&) {
                window_.reset();
                if (attempt == 3) throw;
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        }
    }
    static void TearDownTestSuite() { window_.reset(); }
    void SetUp() override {
        if (!window_) GTEST_SKIP() << "no DISPLAY: no OpenGL context";
    }

    struct Image {
        std::string Name;
        int Width, Height;
        std::vector<uint8_t> Texels;
    };

    // Uploads the image through gluBuild2DMipmaps and through the mipmap
    // upload (and through UploadRGB, which picks one) and compares.
    void ExpectSameTextures(const Image& img, bool fastApplies, bool grey = false) {
        SCOPED_TRACE(img.Name + " (" + std::to_string(img.Width) + " x " +
                     std::to_string(img.Height) + ")");
        const uint16_t w = uint16_t(img.Width), h = uint16_t(img.Height);
        GlTexture ref, fast, picked;
        ref.UploadRGBReference(gl, img.Texels.data(), w, h, gl::LINEAR, gl::LINEAR_MIPMAP_LINEAR);
        EXPECT_EQ(fast.UploadRGBFast(gl, img.Texels.data(), w, h, gl::LINEAR,
                                     gl::LINEAR_MIPMAP_LINEAR),
                  fastApplies);
        picked.UploadRGB(gl, img.Texels.data(), w, h, gl::LINEAR, gl::LINEAR_MIPMAP_LINEAR);
        int32_t alignment = 0;
        gl.GetIntegerv(gl::UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, 4);

        const TextureState want = ReadBack(gl, ref.TexName);
        ASSERT_FALSE(want.Levels.empty());
        if (fastApplies) {
            EXPECT_EQ(want.Levels[0], img.Texels);  // else GLU scaled it
        }
        for (GlTexture* t : {&fast, &picked}) {
            if (t == &fast && !fastApplies) continue;
            SCOPED_TRACE(t == &fast ? "UploadRGBFast" : "UploadRGB");
            const TextureState got = ReadBack(gl, t->TexName);
            EXPECT_EQ(got.Params, want.Params);
            ASSERT_EQ(got.LevelSizes, want.LevelSizes);
            for (std::size_t k = 0; k < want.Levels.size(); ++k)
                EXPECT_EQ(got.Levels[k], want.Levels[k]) << "level " << k;
        }
        if (grey) {
            // A grey image as luminance: the same levels.
            GlTexture lum;
            ASSERT_TRUE(lum.UploadGreyFast(gl, img.Texels.data(), w, h, gl::LINEAR,
                                           gl::LINEAR_MIPMAP_LINEAR));
            const TextureState got = ReadBack(gl, lum.TexName);
            ASSERT_EQ(got.LevelSizes.size(), want.LevelSizes.size());  // width, height, format
            for (std::size_t k = 0; k < want.LevelSizes.size(); ++k)
                EXPECT_EQ(got.LevelSizes[k], k % 3 == 2 ? int(gl::LUMINANCE8) : want.LevelSizes[k]);
            // Read back as RGB a luminance texel is (L, 0, 0); drawn it is (L, L, L).
            for (std::size_t k = 0; k < want.Levels.size(); ++k) {
                ASSERT_EQ(got.Levels[k].size(), want.Levels[k].size());
                for (std::size_t i = 0; i < want.Levels[k].size(); i += 3)
                    ASSERT_EQ(got.Levels[k][i], want.Levels[k][i]) << "luminance, level " << k;
            }
            lum.DeleteTexture(gl);
        }
        for (GlTexture* t : {&ref, &fast, &picked})
            if (t->TexName) t->DeleteTexture(gl);
    }

    static std::unique_ptr<vx::Window> window_;
    GlApi gl = RealGlApi();
};

std::unique_ptr<vx::Window> UploadGLTest::window_;

TEST_F(UploadGLTest, RandomImagesOfEveryShapeGiveGlusLevels) {
    std::mt19937 rng(11);
    const int sizes[][2] = {{1, 1},  {2, 1},   {1, 2},  {2, 2},  {4, 4},   {8, 8},
                            {16, 16}, {32, 32}, {64, 64}, {8, 2},  {2, 8},   {16, 4},
                            {4, 16}, {64, 8},  {2, 64}, {1, 16}, {16, 1},  {128, 2},
                            {256, 128}};
    for (const auto& s : sizes) {
        Image img{"random", s[0], s[1], {}};
        img.Texels.resize(std::size_t(s[0]) * s[1] * 3);
        for (uint8_t& b : img.Texels) b = uint8_t(rng());
        ExpectSameTextures(img, true);
    }
}

// Values where rounding half up and rounding down differ in every block.
TEST_F(UploadGLTest, RoundingOfBlocksAndPairsGivesGlusLevels) {
    const int sizes[][2] = {{8, 8}, {8, 2}, {2, 8}, {16, 1}};
    for (const auto& s : sizes) {
        Image img{"alternating 0 and 255", s[0], s[1], {}};
        for (int y = 0; y < s[1]; ++y)
            for (int x = 0; x < s[0]; ++x)
                for (int c = 0; c < 3; ++c)
                    img.Texels.push_back(uint8_t((x + y + c) % 2 ? 255 : 0));
        ExpectSameTextures(img, true);
        Image odd{"sums of 1 and 3 mod 4", s[0], s[1], {}};
        for (std::size_t i = 0; i < img.Texels.size(); ++i)
            odd.Texels.push_back(uint8_t(i % 4 == 0));
        ExpectSameTextures(odd, true);
    }
}

// gluBuild2DMipmaps keeps its levels unpadded and uploads them under the
// unpack alignment in force: under 4 the 2 x 2 level of a 4 x 4 image would
// arrive with its second row shifted by 2 bytes. Both uploads give the
// 2 x 2 means in place.
TEST_F(UploadGLTest, TheTwoByTwoLevelLandsInPlace) {
    std::vector<uint8_t> px(4 * 4 * 3);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 37 + 11);
    std::vector<uint8_t> means;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 3; ++c) {
                auto at = [&](int xx, int yy) {
                    return unsigned(px[std::size_t(yy * 4 + xx) * 3 + c]);
                };
                const unsigned sum = at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) +
                                     at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1);
                means.push_back(uint8_t((sum + 2) / 4));
            }
    GlTexture ref, fast;
    ref.UploadRGBReference(gl, px.data(), 4, 4, gl::LINEAR, gl::LINEAR);
    ASSERT_TRUE(fast.UploadRGBFast(gl, px.data(), 4, 4, gl::LINEAR, gl::LINEAR));
    for (GlTexture* t : {&ref, &fast}) {
        const TextureState s = ReadBack(gl, t->TexName);
        ASSERT_EQ(s.Levels.size(), 3u);
        EXPECT_EQ(s.Levels[1], means) << (t == &ref ? "UploadRGBReference" : "UploadRGBFast");
        t->DeleteTexture(gl);
    }
}

TEST_F(UploadGLTest, BakedLightmapsGiveGlusLevels) {
    const fastbake::RandomLevel level = fastbake::MakeRandomLevel(5, 40, 12);
    for (std::size_t i = 0; i < level.Triangles.size(); ++i) {
        const fastbake::Triangle& t = level.Triangles[i];
        const vx::LightmapImage lm =
            vx::BakeLightmapImage(level.Lights, t.P1, t.P2, t.P3, t.Normal, level.TexelSize);
        ExpectSameTextures({"triangle " + std::to_string(i), lm.Width, lm.Height, lm.Texels}, true,
                           /*grey*/ true);
    }
    // Width 2: a negative texel size.
    const fastbake::Triangle& t = level.Triangles[0];
    const vx::LightmapImage narrow =
        vx::BakeLightmapImage(level.Lights, t.P1, t.P2, t.P3, t.Normal, -8);
    ASSERT_EQ(narrow.Width, 2);
    ExpectSameTextures({"negative texel size", narrow.Width, narrow.Height, narrow.Texels}, true,
                       /*grey*/ true);
}

// Beyond what the GL takes gluBuild2DMipmaps scales the image down; non-power
// of two sides it scales too. UploadRGB leaves both to it.
TEST_F(UploadGLTest, ImagesGluWouldScaleStayWithGlu) {
    int32_t maxSize = 0;
    gl.GetIntegerv(gl::MAX_TEXTURE_SIZE, &maxSize);
    ASSERT_GT(maxSize, 0);
    if (maxSize <= 16384) {
        Image wide{"twice the largest side", maxSize * 2, 4, {}};
        wide.Texels.assign(std::size_t(wide.Width) * 4 * 3, 0);
        for (std::size_t i = 0; i < wide.Texels.size(); ++i) wide.Texels[i] = uint8_t(i * 7);
        ExpectSameTextures(wide, false);
    }
    Image odd{"12 x 4", 12, 4, std::vector<uint8_t>(12 * 4 * 3)};
    for (std::size_t i = 0; i < odd.Texels.size(); ++i) odd.Texels[i] = uint8_t(i * 13);
    ExpectSameTextures(odd, false);
}

}  // namespace

}  // namespace vx
