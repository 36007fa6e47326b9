// Packing lightmaps into atlas pages: alignment, no overlap, page sizes, the
// texels copied in, and mipmap levels that stay those of each map.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lighting/Lightmap.h"
#include "render/LightmapAtlas.h"

namespace vx {

namespace {

using vx::AtlasPacker;
using vx::AtlasPage;
using vx::AtlasSlot;
using vx::LightmapAtlasBuilder;

// Subtracting 1 flips the lowest set bit and all bits below it, so the AND is zero only if there
// was a single set bit: 64 & 63 is 0, but 96 & 95 is 64. Zero would pass that test too and is
// excluded first.
bool IsPow2(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Checks every slot against its page: aligned to its own size, inside the
// page, no two overlapping.
void ExpectSoundLayout(const std::vector<AtlasSlot>& slots,
                       const std::vector<std::pair<uint32_t, uint32_t>>& pages) {
    // One byte per texel of each page, 0 while free and 1 once a slot has claimed it. An overlap
    // is found as a texel claimed twice.
    std::vector<std::vector<uint8_t>> used(pages.size());
    for (std::size_t p = 0; p < pages.size(); ++p) {
        EXPECT_TRUE(IsPow2(pages[p].first) && IsPow2(pages[p].second))
            << "page " << p << " " << pages[p].first << "x" << pages[p].second;
        used[p].assign(std::size_t(pages[p].first) * pages[p].second, 0);
    }
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const AtlasSlot& s = slots[i];
        // The page index is checked with ASSERT because it is used to index both vectors below. A
        // failing ASSERT returns from this helper only; the calling test runs on.
        ASSERT_GE(s.Page, 0);
        ASSERT_LT(std::size_t(s.Page), pages.size());
        // A position that is a multiple of the slot's own size keeps the map on whole texels in
        // the smaller mipmap levels. Width and Height must not be zero here, as they are divisors.
        EXPECT_EQ(s.X % s.Width, 0u) << "slot " << i;
        EXPECT_EQ(s.Y % s.Height, 0u) << "slot " << i;
        const auto& page = pages[std::size_t(s.Page)];
        // These bounds must hold before the loop below writes to the page's cells, so a failure
        // ends the check instead of being noted and passed over.
        ASSERT_LE(s.X + s.Width, page.first) << "slot " << i;
        ASSERT_LE(s.Y + s.Height, page.second) << "slot " << i;
        for (uint32_t y = s.Y; y < s.Y + s.Height; ++y)
            for (uint32_t x = s.X; x < s.X + s.Width; ++x) {
                uint8_t& cell = used[std::size_t(s.Page)][std::size_t(y) * page.first + x];
                ASSERT_EQ(cell, 0) << "slot " << i << " overlaps at " << x << "," << y;
                cell = 1;
            }
    }
}

// One row of the parameterised test. The name becomes part of the test's name, so it must be
// unique and use only letters and digits.
struct PackCase {
    const char* name;
    uint32_t pageSize;
    std::vector<std::pair<uint32_t, uint32_t>> sizes;     // placed in this order
    std::vector<std::pair<uint32_t, uint32_t>> pages;     // expected page sizes
};

class Packing : public ::testing::TestWithParam<PackCase> {};

TEST_P(Packing, AlignedWithoutOverlapOnTheExpectedPages) {
    const PackCase& c = GetParam();
    AtlasPacker packer(c.pageSize);
    std::vector<AtlasSlot> slots;
    // The packer is called directly in the order of the list, with no sorting beforehand, so the
    // expected pages hold for that order only.
    for (const auto& s : c.sizes) slots.push_back(packer.Place(s.first, s.second));
    const auto pages = packer.PageSizes();
    // Compares page sizes and their order. EXPECT lets the layout check run even when the sizes
    // differ.
    EXPECT_EQ(pages, c.pages);
    ExpectSoundLayout(slots, pages);
}

std::vector<std::pair<uint32_t, uint32_t>> Repeat(std::pair<uint32_t, uint32_t> s, int n) {
    return std::vector<std::pair<uint32_t, uint32_t>>(std::size_t(n), s);
}

// Keeps all of a ahead of b, which matters because the packer places the sizes in list order. The
// first list is taken by value and extended.
std::vector<std::pair<uint32_t, uint32_t>> Concat(std::vector<std::pair<uint32_t, uint32_t>> a,
                                                  const std::vector<std::pair<uint32_t, uint32_t>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Sixteen 16x16 maps cover exactly 64x64, so the seventeenth opens a page that shrinks to 16x16.
// In the case with the 128x8 map, that map gets page 1 to itself, while the third map still joins
// the first on page 0, which ends up 16x32.
const std::vector<PackCase> kPackCases = {
    {"OneMapPageShrinksToIt", 256, {{16, 8}}, {{16, 8}}},
    {"SixteenSquaresFillOnePage", 64, Repeat({16, 16}, 16), {{64, 64}}},
    {"OneMoreOpensASecondPage", 64, Repeat({16, 16}, 17), {{64, 64}, {16, 16}}},
    {"FlatThenTallFillTwoPagesExactly", 64, Concat(Repeat({32, 8}, 16), Repeat({8, 32}, 16)),
     {{64, 64}, {64, 64}}},
    {"SmallMapsGoIntoTheGapsOfLargeOnes", 64,
     {{32, 32}, {8, 2}, {16, 16}, {8, 8}, {32, 2}, {2, 2}}, {{64, 64}}},
    {"LargerThanAPageGetsItsOwn", 64, {{16, 16}, {128, 8}, {16, 16}}, {{16, 32}, {128, 8}}},
    {"TallerThanAPageGetsItsOwn", 64, {{8, 256}}, {{8, 256}}},
    {"WholePage", 32, {{32, 32}, {32, 32}}, {{32, 32}, {32, 32}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, Packing, ::testing::ValuesIn(kPackCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(Packing, ManyMixedSizesLargestFirstStayDense) {
    // Sizes as the baker makes them (2..64 a side), in a fixed pseudo-random mix.
    uint32_t seed = 12345;
    // Advances the shared seed and returns it. Callers shift the result right by 16 because the
    // low bits of such a generator repeat after short periods.
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u; };
    std::vector<vx::LightmapImage> images;
    uint64_t area = 0;
    for (int i = 0; i < 600; ++i) {
        vx::LightmapImage im;
        // The remainder 0..5 shifts 2 to one of 2, 4, 8, 16, 32 or 64; a remainder of 3 gives 16.
        im.Width = uint16_t(2u << ((next() >> 16) % 6));
        im.Height = uint16_t(2u << ((next() >> 16) % 6));
        // The value wraps after 255, which does no harm since this test looks at sizes and
        // positions, not at texels.
        im.Texels.assign(std::size_t(im.Width) * im.Height * 3, uint8_t(i));
        area += uint64_t(im.Width) * im.Height;
        images.push_back(im);
    }
    LightmapAtlasBuilder builder(256);
    for (const auto& im : images) builder.Add(im);
    std::vector<AtlasSlot> slots;
    std::vector<AtlasPage> pages;
    builder.Pack(slots, pages);
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    uint64_t pageArea = 0;
    for (const AtlasPage& p : pages) {
        sizes.emplace_back(p.Width, p.Height);
        pageArea += uint64_t(p.Width) * p.Height;
    }
    // Slots that lie inside their pages without overlap cannot cover more than the pages' area, so
    // the unsigned difference below does not wrap for a sound layout.
    ExpectSoundLayout(slots, sizes);
    // Largest first into power-of-two blocks wastes nothing but the last
    // page's unused part.
    EXPECT_LT(pageArea - area, uint64_t(256) * 256) << pages.size() << " pages";
}

// --- Texels and mipmap levels -------------------------------------------------

// One level of a 2 x 2 box-filtered chain of an RGB image, as gluBuild2DMipmaps
// makes it for unsigned bytes: (a + b + c + d + 2) / 4; for a side of 1 the
// two neighbours along the other side, (a + b) / 2.
std::vector<uint8_t> HalveRGB(const std::vector<uint8_t>& in, uint32_t w, uint32_t h, uint32_t& ow,
                              uint32_t& oh) {
    // A side of 1 stays 1 while the other goes on halving. Both outputs are set before the early
    // return, so callers get valid sizes for a 1x1 image too.
    ow = w > 1 ? w / 2 : 1;
    oh = h > 1 ? h / 2 : 1;
    if (w == 1 && h == 1) return in;  // the last level halves to itself
    std::vector<uint8_t> out(std::size_t(ow) * oh * 3);
    for (uint32_t y = 0; y < oh; ++y)
        for (uint32_t x = 0; x < ow; ++x)
            for (int c = 0; c < 3; ++c) {
                // Widening to unsigned keeps the sum of four bytes, at most 1020 before rounding,
                // from being cut to a byte.
                auto at = [&](uint32_t xx, uint32_t yy) { return unsigned(in[(std::size_t(yy) * w + xx) * 3 + c]); };
                unsigned v;
                // The two cases round differently: 10, 11, 12 and 14 give (47 + 2) / 4 = 12, while
                // a pair of 10 and 11 gives 21 / 2 = 10, rounded down.
                if (w > 1 && h > 1)
                    v = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1) + 2) / 4;
                else if (w > 1)
                    v = (at(2 * x, 0) + at(2 * x + 1, 0)) / 2;
                else
                    v = (at(0, 2 * y) + at(0, 2 * y + 1)) / 2;
                out[(std::size_t(y) * ow + x) * 3 + c] = uint8_t(v);
            }
    return out;
}

// Returns the same grey image for the same seed, with values from 60 to 255 and the three channels
// equal.
vx::LightmapImage Noise(uint16_t w, uint16_t h, uint32_t seed) {
    vx::LightmapImage im;
    im.Width = w;
    im.Height = h;
    for (uint32_t i = 0; i < uint32_t(w) * h; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const uint8_t g = uint8_t(60 + (seed >> 24) % 196);
        im.Texels.insert(im.Texels.end(), {g, g, g});
    }
    return im;
}

TEST(AtlasPages, HoldEachMapAndItsOwnMipLevels) {
    const std::vector<std::pair<uint16_t, uint16_t>> sizes = {
        {64, 64}, {32, 8}, {8, 2}, {16, 16}, {8, 32}, {64, 8}, {16, 4}, {2, 8}, {32, 32}, {8, 8}};
    std::vector<vx::LightmapImage> images;
    LightmapAtlasBuilder builder(128);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        images.push_back(Noise(sizes[i].first, sizes[i].second, uint32_t(i + 1)));
        // Add must return the map's place in the order of adding, because the loops below pair
        // slots[i] with images[i].
        EXPECT_EQ(builder.Add(images.back()), i);
    }
    std::vector<AtlasSlot> slots;
    std::vector<AtlasPage> pages;
    builder.Pack(slots, pages);
    ASSERT_EQ(pages.size(), 1u);

    // The page's chain, level by level, against each map's own chain.
    std::vector<uint8_t> level = pages[0].Texels;
    uint32_t pw = pages[0].Width, ph = pages[0].Height;
    // Holds the current level of each map. It is halved in step with the page, so both sides of
    // the comparison are always at level k.
    std::vector<std::vector<uint8_t>> maps;
    std::vector<std::pair<uint32_t, uint32_t>> mapSizes;
    for (const auto& im : images) {
        maps.push_back(im.Texels);
        mapSizes.emplace_back(im.Width, im.Height);
    }
    // Ends once the page is down to 1x1, without comparing that level. The largest shorter side of
    // a map is 64, so the last level with anything to compare is 6.
    for (int k = 0; pw > 1 || ph > 1; ++k) {
        for (std::size_t i = 0; i < images.size(); ++i) {
            const uint32_t w = mapSizes[i].first, h = mapSizes[i].second;
            // Exact while 2^k <= min(W, H): every level-k texel of the map.
            if ((1u << k) > std::min<uint32_t>(images[i].Width, images[i].Height)) continue;
            // The slot's position is a multiple of the map's size, and 2^k divides that size at
            // the levels not skipped, so the shift is exact.
            const uint32_t x0 = slots[i].X >> k, y0 = slots[i].Y >> k;
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(level[((std::size_t(y0) + y) * pw + x0 + x) * 3 + c],
                                  maps[i][(std::size_t(y) * w + x) * 3 + c])
                            << "map " << i << " level " << k << " texel " << x << "," << y;
        }
        uint32_t nw, nh;
        level = HalveRGB(level, pw, ph, nw, nh);
        pw = nw;
        ph = nh;
        // Maps skipped above are halved as well, to keep their sizes in step; one that has reached
        // 1x1 comes back unchanged.
        for (std::size_t i = 0; i < maps.size(); ++i) {
            uint32_t mw, mh;
            maps[i] = HalveRGB(maps[i], mapSizes[i].first, mapSizes[i].second, mw, mh);
            mapSizes[i] = {mw, mh};
        }
    }
}

TEST(AtlasPages, UncoveredTexelsHoldTheFillValue) {
    LightmapAtlasBuilder builder(64);
    vx::LightmapImage im = Noise(16, 8, 3);
    builder.Add(im);
    builder.Add(Noise(8, 8, 4));
    std::vector<AtlasSlot> slots;
    std::vector<AtlasPage> pages;
    builder.Pack(slots, pages);
    ASSERT_EQ(pages.size(), 1u);
    const AtlasPage& p = pages[0];
    ASSERT_EQ(p.Texels.size(), std::size_t(p.Width) * p.Height * 3);
    // Counts texels inside a slot and texels outside that hold the fill value. The latter looks at
    // the first channel only.
    std::size_t covered = 0, fill = 0;
    for (uint32_t y = 0; y < p.Height; ++y)
        for (uint32_t x = 0; x < p.Width; ++x) {
            bool in = false;
            for (const AtlasSlot& s : slots)
                in = in || (x >= s.X && x < s.X + s.Width && y >= s.Y && y < s.Y + s.Height);
            // Adds 0 or 1 per texel, so a texel lying in two slots would count once and the total
            // would fall short of the maps' area.
            covered += in;
            if (!in) fill += p.Texels[(std::size_t(y) * p.Width + x) * 3] == LightmapAtlasBuilder::kFillValue;
        }
    // The maps cover 128 + 64 = 192 texels. That is no power of two, so a page with power-of-two
    // sides must leave some texels uncovered to check.
    EXPECT_EQ(covered, 16u * 8 + 8 * 8);
    EXPECT_EQ(fill, std::size_t(p.Width) * p.Height - covered);
}

// Packing without any map must leave both lists empty, rather than produce a blank page.
TEST(AtlasPages, NoMapsNoPages) {
    LightmapAtlasBuilder builder(64);
    std::vector<AtlasSlot> slots;
    std::vector<AtlasPage> pages;
    builder.Pack(slots, pages);
    EXPECT_TRUE(slots.empty());
    EXPECT_TRUE(pages.empty());
}

}  // namespace

}  // namespace vx
