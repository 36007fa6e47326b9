// The lit bake (shadows, samples, lights with a size, ambient occlusion):
// the fast baker against the straightforward one on small rooms with every
// mix of settings, the plain bake wherever the settings or the scene leave
// nothing to change, and the checks of the settings and of the work.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "lighting/LightmapLayout.h"
#include "lighting/LightmapLimits.h"
#include "lighting/LightmapSamples.h"
#include "lighting/LightmapLit.h"
#include "lighting/MeshLightmaps.h"
#include "lighting/RayScene.h"
#include "platform/base/error.h"
#include "reference/Reference.h"
#include "scene/Level.h"
#include "tests/support/MeshBuilder.h"
#include "tests/unit/fastbake/FastBakeTestUtil.h"

namespace vx {

namespace {

using fastbake::MakeLights;
using fastbake::SameImage;
using test::MakeCube;
using test::MakeMesh;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// A small room: a floor of four triangles (two of them sharing an edge
// under the wall), a wall standing on the floor, a box floating over it and
// a slanted plate; lights on both sides of the wall, one under the floor.
std::vector<Mesh> Room() {
    return {
        MakeMesh({{-64, -48, 0}, {0, -48, 0}, {0, 48, 0}, {-64, 48, 0}, {64, -48, 0}, {64, 48, 0}},
                 {{0, 1, 2}, {0, 2, 3}, {1, 4, 5}, {1, 5, 2}}),
        MakeMesh({{0, -30, 0}, {0, 30, 0}, {0, 30, 40}, {0, -30, 40}}, {{0, 1, 2}, {0, 2, 3}}),
        MakeCube({20, -10, 12}, {36, 6, 20}),
        MakeMesh({{-50, -40, 30}, {-20, -40, 10}, {-35, 0, 25}}, {{0, 1, 2}}),
    };
}

LightList RoomLights() {
    return MakeLights({{{30, 0, 50}, 220, 1.5f},
                       {{-30, 10, 35}, 300, 2},
                       {{10, -40, 8}, 120, 0.5f},
                       {{0, 0, -20}, 200, 1}});
}

struct SettingsCase {
    const char* Name;
    LightingSettings Settings;
};

const SettingsCase kSettings[] = {
    {"Shadows", {true, 1, 0, false}},
    {"Samples2", {false, 2, 0, false}},
    {"Occlusion", {false, 1, 0, true}},
    {"SoftShadows", {true, 1, 5, false}},
    {"Samples3SoftShadows", {true, 3, 4, false}},
    {"Everything", {true, 2, 6, true}},
};

TEST(LitBake, FastMatchesStraightforwardOnARoom) {
    const std::vector<Mesh> room = Room();
    const RayScene scene(room);
    const LightList lights = RoomLights();
    for (const SettingsCase& c : kSettings) {
        for (std::size_t m = 0; m < room.size(); ++m) {
            const Mesh& mesh = room[m];
            std::vector<LightmapImage> want;
            BakeMeshLightmapsStraightforward(mesh, int32_t(m), lights, 4, c.Settings, &scene,
                                             [&](int32_t, const LightmapImage& image) {
                                                 want.push_back(image);
                                             });
            // On the workers of the mesh bake (two threads here) and alone.
            std::vector<LightmapImage> got;
            BakeMeshLightmaps(mesh, int32_t(m), lights, 4, c.Settings, &scene,
                              [&](int32_t, const LightmapImage& image) { got.push_back(image); });
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t t = 0; t < want.size(); ++t) {
                EXPECT_TRUE(SameImage(want[t], got[t]))
                    << c.Name << ", mesh " << m << " triangle " << t;
                const TriangleIndices& f = mesh.Faces[t];
                LightmapImage alone;
                BakeLightmapImageLit(alone, lights, mesh.Vertices[f[0]], mesh.Vertices[f[1]],
                                     mesh.Vertices[f[2]], mesh.FaceNormals[t], 4, c.Settings,
                                     {&scene, int32_t(m), int32_t(t)});
                EXPECT_TRUE(SameImage(want[t], alone))
                    << c.Name << ", mesh " << m << " triangle " << t << " alone";
            }
        }
    }
}

// Random triangles far from the origin (float rounding matters), some
// degenerate or flipped, with odd lights: the two bakers agree, and a scene
// of those same triangles occludes.
TEST(LitBake, FastMatchesStraightforwardOnRandomTriangles) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        const fastbake::RandomLevel level = fastbake::MakeRandomLevel(seed, 12, 5);
        std::vector<Vec3f> corners;
        std::vector<test::Tri> faces;
        for (const fastbake::Triangle& t : level.Triangles) {
            const int first = int(corners.size());
            corners.insert(corners.end(), {t.P1, t.P2, t.P3});
            faces.push_back({first, first + 1, first + 2});
        }
        const RayScene scene({MakeMesh(corners, faces)});
        for (const SettingsCase& c : kSettings) {
            for (std::size_t i = 0; i < level.Triangles.size(); ++i) {
                const fastbake::Triangle& t = level.Triangles[i];
                const LitTriangle where{&scene, 0, int32_t(i)};
                const LightmapImage want = BakeLightmapImageLitStraightforward(
                    level.Lights, t.P1, t.P2, t.P3, t.Normal, level.TexelSize, c.Settings, where);
                LightmapImage got;
                BakeLightmapImageLit(got, level.Lights, t.P1, t.P2, t.P3, t.Normal,
                                     level.TexelSize, c.Settings, where);
                EXPECT_TRUE(SameImage(want, got)) << c.Name << ", seed " << seed << " triangle " << i;
            }
        }
    }
}

