// The light index narrows a bake's lights to those near the triangle: it must
// never leave out one that the bakers' own test keeps, whatever the lights'
// values, and bakes through it must be the same images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "lighting/LightReach.h"
#include "lighting/LightingSettings.h"
#include "lighting/LightmapFast.h"
#include "lighting/LightmapLit.h"
#include "tests/unit/fastbake/FastBakeTestUtil.h"

namespace vx {

namespace {

using fastbake::Light;
using fastbake::MakeLights;
using lightmap::LightReach;
using lightmap::PointBounds;

// The first test runs light sets, from a plain grid to infinite, NaN and huge values, against
// hand-picked and random boxes, and holds the index's candidate list against OutOfReach called on
// each light in turn. The second bakes the triangles of random levels twice, without and with the
// index, through both the fast and the lit baker, and compares the images exactly. Random input
// comes from fixed seeds, and each index is built once per light list and then queried for many
// boxes or triangles.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Lights on a grid 64 units apart reaching 250 units (a stress level's), with
// the odd ones the grid cannot bound mixed in.
std::vector<Light> GridLights(bool withOddOnes) {
    std::vector<Light> list;
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                list.push_back({Vec3f{32.0f + 64 * x, 32.0f + 64 * y, 56.0f + 300 * z}, 250, 1});
    if (withOddOnes) {
        // Each insert lands at a higher index than the one before, so the odd lights keep indices
        // 5, 17, 40, 41, 60 and 61, in among the 288 grid lights.
        list.insert(list.begin() + 5, {Vec3f{100, 100, 0}, 250, 0});        // no fall-off
        list.insert(list.begin() + 17, {Vec3f{300, 300, 50}, kNaN, 1});      // NaN intensity
        list.insert(list.begin() + 40, {Vec3f{kInf, 0, 0}, 250, 1});         // at infinity
        list.insert(list.begin() + 41, {Vec3f{-5000, 0, 0}, 1e6f, 0.5f});    // reaches far
        list.insert(list.begin() + 60, {Vec3f{400, 400, 40}, -20, 1});       // adds nothing
        list.insert(list.begin() + 61, {Vec3f{400, 400, 40}, 250, 1e-30f});  // reach beyond float
    }
    return list;
}

struct LightSet {
    // Also selects a check: the set named exactly "grid" must show that the index narrows, so
    // renaming it would silently drop that expectation.
    const char* Name;
    std::vector<Light> Lights;
};

std::vector<LightSet> LightSets() {
    std::vector<Light> random;
    std::mt19937 rng(7);
    auto f = [&](double lo, double hi) { return float(std::uniform_real_distribution<double>(lo, hi)(rng)); };
    for (int j = 0; j < 300; ++j) random.push_back({Vec3f{f(-1e4, 1e4), f(-1e4, 1e4), f(-500, 500)}, f(0, 420), f(0, 0.2)});
    std::vector<Light> oneSpot(20, Light{Vec3f{5, 5, 5}, 100, 2});
    // The outer two are 6e38 apart, more than the largest float (about 3.4e38), so their extent
    // overflows to infinity in float arithmetic.
    std::vector<Light> farApart = {{Vec3f{-3e38f, 0, 0}, 100, 1}, {Vec3f{3e38f, 0, 0}, 100, 1}, {Vec3f{0, 0, 0}, 100, 1}};
    // Neighbouring floats near 1e30 are about 7.6e22 apart: a step of 1e24 still gives a distinct
    // position, while adding the reach of 100 to such a coordinate leaves it unchanged.
    std::vector<Light> huge = {{Vec3f{1e30f, 1e30f, 0}, 100, 1}, {Vec3f{1e30f + 1e24f, 1e30f, 0}, 100, 1}};
    return {{"grid", GridLights(false)}, {"grid with odd lights", GridLights(true)},
            {"random", random}, {"all at one spot", oneSpot}, {"float range ends", farApart},
            {"far from the origin", huge}, {"none", {}}};
}

PointBounds Box(const Vec3f& lo, const Vec3f& hi) {
    PointBounds b;
    b.Lo[0] = lo.X, b.Lo[1] = lo.Y, b.Lo[2] = lo.Z;
    b.Hi[0] = hi.X, b.Hi[1] = hi.Y, b.Hi[2] = hi.Z;
    b.Valid = true;
    return b;
}

TEST(LightReachTest, CandidatesHoldEveryLightTheBakersKeep) {
    std::mt19937 rng(11);
    auto f = [&](double lo, double hi) { return float(std::uniform_real_distribution<double>(lo, hi)(rng)); };
    for (const LightSet& set : LightSets()) {
        SCOPED_TRACE(set.Name);
        LightList lights = MakeLights(set.Lights);
        // Count ends up one short of the arrays, so an index that went by the array size would
        // return a light past Count and fail the back() check below.
        if (!set.Lights.empty()) lights.Count = uint16_t(set.Lights.size() - 1);  // the last is not usable
        const LightReach reach(lights);
        std::vector<PointBounds> boxes = {
            Box({0, 0, 0}, {10, 10, 10}), Box({-kInf, 0, 0}, {0, 1, 1}), Box({0, 0, 0}, {kInf, kInf, kInf}),
            Box({1e30f, 1e30f, -1}, {1e30f, 1e30f, 1}), Box({3e38f, 0, 0}, {3e38f, 1, 1})};
        PointBounds invalid = Box({0, 0, 0}, {1, 1, 1});
        invalid.Valid = false;
        boxes.push_back(invalid);
        for (int i = 0; i < 400; ++i) {
            const Vec3f c{f(-1e4, 1e4), f(-1e4, 1e4), f(-600, 600)};
            // Odd rounds give boxes of up to 30 units to a side of the centre, even rounds up to
            // 3000, so both small and wide queries occur.
            const float s = i % 2 ? f(0, 30) : f(0, 3000);
            boxes.push_back(Box({c.X - s, c.Y - f(0, s), c.Z - f(0, s)}, {c.X + f(0, s), c.Y + s, c.Z}));
        }
        // Reused for every box, so Candidates has to replace the old contents; leftovers would
        // break the size and order checks.
        std::vector<uint32_t> got;
        std::size_t fewer = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const PointBounds& b = boxes[i];
            reach.Candidates(b, got);
            // Order matters because the bakers round after each light's addition, and a duplicate
            // would add its light twice. Sorting also makes back() the largest index and allows
            // the binary search below.
            EXPECT_TRUE(std::is_sorted(got.begin(), got.end())) << "box " << i;
            EXPECT_EQ(reach.CandidateCount(b), got.size()) << "box " << i;
            EXPECT_TRUE(std::adjacent_find(got.begin(), got.end()) == got.end()) << "box " << i;
            EXPECT_TRUE(got.empty() || got.back() < lights.Count) << "box " << i;
            for (uint32_t j = 0; j < lights.Count; ++j) {
                const LightParams& p = lights.Params[j];
                // The check goes one way: extra candidates are allowed, a missing one is not.
                if (!lightmap::OutOfReach(b, lights.Positions[j], p.Intensity, p.Falloff)) {
                    EXPECT_TRUE(std::binary_search(got.begin(), got.end(), j))
                        << "light " << j << " left out for box " << i;
                }
            }
            // Bounds that are not valid can exclude nothing, so the whole usable list must come
            // back.
            if (!b.Valid) {
                EXPECT_EQ(got.size(), std::size_t(lights.Count));
            }
            fewer += got.size() < lights.Count;
        }
        // Returning every light would pass all the checks above; here more than 203 of the 406
        // boxes must lose at least one.
        if (std::string(set.Name) == "grid") {
            EXPECT_GT(fewer, boxes.size() / 2);  // it does narrow
        }
    }
}

TEST(LightReachTest, BakesThroughTheIndexAreTheSameImages) {
    LightingSettings samples;
    samples.SamplesPerSide = 2;  // several samples a texel, no rays
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        fastbake::RandomLevel level = fastbake::MakeRandomLevel(seed, 120, 200);
        const LightReach reach(level.Lights);
        for (std::size_t i = 0; i < level.Triangles.size(); ++i) {
            const fastbake::Triangle& t = level.Triangles[i];
            // Both images are reused across bakers and triangles, so each bake must fully
            // overwrite what the last one left.
            LightmapImage want, got;
            BakeLightmapImageFast(want, level.Lights, t.P1, t.P2, t.P3, t.Normal, level.TexelSize);
            BakeLightmapImageFast(got, level.Lights, t.P1, t.P2, t.P3, t.Normal, level.TexelSize, &reach);
            EXPECT_TRUE(fastbake::SameImage(want, got)) << "triangle " << i;
            BakeLightmapImageLit(want, level.Lights, t.P1, t.P2, t.P3, t.Normal, level.TexelSize, samples, {});
            // The lit baker takes the index inside its LitTriangle argument, not as a trailing
            // pointer.
            BakeLightmapImageLit(got, level.Lights, t.P1, t.P2, t.P3, t.Normal, level.TexelSize, samples,
                                 LitTriangle{nullptr, -1, -1, &reach});
            EXPECT_TRUE(fastbake::SameImage(want, got)) << "lit triangle " << i;
        }
    }
}

}  // namespace

}  // namespace vx
