// Lightmap coordinates remapped into an atlas page keep their texels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "render/LightmapAtlas.h"

namespace vx {

namespace {

using vx::RemapToPage;

struct RemapCase {
    uint32_t w, h;     // map size
    uint32_t x, y;     // slot origin (multiples of w, h)
    uint32_t pw, ph;   // page size
};

// Map sizes from 8 x 2 to 64 x 64 at the page's origin, inside and at its far
// corner, in pages from 64 to the largest lightmap side.
const std::vector<RemapCase> kRemapCases = {
    {8, 2, 0, 0, 64, 64},         {8, 2, 56, 62, 64, 64},     {8, 2, 1024, 6, 2048, 2048},
    {16, 16, 16, 32, 64, 64},     {16, 8, 2032, 2040, 2048, 2048},
    {32, 8, 96, 8, 128, 64},      {8, 32, 120, 0, 128, 32},   {64, 64, 0, 0, 64, 64},
    {64, 64, 1984, 1984, 2048, 2048},                         {64, 16, 4032, 4080, 4096, 4096},
    {32, 32, 32736, 32736, 32768, 32768},                     {16, 64, 48, 192, 256, 2048},
};

class Remap : public ::testing::TestWithParam<RemapCase> {};

// Texel edges and centres of the map land exactly on the page's.
TEST_P(Remap, TexelEdgesAndCentresExactly) {
    const RemapCase& c = GetParam();
    for (uint32_t i = 0; i <= c.w; ++i) {
        for (double f : {0.0, 0.5}) {
            const float u = float((i + f) / c.w);
            EXPECT_EQ(double(RemapToPage(u, c.x, c.w, c.pw)) * c.pw, c.x + i + f) << i << "+" << f;
        }
    }
    for (uint32_t j = 0; j <= c.h; ++j) {
        for (double f : {0.0, 0.5}) {
            const float v = float((j + f) / c.h);
            EXPECT_EQ(double(RemapToPage(v, c.y, c.h, c.ph)) * c.ph, c.y + j + f) << j << "+" << f;
        }
    }
}

// Any point: the same texel for GL_NEAREST (floor of the texel position), the
// same pair and nearly the same weight for GL_LINEAR (position - 0.5).
TEST_P(Remap, EveryPointKeepsItsTexelAndItsBilinearPair) {
    const RemapCase& c = GetParam();
    for (uint32_t axis = 0; axis < 2; ++axis) {
        const uint32_t size = axis ? c.h : c.w, origin = axis ? c.y : c.x, page = axis ? c.ph : c.pw;
        // Points that the baker's coordinates look like (texel position / size,
        // rounded to float), and the floats right around texel edges and centres.
        std::vector<float> points;
        for (int n = 0; n <= 4000; ++n) points.push_back(float(double(n) * 0.0002499 * 1.000371));
        for (uint32_t i = 1; i < size; ++i)
            for (double f : {0.0, 0.5}) {
                const float g = float((i + f) / size);
                points.push_back(std::nextafter(g, 0.0f));
                points.push_back(std::nextafter(g, 2.0f));
            }
        for (float u : points) {
            if (u > 1) continue;
            const double t = double(u) * size;  // texel position in the map, exact
            const double r = double(RemapToPage(u, origin, size, page)) * page - origin;
            EXPECT_EQ(std::floor(r), std::floor(t)) << "u " << u << " size " << size;
            EXPECT_EQ(std::floor(r - 0.5), std::floor(t - 0.5)) << "u " << u << " size " << size;
            EXPECT_LE(r, t);
            EXPECT_LT(t - r, double(page) * 0x1p-24) << "u " << u;  // one unit in the last place
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Remap, ::testing::ValuesIn(kRemapCases));

// A point just below a texel edge or centre of its map whose page coordinate,
// rounded to the nearest float, would land on that edge or centre (in the
// next texel, or past the bilinear pair's midpoint): it stays one float below
// it, and on or above the edge or centre below. The point on the edge itself
// maps onto it. The last two rows lie just below the slot's first edge by less
// than the sum Origin + U * Size keeps even in double precision.
TEST(Remap, PointsJustBelowAnEdgeOrCentreStayBelowIt) {
    struct Case {
        const char* name;
        float u;           // just below the edge or centre
        float onEdge;      // exactly on it
        uint32_t origin, size, page;
        double edge;       // page texel position of the edge or centre
    };
    const Case cases[] = {
        {"edge 57 of a 64 page", std::nextafter(0.125f, 0.0f), 0.125f, 56, 8, 64, 57},
        {"centre 56.5 of a 64 page", std::nextafter(0.0625f, 0.0f), 0.0625f, 56, 8, 64, 56.5},
        {"centre 1024.5 of a 2048 page", std::nextafter(0.25f, 0.0f), 0.25f, 1024, 2, 2048, 1024.5},
        {"edge 32752 of a 32768 page", std::nextafter(0.5f, 0.0f), 0.5f, 32736, 32, 32768, 32752},
        {"2^-56 below the slot's edge 64", -0x1p-60f, 0.0f, 64, 16, 128, 64},
        {"the smallest float below the slot's edge 16", -0x1p-149f, 0.0f, 16, 16, 64, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float below = RemapToPage(c.u, c.origin, c.size, c.page);
        EXPECT_EQ(below, std::nextafter(float(c.edge / c.page), -INFINITY));
        EXPECT_LT(double(below) * c.page, c.edge);
        EXPECT_GE(double(below) * c.page, c.edge - 0.5);
        EXPECT_EQ(double(RemapToPage(c.onEdge, c.origin, c.size, c.page)) * c.page, c.edge);
    }
}

TEST(Remap, TheBakersWorkedExampleInA16By16Slot) {
    // Coordinates of the 16 x 16 worked-example lightmap, its slot at (32, 16)
    // of a 64 x 64 page: texels (3, 3), (11, 3), (7, 6) stay those texels.
    const vx::AtlasSlot slot{0, 32, 16, 16, 16};
    const TexCoord p1 = RemapToPage(TexCoord{0.1875f, 0.1875f}, slot, 64, 64);
    const TexCoord p2 = RemapToPage(TexCoord{0.6875f, 0.1875f}, slot, 64, 64);
    const TexCoord p3 = RemapToPage(TexCoord{0.4375f, 0.375f}, slot, 64, 64);
    EXPECT_EQ(p1.U * 64, 35.0f);
    EXPECT_EQ(p1.V * 64, 19.0f);
    EXPECT_EQ(p2.U * 64, 43.0f);
    EXPECT_EQ(p2.V * 64, 19.0f);
    EXPECT_EQ(p3.U * 64, 39.0f);
    EXPECT_EQ(p3.V * 64, 22.0f);
}

TEST(Remap, ValuesThatAreNotNumbersPassThrough) {
    EXPECT_TRUE(std::isnan(RemapToPage(std::numeric_limits<float>::quiet_NaN(), 64, 16, 128)));
    EXPECT_EQ(RemapToPage(INFINITY, 64, 16, 128), INFINITY);
    EXPECT_EQ(RemapToPage(-INFINITY, 64, 16, 128), -INFINITY);
    EXPECT_EQ(RemapToPage(std::numeric_limits<float>::max(), 0, 32768, 32768),
              std::numeric_limits<float>::max());
}

}  // namespace

}  // namespace vx