// The texels of a lit image that drawing reads (within the margin of the
// triangle); the others repeat the nearest of them.
std::vector<uint8_t> ShownTexels(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3,
                                 float texelSize) {
    std::vector<uint8_t> shown;
    lightmap::ShownTexels(p1, p2, p3, lightmap::PlanLayout(p1, p2, p3, texelSize), texelSize,
                          shown);
    return shown;
}

// Equal on the shown texels.
::testing::AssertionResult SameWhereShown(const LightmapImage& want, const LightmapImage& got,
                                          const std::vector<uint8_t>& shown) {
    if (want.Width != got.Width || want.Height != got.Height || shown.size() != std::size_t(want.Width) * want.Height)
        return ::testing::AssertionFailure() << "sizes differ";
    const std::size_t W = want.Width;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] && want.Texels[i * 3] != got.Texels[i * 3])
            return ::testing::AssertionFailure() << "shown texel (" << i % W << ", " << i / W
                                                 << ") is " << int(got.Texels[i * 3]) << ", want "
                                                 << int(want.Texels[i * 3]);
    }
    return ::testing::AssertionSuccess();
}

// Settings that ask for nothing beyond the plain bake give its images, with
// or without a scene; so do shadows where nothing stands between a surface
// and its lights, on every texel that drawing reads: a floor of many
// coplanar triangles, lit from above (no acne, no seams), point lights and
// small spheres alike.
TEST(LitBake, PlainWhereNothingChanges) {
    std::vector<Vec3f> grid;
    std::vector<test::Tri> faces;
    for (int y = 0; y <= 4; ++y)
        for (int x = 0; x <= 4; ++x) grid.push_back({float(x * 24 - 48), float(y * 20 - 40), 0.5f});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int a = y * 5 + x;
            faces.push_back({a, a + 1, a + 6});
            faces.push_back({a, a + 6, a + 5});
        }
    const Mesh floor = MakeMesh(grid, faces);
    const RayScene scene({floor});
    const LightList lights = MakeLights({{{10, 5, 30}, 250, 2}, {{-40, 30, 12}, 200, 1}});
    const struct {
        const char* Name;
        LightingSettings Settings;
        bool EveryTexel;  // else the shown ones
    } plainCases[] = {
        {"ExplicitDefaults", {false, 1, 0, false}, true},
        {"RadiusWithoutShadows", {false, 1, 7, false}, true},
        {"ShadowsWithNothingInTheWay", {true, 1, 0, false}, false},
        {"SoftShadowsWithNothingInTheWay", {true, 1, 3, false}, false},
    };
    for (const auto& c : plainCases) {
        for (int32_t t = 0; t < floor.TriangleCount; ++t) {
            const TriangleIndices& f = floor.Faces[t];
            const Vec3f &p1 = floor.Vertices[f[0]], &p2 = floor.Vertices[f[1]],
                        &p3 = floor.Vertices[f[2]];
            const LightmapImage want = BakeLightmapImage(lights, p1, p2, p3, floor.FaceNormals[t], 4);
            LightmapImage got;
            BakeLightmapImageLit(got, lights, p1, p2, p3, floor.FaceNormals[t], 4, c.Settings,
                                 {&scene, 0, t});
            if (c.EveryTexel)
                EXPECT_TRUE(SameImage(want, got)) << c.Name << ", triangle " << t;
            else
                EXPECT_TRUE(SameWhereShown(want, got, ShownTexels(p1, p2, p3, 4)))
                    << c.Name << ", triangle " << t;
        }
    }
}

// The texels that drawing does not read repeat the nearest shown texel of
// their row, or the nearest row with shown texels.
TEST(LitBake, UnshownTexelsRepeatTheEdge) {
    LightmapImage image;
    image.Width = 4;
    image.Height = 4;
    const uint8_t values[16] = {0, 0, 0, 0,  //
                                0, 90, 0, 70,  //
                                0, 0, 0, 0,  //
                                50, 60, 0, 0};
    const std::vector<uint8_t> shown = {0, 0, 0, 0,  //
                                        0, 1, 0, 1,  //
                                        0, 0, 0, 0,  //
                                        1, 1, 0, 0};
    for (uint8_t v : values) image.Texels.insert(image.Texels.end(), {v, v, v});
    lightmap::FillUnshownTexels(image, shown);
    const uint8_t want[16] = {90, 90, 90, 70,  // as row 1, the nearest above or below (the earlier)
                              90, 90, 90, 70,  // left of the run: its first; a gap: the left end on a tie
                              90, 90, 90, 70,  //
                              50, 60, 60, 60};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(image.Texels[i * 3], want[i]) << "texel " << i;
        EXPECT_EQ(image.Texels[i * 3 + 2], want[i]) << "texel " << i;
    }
}

