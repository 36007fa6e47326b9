// The bundled data in data/, read through the program's own readers. The level
// must be made of closed convex solids whose triangles face outward (the
// hidden-triangle removal and the inside test depend on it), the body must
// find ground at the places the walk tests use, every light must hang in open
// space and light its room without burning it out, and the settings must bind
// every action without clashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "config/PlayerSettings.h"
#include "config/KeyBindings.h"
#include "config/VideoSettings.h"
#include "geometry/Geometry.h"
#include "image/Bmp24.h"
#include "lighting/Lightmap.h"
#include "lighting/Lights.h"
#include "reference/Reference.h"
#include "scene/Mesh.h"
#include "scene/Level.h"
#include "tests/support/DataPath.h"

namespace vx {

namespace {

using Key = std::tuple<float, float, float>;
Key At(const Vec3f& v) { return {v.X, v.Y, v.Z}; }

Vec3f Centroid(const Mesh& m) {
    double x = 0, y = 0, z = 0;
    for (const Vec3f& v : m.Vertices) x += v.X, y += v.Y, z += v.Z;
    const double n = double(m.VertexCount);
    return {float(x / n), float(y / n), float(z / n)};
}

// Empty when every edge (corners compared by position) is used once in each
// direction, i.e. the surface is closed and consistently wound.
std::string ClosedFault(const Mesh& m) {
    std::map<std::pair<Key, Key>, int> edges;
    for (int t = 0; t < m.TriangleCount; ++t)
        for (int k = 0; k < 3; ++k)
            ++edges[{At(m.Vertices[m.Faces[t][k]]), At(m.Vertices[m.Faces[t][(k + 1) % 3]])}];
    for (const auto& [e, count] : edges) {
        const auto back = edges.find({e.second, e.first});
        if (count != 1 || back == edges.end() || back->second != 1)
            return "edge from (" + std::to_string(std::get<0>(e.first)) + ", " +
                   std::to_string(std::get<1>(e.first)) + ", " +
                   std::to_string(std::get<2>(e.first)) + ") is not shared by two triangles";
    }
    return {};
}

// Empty when every face normal points away from the vertex centroid and no
// vertex lies in front of any face plane (a convex solid, normals outward).
std::string OutwardConvexFault(const Mesh& m) {
    const Vec3f c = Centroid(m);
    for (int t = 0; t < m.TriangleCount; ++t) {
        const Vec3f& a = m.Vertices[m.Faces[t][0]];
        const Vec3f& b = m.Vertices[m.Faces[t][1]];
        const Vec3f& d = m.Vertices[m.Faces[t][2]];
        const Vec3f mid{(a.X + b.X + d.X) / 3, (a.Y + b.Y + d.Y) / 3, (a.Z + b.Z + d.Z) / 3};
        if (PlaneSide(c, m.FaceNormals[t], mid) <= 0)
            return "triangle " + std::to_string(t) + " faces the centroid";
        for (const Vec3f& v : m.Vertices)
            if (PlaneSide(d, m.FaceNormals[t], v) > 1e-3f)
                return "a vertex lies in front of triangle " + std::to_string(t);
    }
    return {};
}

// The level as loaded, and as it stands after hidden-triangle removal.
class LevelData : public testing::Test {
protected:
    static void SetUpTestSuite() {
        loaded_ = new Level;
        loaded_->LoadFromFile(test::DataPath("gms files/VXktm1.gms"),
                              [](const std::string& path) { invalidTextures_.push_back(path); });
        kept_ = new Level;
        kept_->DecodeTextures = false;
        kept_->LoadFromFile(test::DataPath("gms files/VXktm1.gms"), nullptr);
        kept_->RemoveHiddenTriangles();
        lights_ = new LightList;
        lights_->LoadFromFile(test::DataPath("ligths.txt"));
    }
    static void TearDownTestSuite() {
        delete loaded_;
        delete kept_;
        delete lights_;
    }

