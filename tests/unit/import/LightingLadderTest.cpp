// The lighting an imported level gets (ChooseLighting): as much of the
// bundled lighting as the budgets take, the texel size for it, and what was
// given up and why. The levels here are figures only: a number of triangles
// of one size, each with its lightmap planned as baking does (a power-of-two
// side with the 3-texel margins), lit by a number of lights in reach, their
// work counted as CheckLightmapLimits counts it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lighting/LightmapLimits.h"
#include "tools/import/Import.h"

namespace vx::import {
namespace {

// The bundled configuration's lighting.
LightingSettings Bundled() {
    LightingSettings s;
    s.Shadows = true;
    s.SamplesPerSide = 2;
    s.LightRadius = 8;
    s.AmbientOcclusion = true;
    return s;
}

LightingSettings Settings(bool shadows, int samples, float radius, bool occlusion) {
    LightingSettings s;
    s.Shadows = shadows;
    s.SamplesPerSide = samples;
    s.LightRadius = radius;
    s.AmbientOcclusion = occlusion;
    return s;
}

// A level of `triangles` right triangles with legs of 2 m (31.25 world
// units), each reached by `lights` lights.
struct FakeLevel {
    double Triangles = 0;
    double Lights = 8;

    static double Side(double extent) {
        double side = 2;
        while (extent + 6 > side) side *= 2;
        return side;
    }
    double Texels(double texel) const {
        const double leg = 31.25 / texel;
        return Triangles * Side(leg * 1.41421356) * Side(leg / 1.41421356);
    }
    LightmapFit Fit(const LightingSettings& lighting, double texel, const LightmapBudget& budget) const {
        const double texels = Texels(texel);
        if (texels * 3 > double(budget.Bytes)) return LightmapFit::TooLarge;
        return texels * LightmapWorkPerTexel(lighting, Lights) > budget.Work ? LightmapFit::TooSlow
                                                                               : LightmapFit::Fits;
    }
    LightmapTest Test() const {
        return [this](const LightingSettings& lighting, double texel, BakeBudget which) {
            return Fit(lighting, texel, which == BakeBudget::Quick ? kQuickBakeBudget : kProgramBudget);
        };
    }
};

void ExpectLighting(const LightingSettings& want, const LightingSettings& got, const std::string& what) {
    EXPECT_EQ(got.Shadows, want.Shadows) << what;
    EXPECT_EQ(got.SamplesPerSide, want.SamplesPerSide) << what;
    EXPECT_EQ(got.LightRadius, want.LightRadius) << what;
    EXPECT_EQ(got.AmbientOcclusion, want.AmbientOcclusion) << what;
}

TEST(LightingLadder, KeepsTheLookLongestThenTurnsTheLightmapsOff) {
    const std::string kRadius =
        "SET_LRAD 0 (point lights, sharp shadows): with lights of radius 8 the lightmaps take too long "
        "to bake even at SET_KSJL 30.5176";
    const std::string kSamples =
        "SET_SMPL 1 (one sample a texel): with 2 x 2 samples a texel the lightmaps take too long to bake "
        "even at SET_KSJL 30.5176";
    const std::string kOcclusion =
        "ENB_AOCC 0 (no ambient occlusion): with ambient occlusion the lightmaps take too long to bake even "
        "at SET_KSJL 30.5176";
    const std::string kSlow = "past the quick bake budget: baking takes a while at startup";
    struct Case {
        const char* what;
        double triangles, lights;
        bool lightmaps;
        LightingSettings lighting;
        double texel;
        bool slow;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"small: all as asked", 1000, 8, true, Bundled(), 8, false, {}},
        {"medium: coarser texels", 3000, 8, true, Bundled(), 12.5, false,
         {"SET_KSJL 12.5: finer lightmaps take too long to bake"}},
        {"past the quick budget, within the program's", 20000, 8, true, Bundled(), 8, true, {kSlow}},
        {"big: point lights", 150000, 8, true, Settings(true, 2, 0, true), 12.5, true,
         {kRadius, "SET_KSJL 12.5: finer lightmaps take too long to bake", kSlow}},
        {"bigger: one sample, no occlusion", 1000000, 8, true, Settings(true, 1, 0, false), 12.5, true,
         {kRadius, kSamples, kOcclusion, "SET_KSJL 12.5: finer lightmaps take too long to bake", kSlow}},
        // 16 x 8 texels of 3 bytes for each of 3 million triangles: only from
        // 12.5 on in the program's 1.5 GiB, never in the quick 384 MiB.
        {"huge: no shadows, texels for memory", 3000000, 8, true, Settings(false, 1, 0, false), 12.5, true,
         {"SET_LRAD 0 (point lights, sharp shadows): with lights of radius 8 the lightmaps take too long to "
          "bake even at SET_KSJL 47.6837",
          "SET_SMPL 1 (one sample a texel): with 2 x 2 samples a texel the lightmaps take too long to bake "
          "even at SET_KSJL 47.6837",
          "ENB_AOCC 0 (no ambient occlusion): with ambient occlusion the lightmaps take too long to bake even "
          "at SET_KSJL 47.6837",
          "ENB_SHDW 0 (no shadows: the plain bake): with shadows the lightmaps take too long to bake even at "
          "SET_KSJL 47.6837",
          "SET_KSJL 12.5: finer lightmaps take too much memory", kSlow}},
        {"too many lights: lightmaps off", 3000000, 500, false, Settings(false, 1, 0, false), 47.6837158203125,
         false,
         {"SET_LRAD 0 (point lights, sharp shadows): with lights of radius 8 the lightmaps take too long to "
          "bake even at SET_KSJL 47.6837",
          "SET_SMPL 1 (one sample a texel): with 2 x 2 samples a texel the lightmaps take too long to bake "
          "even at SET_KSJL 47.6837",
          "ENB_AOCC 0 (no ambient occlusion): with ambient occlusion the lightmaps take too long to bake even "
          "at SET_KSJL 47.6837",
          "ENB_SHDW 0 (no shadows: the plain bake): with shadows the lightmaps take too long to bake even at "
          "SET_KSJL 47.6837",
          "ENB_LGMP 0 (lightmaps off, no lights): the plain bake's lightmaps take too long to bake even at "
          "SET_KSJL 47.6837"}},
    };
    for (const Case& c : cases) {
        const FakeLevel level{c.triangles, c.lights};
        const LightingChoice got = ChooseLighting(Bundled(), level.Test());
        EXPECT_EQ(got.Lightmaps, c.lightmaps) << c.what;
        ExpectLighting(c.lighting, got.Lighting, c.what);
        EXPECT_NEAR(got.TexelSize, c.texel, 1e-9) << c.what;
        EXPECT_EQ(got.SlowBake, c.slow) << c.what;
        EXPECT_EQ(got.Steps, c.steps) << c.what;
        if (got.Lightmaps) {  // what was chosen fits the budget it is said to fit
            const LightmapBudget& budget = got.SlowBake ? kProgramBudget : kQuickBakeBudget;
            EXPECT_EQ(level.Fit(got.Lighting, got.TexelSize, budget), LightmapFit::Fits) << c.what;
        }
    }
}

TEST(LightingLadder, MemoryNoSizeHoldsTurnsTheLightmapsOffAtTheCoarsestSize) {
    const FakeLevel level{10000000, 1};  // 64 texels each: 1.8 GiB
    const LightingChoice got = ChooseLighting(Bundled(), level.Test());
    EXPECT_FALSE(got.Lightmaps);
    EXPECT_TRUE(got.Lighting.IsPlain());
    EXPECT_GT(got.TexelSize, 1e6);
    EXPECT_EQ(got.Steps, std::vector<std::string>{"ENB_LGMP 0 (lightmaps off, no lights): the lightmaps take more "
                                                  "memory than the program gives them at any texel size"});
}

TEST(LightingLadder, SettingsAlreadyOffAreNoSteps) {
    // Occlusion and four samples without shadows: the radius does nothing,
    // so the steps are the samples and the occlusion alone.
    const LightingSettings wanted = Settings(false, 2, 8, true);
    const FakeLevel level{2000000, 8};
    const LightingChoice got = ChooseLighting(wanted, level.Test());
    ASSERT_TRUE(got.Lightmaps);
    EXPECT_TRUE(got.Lighting.IsPlain());
    ASSERT_GE(got.Steps.size(), 2u);
    EXPECT_EQ(got.Steps[0].rfind("SET_SMPL 1 ", 0), 0u) << got.Steps[0];
    EXPECT_EQ(got.Steps[1].rfind("ENB_AOCC 0 ", 0), 0u) << got.Steps[1];
    for (const std::string& s : got.Steps) {
        EXPECT_EQ(s.find("SET_LRAD"), std::string::npos) << s;
        EXPECT_EQ(s.find("ENB_SHDW"), std::string::npos) << s;
    }
    // The plain bake asked for and fitting: nothing to give up.
    const LightingChoice plain = ChooseLighting(LightingSettings{}, FakeLevel{1000, 8}.Test());
    EXPECT_TRUE(plain.Lightmaps);
    EXPECT_TRUE(plain.Steps.empty());
    EXPECT_EQ(plain.TexelSize, 8);
}

}  // namespace
}  // namespace vx::import