TEST(LitBake, RaysWithoutASceneAreRefused) {
    LightmapImage image;
    EXPECT_THROW(BakeLightmapImageLit(image, RoomLights(), {0, 0, 0}, {8, 0, 0}, {0, 8, 0},
                                      {0, 0, 1}, 4, {true, 1, 0, false}, {}),
                 std::invalid_argument);
}

struct BadSetting {
    const char* Name;
    LightingSettings Settings;
    const char* Message;  // empty: accepted
};

TEST(LitBake, SettingsOutOfRangeAreRefused) {
    const BadSetting cases[] = {
        {"Defaults", {}, ""},
        {"SixteenSamples", {true, 16, 0, true}, ""},
        {"ZeroSamples", {false, 0, 0, false}, "Invalid lightmap setting: SET_SMPL 0 (1 to 16 samples a side)"},
        {"NegativeSamples", {false, -3, 0, false}, "Invalid lightmap setting: SET_SMPL -3 (1 to 16 samples a side)"},
        {"SeventeenSamples", {false, 17, 0, false}, "Invalid lightmap setting: SET_SMPL 17 (1 to 16 samples a side)"},
        {"NegativeRadius", {true, 1, -1, false}, "Invalid lightmap setting: SET_LRAD -1 (a light radius of 0 or more world units)"},
        {"NaNRadius", {false, 1, kNaN, false}, "Invalid lightmap setting: SET_LRAD nan (a light radius of 0 or more world units)"},
        {"InfiniteRadius", {true, 1, kInf, false}, "Invalid lightmap setting: SET_LRAD inf (a light radius of 0 or more world units)"},
    };
    for (const BadSetting& c : cases) {
        std::string message;
        try {
            CheckLightingSettings(c.Settings);
        } catch (const VxError& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.Message) << c.Name;
    }
}

// The work of a lit bake counts every light look and every ray (a ray as
// kRayWork looks), with the lights that can reach each triangle; a level
// within the limit for the plain bake is refused when the lit one would
// exceed it, naming the settings.
TEST(LitBake, WorkCountsSamplesAndRays) {
    const double r = kRayWork;
    EXPECT_EQ(LightmapWorkPerTexel({}, 19), 19);
    EXPECT_EQ(LightmapWorkPerTexel({false, 1, 9, false}, 19), 19);           // radius alone: plain
    EXPECT_EQ(LightmapWorkPerTexel({true, 1, 0, false}, 19), 19 * (1 + r));  // one ray a light
    EXPECT_EQ(LightmapWorkPerTexel({true, 1, 2, false}, 19), 19 * (1 + 16 * r));
    EXPECT_EQ(LightmapWorkPerTexel({true, 2, 2, true}, 19), 4 * (19 * (1 + 4 * r) + 4 * r));
    EXPECT_EQ(LightmapWorkPerTexel({false, 3, 0, true}, 2), 9 * (2 + 2 * r));  // 8 groups of 2

    // One 16 x 16 map; of the room's four lights three face it within reach.
    Level level = test::LevelOf({MakeMesh({{0, 0, 0}, {64, 0, 0}, {32, 24, 0}}, {{0, 1, 2}})});
    const LightList lights = RoomLights();
    const double plainWork = 16 * 16 * 4;
    EXPECT_NO_THROW(CheckLightmapLimits(level, lights, 8, 0, kMaxLevelLightmapBytes, plainWork));
    EXPECT_NO_THROW(CheckLightmapLimits(level, lights, 8, 0, kMaxLevelLightmapBytes,
                                        16 * 16 * 3 * (1 + r), {true, 1, 0, false}));
    try {
        CheckLightmapLimits(level, lights, 8, 0, kMaxLevelLightmapBytes, plainWork,
                            {true, 1, 0, false});
        ADD_FAILURE() << "shadows took the work past the limit";
    } catch (const VxError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Lightmaps too slow to bake: 256 texels lit with ENB_SHDW 1, SET_SMPL 1, "
                  "SET_LRAD 0, ENB_AOCC 0 take 49920 units of work, more than 1024 "
                  "(SET_KSJL 8 world units a texel)");
    }
    EXPECT_THROW(CheckLightmapLimits(level, lights, 8, 0, kMaxLevelLightmapBytes, 1e12,
                                     {false, 0, 0, false}),
                 VxError);
}

}  // namespace

}  // namespace vx