    static int TriangleSum(const Level& s) {
        int n = 0;
        for (const Mesh& m : s.Meshes) n += m.TriangleCount;
        return n;
    }

    // Heights at which a vertical probe through (x, y) from z0 to z1 crosses
    // a kept triangle, one entry per mesh hit. As in the collision pass, only
    // meshes whose box the probe's box meets are asked: the segment test also
    // accepts crossings on the lines through triangle edges, beyond the mesh.
    static std::vector<float> Crossings(float x, float y, float z0, float z1) {
        std::vector<float> hits;
        for (const Mesh& m : kept_->Meshes) {
            if (!BoxesOverlap(x, y, z0, x, y, z1, m.MaxX, m.MaxY, m.MaxZ, m.MinX, m.MinY, m.MinZ))
                continue;
            bool hit = false;
            Vec3f p;
            m.IntersectSegment(hit, p, x, y, z0, x, y, z1);
            if (hit) hits.push_back(p.Z);
        }
        return hits;
    }

    static Level* loaded_;
    static Level* kept_;
    static LightList* lights_;
    static std::vector<std::string> invalidTextures_;
};

Level* LevelData::loaded_ = nullptr;
Level* LevelData::kept_ = nullptr;
LightList* LevelData::lights_ = nullptr;
std::vector<std::string> LevelData::invalidTextures_;

TEST_F(LevelData, LoadsWithItsTexturesAsTexturedTriangleMeshes) {
    ASSERT_GE(loaded_->MeshCount, 20);
    ASSERT_GE(loaded_->TextureCount, 1);
    EXPECT_EQ(invalidTextures_, std::vector<std::string>{});
    ASSERT_EQ(loaded_->TextureImages.size(), loaded_->TextureCount);
    for (std::size_t i = 0; i < loaded_->TextureImages.size(); ++i) {
        const std::string& path = loaded_->TextureNames[i];
        const vx::Bmp24& bmp = loaded_->TextureImages[i];
        ASSERT_TRUE(bmp.Valid) << path;
        // Power-of-two sides: every OpenGL 1.1 implementation takes them.
        EXPECT_EQ(bmp.Width & (bmp.Width - 1), 0) << path;
        EXPECT_EQ(bmp.Height & (bmp.Height - 1), 0) << path;
        EXPECT_GE(bmp.Width, 64) << path;
    }
    for (std::size_t i = 0; i < loaded_->Meshes.size(); ++i) {
        const Mesh& m = loaded_->Meshes[i];
        SCOPED_TRACE("mesh " + std::to_string(i));
        EXPECT_GE(loaded_->MeshTextureIndexes[i], 0);
        EXPECT_LT(loaded_->MeshTextureIndexes[i], int(loaded_->TextureCount));
        EXPECT_TRUE(m.Textured);
        EXPECT_FALSE(m.PerVertexNormals);
        EXPECT_EQ(m.PrimitiveMode, 4u);  // GL_TRIANGLES
        EXPECT_GT(m.TriangleCount, 0);
    }
}

TEST_F(LevelData, EveryMeshIsAClosedConvexSolidFacingOutward) {
    for (std::size_t i = 0; i < loaded_->Meshes.size(); ++i) {
        EXPECT_EQ(ClosedFault(loaded_->Meshes[i]), "") << "mesh " << i;
        EXPECT_EQ(OutwardConvexFault(loaded_->Meshes[i]), "") << "mesh " << i;
    }
}

TEST_F(LevelData, HiddenTriangleRemovalDropsTheTrianglesInsideOtherMeshes) {
    const int loaded = TriangleSum(*loaded_), kept = TriangleSum(*kept_);
    EXPECT_LT(kept, loaded * 9 / 10);  // walls on floors, sunk boxes, pillars in ceilings
    EXPECT_GT(kept, loaded / 3);
}

// Places the walk tests stand on: a probe from 8 above to 8 below the ground
// height crosses only the ground, and the next 40 units above are free.
struct Ground {
    const char* where;
    float x, y, z;
};
const Ground kGround[] = {
    {"start, room A", 256, 96, 0},
    {"jump box, room A", 96, 192, 32},
    {"crate, room A", 408, 408, 48},
    {"ramp corridor, middle of the ramp", 256, 640, 32},
    {"room B", 256, 1024, 64},
    {"dais, room B", 200, 1240, 80},
    {"top step", 556, 1024, 64},
    {"second step", 612, 1024, 48},
    {"third step", 668, 1024, 32},
    {"bottom step", 724, 1024, 16},
    {"room C", 1000, 1000, 0},
    {"ramp in room C, middle", 1176, 992, 24},
    {"platform, room C", 1184, 1184, 48},
    {"south corridor", 1024, 640, 0},
    {"room D", 1024, 128, 0},
    {"plinth, room D", 1000, 280, 16},
    {"west corridor", 640, 256, 0},
};

TEST_F(LevelData, GroundIsWhereTheLayoutSaysWithRoomAbove) {
    for (const Ground& g : kGround) {
        SCOPED_TRACE(g.where);
        const std::vector<float> hits = Crossings(g.x, g.y, g.z + 8, g.z - 8);
        ASSERT_FALSE(hits.empty());
        for (float z : hits) EXPECT_NEAR(z, g.z, 1e-3);
        EXPECT_TRUE(Crossings(g.x, g.y, g.z + 0.5f, g.z + 40).empty());
    }
}

TEST_F(LevelData, LightsHangInOpenSpace) {
    ASSERT_GE(lights_->Count, 4);
    for (std::size_t i = 0; i < lights_->Count; ++i) {
        SCOPED_TRACE("light " + std::to_string(i));
        EXPECT_GT(lights_->Params[i].Intensity, 0);
        EXPECT_GT(lights_->Params[i].Falloff, 0);
        for (const Mesh& m : loaded_->Meshes)
            EXPECT_FALSE(m.ContainsPoint(lights_->Positions[i]));
        // Something of the level above and below it: it is inside the level.
        const Vec3f& p = lights_->Positions[i];
        EXPECT_FALSE(Crossings(p.X, p.Y, p.Z, p.Z + 200).empty());
        EXPECT_FALSE(Crossings(p.X, p.Y, p.Z, p.Z - 300).empty());
    }
}

// Each room's floor, baked with the real baker: lit pools and shade, neither
// flat at the ambient 60 nor burnt out at 255.
struct RoomFloor {
    const char* name;
    float x0, x1, y0, y1, z;
};
const RoomFloor kRooms[] = {
    {"A", 0, 512, 0, 512, 0},
    {"B", 0, 512, 768, 1280, 64},
    {"C", 768, 1280, 768, 1280, 0},
    {"D", 768, 1280, 0, 512, 0},
};

TEST_F(LevelData, EveryRoomFloorHasLightAndShade) {
    for (const RoomFloor& r : kRooms) {
        SCOPED_TRACE(std::string("room ") + r.name);
        std::vector<int> values;
        for (const Mesh& m : kept_->Meshes)
            for (int t = 0; t < m.TriangleCount; ++t) {
                const Vec3f& a = m.Vertices[m.Faces[t][0]];
                const Vec3f& b = m.Vertices[m.Faces[t][1]];
                const Vec3f& c = m.Vertices[m.Faces[t][2]];
                auto in = [&](const Vec3f& v) {
                    return v.Z == r.z && v.X >= r.x0 && v.X <= r.x1 && v.Y >= r.y0 && v.Y <= r.y1;
                };
                if (m.FaceNormals[t].Z < 0.99f || !in(a) || !in(b) || !in(c)) continue;
                const vx::LightmapImage img =
                    vx::BakeLightmapImage(*lights_, a, b, c, m.FaceNormals[t], 8);
                for (std::size_t k = 0; k < img.Texels.size(); k += 3) values.push_back(img.Texels[k]);
            }
        ASSERT_GT(values.size(), 1000u);
        std::sort(values.begin(), values.end());
        const auto share = [&](int v) {
            return double(std::count(values.begin(), values.end(), v)) / double(values.size());
        };
        EXPECT_GE(values.back(), 140);                 // lit pools
        EXPECT_LE(values[values.size() / 10], 110);    // and shade
        EXPECT_LT(share(60), 0.3);                     // not flat at the ambient level
        EXPECT_LT(share(255), 0.05);                   // not burnt out
    }
}

TEST(BodyData, IsAClosedBallOfRadiusTenWithOutwardNormals) {
    Mesh body;
    body.LoadFromFile(test::DataPath("meshes/boll.gms"));
    ASSERT_GE(body.VertexCount, 200);
    ASSERT_LE(body.VertexCount, 1000);
    EXPECT_FALSE(body.Textured);
    EXPECT_EQ(ClosedFault(body), "");
    EXPECT_EQ(OutwardConvexFault(body), "");
    for (int v = 0; v < body.VertexCount; ++v) {
        const Vec3f& p = body.Vertices[v];
        const Vec3f& n = body.VertexNormals[v];
        EXPECT_NEAR(std::sqrt(p.X * p.X + p.Y * p.Y + p.Z * p.Z), 10, 1e-3) << "vertex " << v;
        // The probes run against the vertex normals, into the body.
        EXPECT_GT(n.X * p.X + n.Y * p.Y + n.Z * p.Z, 9) << "vertex " << v;
    }
    // The jump test looks at the lowest vertex: one, straight below the centre.
    const Vec3f& low = body.Vertices[body.MinZIndex];
    EXPECT_FLOAT_EQ(low.Z, -10);
    EXPECT_LT(body.VertexNormals[body.MinZIndex].Z, -0.99f);
    for (int v = 0; v < body.VertexCount; ++v) {
        if (v == body.MinZIndex) continue;
        EXPECT_GT(body.Vertices[v].Z, low.Z + 0.1f) << "vertex " << v;
    }
}

TEST(SettingsData, BindsEveryActionWithoutClashes) {
    KeyBindings keys{};
    LoadKeyBindings(test::DataPath("VXcfg.txt"), keys);
    EXPECT_EQ(keys[kKeyStepForward], 'W');
    EXPECT_EQ(keys[kKeyJump], 32);
    EXPECT_EQ(keys[kKeyClose], 27);
    const std::set<std::size_t> held = {kKeyStepForward, kKeyStepBack,    kKeyStepLeft,
                                        kKeyStepRight,   kKeyJump,        kKeyNoCollision,
                                        kKeyStayInAir,   kKeyStopVelocity, kKeyNoFriction};
    std::set<uint8_t> seen;
    for (std::size_t a = 0; a < kKeyActionCount; ++a) {
        SCOPED_TRACE(std::string(KeyKeywords[a]));
        EXPECT_NE(keys[a], 0);
        EXPECT_TRUE(seen.insert(keys[a]).second) << "bound twice";
        // The key 0 toggles the lightmaps whatever the bindings say.
        EXPECT_NE(keys[a], '0');
        if (!held.count(a)) {
            // A typed binding is compared with the typed character upper-cased.
            EXPECT_FALSE(keys[a] >= 'a' && keys[a] <= 'z');
        }
    }

    VideoSettings video;
    LoadVideoSettings(test::DataPath("VXcfg.txt"), video);
    EXPECT_TRUE(video.LightmapsEnabled);
    EXPECT_TRUE(video.TexturesEnabled);
    EXPECT_EQ(video.LightmapTexelSize, 8.0f);
    for (int32_t filter : {video.LightmapMagFilter, video.TextureMagFilter})
        EXPECT_TRUE(filter == 9728 || filter == 9729) << filter;
    for (int32_t filter : {video.LightmapMinFilter, video.TextureMinFilter})
        EXPECT_TRUE(filter == 9728 || filter == 9729 || (filter >= 9984 && filter <= 9987))
            << filter;
}

TEST(SettingsData, BindsRespawnToRWithoutClashes) {
    KeyBindings keys{};
    LoadKeyBindings(test::DataPath("VXcfg.txt"), keys);
    MoreKeyBindings more{};
    LoadMoreKeyBindings(test::DataPath("VXcfg.txt"), more);
    EXPECT_EQ(more[kKeyRespawn], 'R');
    for (std::size_t a = 0; a < kKeyActionCount; ++a) EXPECT_NE(keys[a], more[kKeyRespawn]) << KeyKeywords[a];
}

// The first view looks north over room A (heading 0, a little below level:
// pitch -90 is level); the ball steps up the stair corridor's steps of 16
// (resting about 0.4 deep in the floor below) but not onto the jump box (32).
TEST(SettingsData, StartViewLooksAheadAndStepsFitTheStairs) {
    PlayerSettings p;
    ReadPlayerSettings(test::DataPath("VXcfg.txt"), p);
    EXPECT_EQ(p.StartHeading, 0.0f);
    EXPECT_GE(p.StartPitch, -100.0f);
    EXPECT_LE(p.StartPitch, -70.0f);
    EXPECT_GE(p.StepHeight, 16.5f);
    EXPECT_LT(p.StepHeight, 32.0f);
}

TEST_F(LevelData, PlayerSettingsStartTheBodyAboveRoomAFloor) {
    PlayerSettings p;
    ReadPlayerSettings(test::DataPath("VXcfg.txt"), p);
    EXPECT_GT(p.Gravity.Z, 0);  // pulls down
    EXPECT_GT(p.JumpImpulse.Z, 0);
    EXPECT_GT(p.ProbeDepth, 0);
    // A probe runs from a vertex of the radius-10 ball towards its centre: one
    // reaching past the centre would let a face behind the centre pull the body in.
    EXPECT_LT(p.ProbeDepth, 10);
    EXPECT_GT(p.PushOut, 0);
    EXPECT_GT(p.Friction, 0);
    EXPECT_LT(p.Friction, 1);
    EXPECT_GT(p.GroundSpeed, p.AirSpeed);
    EXPECT_GT(p.AirSpeed, 0);
    // The body (radius 10) starts clear of the floor and falls onto it.
    const std::vector<float> below = Crossings(p.Position.X, p.Position.Y, p.Position.Z, -100);
    ASSERT_FALSE(below.empty());
    EXPECT_GT(p.Position.Z - *std::max_element(below.begin(), below.end()), 10);
    EXPECT_TRUE(Crossings(p.Position.X, p.Position.Y, p.Position.Z, p.Position.Z + 100).empty());
}

TEST(FontData, HoldsThePrintableCharactersOnABlackKey) {
    const vx::Bmp24 font = vx::LoadBMP24(test::DataPath("font.bmp"));
    ASSERT_TRUE(font.Valid);
    ASSERT_EQ(font.Width % 16, 0);
    ASSERT_EQ(font.Height % 16, 0);
    const int cw = font.Width / 16, ch = font.Height / 16;
    const std::size_t stride = (std::size_t(font.Width) * 3 + 3) / 4 * 4;
    // Data rows run from the picture's bottom; cells count rows from its top.
    auto pixel = [&](int x, int yTop) {
        return &font.Data[std::size_t(font.Height - 1 - yTop) * stride + std::size_t(x) * 3];
    };
    for (int code = 0; code < 256; ++code) {
        const int cell = (code - 1) & 255;
        int lit = 0;
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x) {
                const uint8_t* p = pixel((cell % 16) * cw + x, (cell / 16) * ch + y);
                if (p[0] + p[1] + p[2] == 0) continue;
                ++lit;
                // Opaque pixels are light: a near-black one would draw a dark speck.
                EXPECT_GE(p[0] + p[1] + p[2], 3 * 64) << "code " << code;
            }
        if (code > 32 && code < 127) {
            EXPECT_GT(lit, 0) << "code " << code;
        } else {
            EXPECT_EQ(lit, 0) << "code " << code;
        }
    }
}

}  // namespace

}  // namespace vx
