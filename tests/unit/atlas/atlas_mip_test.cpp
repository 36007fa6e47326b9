// The page's mipmap chain, as the program's own upload makes it, holds every
// map's own levels wherever the map still has whole texels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "lighting/Lightmap.h"
#include "render/GlTexture.h"
#include "render/LightmapAtlas.h"
#include "tests/support/GlRecorder.h"

namespace vx {

namespace {

// Builds a grey image whose texels depend only on the seed, so each run compares the same values.
// The linear congruential step relies on uint32_t wrapping at 2^32.
vx::LightmapImage Noise(uint16_t w, uint16_t h, uint32_t seed) {
    vx::LightmapImage im;
    im.Width = w;
    im.Height = h;
    for (uint32_t i = 0; i < uint32_t(w) * h; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // The top byte taken modulo 196 gives 0..195, so the grey stays within 60..255 and fits a
        // byte: a top byte of 200 gives 4, hence 64.
        const uint8_t g = uint8_t(60 + (seed >> 24) % 196);
        im.Texels.insert(im.Texels.end(), {g, g, g});
    }
    return im;
}

// The levels (TexImage2D per level) that UploadRGB sends for one image, with
// the GL reporting a maximum texture size so that the own mipmap path runs.
std::vector<GlRecorder::Upload> Levels(const uint8_t* data, uint16_t w, uint16_t h) {
    GlRecorder::Reset();
    GlRecorder::SetMaxTextureSize(4096);
    GlApi gl = GlRecorder::Api();
    GlTexture t;
    t.UploadRGB(gl, data, w, h, gl::LINEAR, gl::LINEAR_MIPMAP_LINEAR);
    std::vector<GlRecorder::Upload> levels = GlRecorder::TexImages();
    // Sorting by level lets the test use the level number as the index, whatever order the uploads
    // were made in.
    std::sort(levels.begin(), levels.end(),
              [](const GlRecorder::Upload& a, const GlRecorder::Upload& b) { return a.Level < b.Level; });
    return levels;
}

TEST(AtlasMipChain, PageLevelsAreTheMapsOwnLevels) {
    const std::vector<std::pair<uint16_t, uint16_t>> sizes = {
        {64, 64}, {32, 8}, {8, 2}, {16, 16}, {8, 32}, {64, 8}, {16, 4}, {2, 8}, {32, 32}, {8, 8}, {16, 16}};
    std::vector<vx::LightmapImage> images;
    vx::LightmapAtlasBuilder builder(128);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // A different seed for each map gives the two 16x16 maps different texels, so an exchange
        // of their slots would show up in the comparison.
        images.push_back(Noise(sizes[i].first, sizes[i].second, uint32_t(7 * i + 3)));
        builder.Add(images.back());
    }
    std::vector<vx::AtlasSlot> slots;
    std::vector<vx::AtlasPage> pages;
    builder.Pack(slots, pages);
    // The maps cover 6816 of the 16384 texels of a 128x128 page. The comparison below reads the
    // first page for every map, so it must be the only one.
    ASSERT_EQ(pages.size(), 1u);
    const auto page = Levels(pages[0].Texels.data(), uint16_t(pages[0].Width), uint16_t(pages[0].Height));
    ASSERT_GT(page.size(), 1u) << "the upload made no mipmap levels of its own";

    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto own = Levels(images[i].Texels.data(), images[i].Width, images[i].Height);
        // Finds the largest k with 2^k no greater than the map's shorter side. For 32x8 the steps
        // 2, 4 and 8 pass and 16 stops, giving 3, where the map's level is 4x1.
        const int shared = [&] {
            int k = 0;
            while ((2u << k) <= std::min<uint32_t>(images[i].Width, images[i].Height)) ++k;
            return k;  // levels 0..k have whole texels of the map
        }();
        // Levels 0 to shared are indexed below, so the map's own chain needs at least shared + 1
        // entries.
        ASSERT_GT(int(own.size()), shared);
        for (int k = 0; k <= shared; ++k) {
            const GlRecorder::Upload& p = page[std::size_t(k)];
            const GlRecorder::Upload& m = own[std::size_t(k)];
            ASSERT_EQ(p.Level, k);
            ASSERT_EQ(m.Level, k);
            // Slots are aligned to the map's size, which 2^k divides at these levels, so the shift
            // drops no bits: X = 32 at level 3 starts at texel 4. The 2x2 blocks of the page then
            // never straddle two maps.
            const int x0 = int(slots[i].X >> k), y0 = int(slots[i].Y >> k);
            for (int y = 0; y < m.Height; ++y)
                for (int x = 0; x < m.Width; ++x)
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(p.At(x0 + x, y0 + y, c), m.At(x, y, c))
                            << "map " << i << " (" << images[i].Width << "x" << images[i].Height
                            << ") level " << k << " texel " << x << "," << y;
        }
    }
}

}  // namespace

}  // namespace vx
