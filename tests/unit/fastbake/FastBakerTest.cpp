// The fast baker against the straightforward one, bit for bit, with every
// instruction-set variant this processor runs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "lighting/Lightmap.h"
#include "reference/Reference.h"
#include "lighting/LightmapFast.h"
#include "FastBakeTestUtil.h"

namespace vx {

namespace {

using fastbake::Light;
using fastbake::MakeLights;
using fastbake::SameImage;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const Vec3f kUp{0, 0, 1};
const Vec3f A{0, 0, 0}, B{64, 0, 0}, C{32, 24, 0};

// Every variant, and the entry the program calls, against the reference.
void ExpectSameAsReference(const LightList& lights, const Vec3f& p1, const Vec3f& p2,
                           const Vec3f& p3, const Vec3f& normal, float texelSize) {
    const vx::LightmapImage want = vx::BakeLightmapImage(lights, p1, p2, p3, normal, texelSize);
    EXPECT_TRUE(SameImage(want, vx::BakeLightmapImageFast(lights, p1, p2, p3, normal, texelSize)))
        << "BakeLightmapImageFast";
    for (const std::string& k : vx::lightmap::FastKernelNames())
        EXPECT_TRUE(SameImage(want, vx::lightmap::BakeLightmapImageWithKernel(
                                        k, lights, p1, p2, p3, normal, texelSize)))
            << "variant " << k;
}

// Lights on every side of the worked example's plane, in an order where the
// saturation at 255 and the rounding of each addition matter.
std::vector<Light> MixedLights() {
    return {
        {{8, 8, 10}, 200, 1},          // in front
        {{8, 8, -10}, 200, 1},         // behind
        {{40, 8, 0}, 300, 1},          // in the plane: adds nothing
        {{30, 10, 3}, 400, 0.5f},      // intensity above 255
        {{-50, 20, 40}, 20, -0.37f},   // negative fall-off: grows with distance
        {{16, 16, 1}, 0.3f, 0.001f},   // tiny contributions, rounding of each sum
        {{900, 900, 5}, 250, 1},       // too far: clamps to 0
        {{24, 16, 0.125f}, 255.5f, 0}, // no fall-off: saturates alone
        {{kNaN, 0, 5}, 100, 1},        // NaN distance: nothing
        {{kInf, 0, 5}, 100, 0},        // infinity times 0: NaN, nothing
        {{3, 7, 2}, 77.77f, 3.3f},
    };
}

struct Case {
    const char* Name;
    Vec3f P1, P2, P3, Normal;
    float TexelSize;
    std::vector<Light> Lights;
    int Width = 0, Height = 0;  // checked when not 0: the case covers what it says
    int All = -1;               // every texel of the reference (-1: not checked)
    struct TexelCheck {
        int X, Y, Value;
    };
    std::vector<TexelCheck> Texels = {};  // texels of the reference
};

TEST(FastBakerTest, HandMadeTrianglesMatchTheReference) {
    std::vector<Light> many;
    for (int j = 0; j < 40; ++j)
        many.push_back({{float(j * 7 % 64), float(j * 13 % 24), float((j % 5) - 2) * 9}, 30.0f + j,
                        0.1f * (j % 4)});
    const std::vector<Case> cases = {
        {"worked example, one light", A, B, C, kUp, 8, {{{8, 8, 10}, 200, 1}}, 16, 16},
        {"no lights: ambient only", A, B, C, kUp, 8, {}, 16, 16},
        // A side of NaN (infinity times 0) counts as in front; the distance
        // is infinite, times a negative fall-off: every texel saturates.
        {"light at minus infinity", A, B, C, kUp, 8, {{{0, -kInf, 5}, 100, -1}}, 16, 16, 255},
        // Each addition is rounded to float in list order: 60 + (1 - 2^-18)
        // is exactly 61 - 2^-18, and adding 2^-19 (half a unit in the last
        // place) ties to 61; the other order ties 60 + 2^-19 down to 60 first
        // and ends below 61.
        {"rounded additions in list order", A, B, C, kUp, 8,
         {{{8, 8, 10}, 1 - 0x1p-18f, 0}, {{8, 8, 10}, 0x1p-19f, 0}}, 16, 16, 61},
        {"rounded additions in list order, reversed", A, B, C, kUp, 8,
         {{{8, 8, 10}, 0x1p-19f, 0}, {{8, 8, 10}, 1 - 0x1p-18f, 0}}, 16, 16, 60},
        {"mixed lights", A, B, C, kUp, 8, MixedLights(), 16, 16},
        {"mixed lights, normal flipped", A, B, C, {0, 0, -1}, 8, MixedLights(), 16, 16},
        {"forty lights above, in and below the plane", A, B, C, kUp, 2, many, 64, 32},
        // The texel nearest to (-100, 0, 57) is (0, 3) at (-24, 0, 0), 95 away
        // (76, 57, 95 is a Pythagorean triple); a light reaches Intensity /
        // Falloff. A light of constant 1 - 2^-18 brings every texel to just
        // below 61, so the least contribution shows.
        {"reach ends exactly at the nearest texel", A, B, C, kUp, 8,
         {{{8, 8, 10}, 1 - 0x1p-18f, 0}, {{-100, 0, 57}, 95, 1}, {{-100, 0, 57}, 47.5f, 0.5f}},
         16, 16, 60},
        {"reach just past the nearest texel", A, B, C, kUp, 8,
         {{{8, 8, 10}, 1 - 0x1p-18f, 0}, {{-100, 0, 57}, 95 + 0x1p-17f, 1}}, 16, 16, -1,
         {{0, 3, 61}, {1, 3, 60}, {0, 2, 60}}},
        {"reach just past the nearest texel, far from the origin", {1e5f, 1e5f, 0},
         {1e5f + 64, 1e5f, 0}, {1e5f + 32, 1e5f + 24, 0}, kUp, 8,
         {{{1e5f, 1e5f, 10}, 1 - 0x1p-18f, 0}, {{1e5f - 100, 1e5f, 57}, 95, 1},
          {{1e5f - 100, 1e5f, 57}, 95 + 0x1p-17f, 1}, {{1e5f + 40, 1e5f + 200, 1}, 80, 0.7f}},
         16, 16, -1, {{0, 3, 61}, {1, 3, 60}}},
        {"tie: the earlier edge is the base", {0, 0, 0}, {48, 14, 0}, {48, -14, 0}, kUp, 8,
         MixedLights(), 16, 16},
        {"base from P2: side test still at P1", C, A, B, {1, 0, 0}, 8, MixedLights(), 16, 16},
        {"first two corners coincide", {0, 0, 0}, {0, 0, 0}, {64, 0, 0}, {kNaN, kNaN, kNaN}, 8,
         MixedLights(), 16, 8},
        {"three corners coincide", {5, 5, 5}, {5, 5, 5}, {5, 5, 5}, {kNaN, kNaN, kNaN}, 8,
         MixedLights(), 8, 2},
        {"NaN corner", {kNaN, 0, 0}, B, C, kUp, 8, MixedLights(), 2, 2},
        {"negative texel size: width 2", A, B, C, kUp, -8, MixedLights(), 2, 2},
        {"wider than a block: rows in pieces", {0, 0, 0}, {16000, 0, 0}, {7000, 40, 0}, kUp, 8,
         MixedLights(), 2048, 16},
        {"far from the origin, tilted", {100003.7f, -52001.3f, 17.25f},
         {100173.1f, -51950.9f, 60.5f}, {100050.2f, -51890.4f, -33.125f}, {0.3f, -0.4f, 0.866f},
         1.7f,
         {{{100080, -51950, 100}, 300, 0.37f}, {{100100, -51900, -100}, 250, 0.2f},
          {{100000, -52000, 0}, 190, -0.01f}},
         128, 128},
        {"tiny triangle, sub-texel size", {1.5f, 2.25f, 3}, {1.5f, 2.5f, 3}, {1.625f, 2.375f, 3},
         kUp, 0.01f, MixedLights(), 32, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const LightList lights = MakeLights(c.Lights);
        if (c.Width) {
            const vx::LightmapImage img =
                vx::BakeLightmapImage(lights, c.P1, c.P2, c.P3, c.Normal, c.TexelSize);
            ASSERT_EQ(img.Width, c.Width);
            ASSERT_EQ(img.Height, c.Height);
            if (c.All >= 0) {
                EXPECT_EQ(img.Texels, std::vector<uint8_t>(img.Texels.size(), uint8_t(c.All)));
            }
            for (const Case::TexelCheck& t : c.Texels)
                EXPECT_EQ(img.Texels[(std::size_t(t.Y) * img.Width + t.X) * 3], t.Value)
                    << "texel (" << t.X << ", " << t.Y << ")";
        }
        ExpectSameAsReference(lights, c.P1, c.P2, c.P3, c.Normal, c.TexelSize);
    }
}

// The light list's Count may disagree with its arrays (the reader never
// makes such a list, but the type allows it): both bakers read the same
// lights.
TEST(FastBakerTest, CountLongerThanTheArraysReadsTheSameLights) {
    LightList lights = MakeLights(MixedLights());
    lights.Count = 60000;
    lights.Params.pop_back();
    ExpectSameAsReference(lights, A, B, C, kUp, 8);
}

TEST(FastBakerTest, OversizedTrianglesFailWithTheReferenceText) {
    const LightList lights = MakeLights(MixedLights());
    const struct {
        const char* Name;
        Vec3f P2, P3;
        float TexelSize;
    } cases[] = {
        {"base 32762.5 texels", {262100, 0, 0}, {131050, 80000, 0}, 8},
        {"texel size 0", B, C, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string want;
        try {
            vx::BakeLightmapImage(lights, A, c.P2, c.P3, kUp, c.TexelSize);
        } catch (const vx::VxError& e) {
            want = e.what();
        }
        ASSERT_FALSE(want.empty());
        try {
            vx::BakeLightmapImageFast(lights, A, c.P2, c.P3, kUp, c.TexelSize);
            ADD_FAILURE() << "no error";
        } catch (const vx::VxError& e) {
            EXPECT_EQ(e.what(), want);
        }
    }
}

TEST(FastBakerTest, RandomLevelsMatchTheReference) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const fastbake::RandomLevel level = fastbake::MakeRandomLevel(seed, 150, 24);
        const std::vector<std::string> kernels = vx::lightmap::FastKernelNames();
        for (std::size_t i = 0; i < level.Triangles.size(); ++i) {
            const fastbake::Triangle& t = level.Triangles[i];
            const vx::LightmapImage want = vx::BakeLightmapImage(level.Lights, t.P1, t.P2, t.P3,
                                                                 t.Normal, level.TexelSize);
            for (const std::string& k : kernels) {
                EXPECT_TRUE(SameImage(want, vx::lightmap::BakeLightmapImageWithKernel(
                                                k, level.Lights, t.P1, t.P2, t.P3, t.Normal,
                                                level.TexelSize)))
                    << "triangle " << i << ", variant " << k;
            }
        }
    }
}

TEST(FastBakerTest, EveryProcessorRunsTheBaselineVariant) {
    const std::vector<std::string> names = vx::lightmap::FastKernelNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.back(), "baseline");
    EXPECT_THROW(vx::lightmap::BakeLightmapImageWithKernel("none", MakeLights({}), A, B, C, kUp, 8),
                 std::invalid_argument);
}

}  // namespace

}  // namespace vx
