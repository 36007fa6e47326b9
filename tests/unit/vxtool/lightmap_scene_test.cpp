// vxtool lightmap --scene: a kept triangle's lightmap lit inside its level
// (shadows, soft shadows, ambient occlusion), checked texel by texel against
// the plain bake of the same triangle alone (the corners form).
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <utility>

#include "VxtoolRun.h"

namespace vx {

namespace test {
namespace {

struct MeshShape {
    std::vector<Vec3f> Vertices;
    std::vector<Tri> Triangles;
};
using SceneShape = std::vector<MeshShape>;

MeshShape Quad(Vec3f a, Vec3f b, Vec3f c, Vec3f d) { return {{a, b, c, d}, {{0, 1, 2}, {0, 2, 3}}}; }
MeshShape Box(Vec3f lo, Vec3f hi) { return {BoxCorners(lo, hi), BoxTriangles()}; }

// A floor triangle facing up, legs of 256 along X and Y.
const MeshShape kFloor{{{0, 0, 0}, {256, 0, 0}, {0, 256, 0}}, {{0, 1, 2}}};
// A floor triangle facing up whose longest edge (the lightmap's base, so a
// row of texel points lies exactly on it) runs along x = 0, the foot of kWall.
const MeshShape kCornerFloor{{{0, 0, 0}, {64, 64, 0}, {0, 128, 0}}, {{0, 1, 2}}};
const MeshShape kWall = Quad({0, -64, 0}, {0, 192, 0}, {0, 192, 128}, {0, -64, 128});

// A baked lightmap with the world corners of its triangle.
struct Map {
    int Width = 0, Height = 0;
    double U[3] = {}, V[3] = {};  // corners' texture coordinates, in texels
    Vec3f P[3];
    std::vector<std::vector<int>> Texels;

    int At(std::pair<int, int> t) const { return Texels[t.second][t.first]; }

    // Barycentric weights of world point p (in the triangle's plane).
    std::array<double, 3> Weights(Vec3f p) const {
        const double e1[3] = {P[1].X - P[0].X, P[1].Y - P[0].Y, P[1].Z - P[0].Z};
        const double e2[3] = {P[2].X - P[0].X, P[2].Y - P[0].Y, P[2].Z - P[0].Z};
        const double w[3] = {p.X - P[0].X, p.Y - P[0].Y, p.Z - P[0].Z};
        auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
        const double d11 = dot(e1, e1), d12 = dot(e1, e2), d22 = dot(e2, e2);
        const double w1 = dot(w, e1), w2 = dot(w, e2), den = d11 * d22 - d12 * d12;
        const double b1 = (d22 * w1 - d12 * w2) / den, b2 = (d11 * w2 - d12 * w1) / den;
        return {1 - b1 - b2, b1, b2};
    }
    // The texel (column, row) computed at world point p.
    std::pair<int, int> TexelOf(Vec3f p) const {
        const auto b = Weights(p);
        return {int(std::lround(b[0] * U[0] + b[1] * U[1] + b[2] * U[2])),
                int(std::lround(b[0] * V[0] + b[1] * V[1] + b[2] * V[2]))};
    }
    // The world point texel (col, row) is computed at.
    Vec3f PointOf(int col, int row) const {
        const double d = (U[1] - U[0]) * (V[2] - V[0]) - (U[2] - U[0]) * (V[1] - V[0]);
        const double b1 = ((col - U[0]) * (V[2] - V[0]) - (U[2] - U[0]) * (row - V[0])) / d;
        const double b2 = ((U[1] - U[0]) * (row - V[0]) - (col - U[0]) * (V[1] - V[0])) / d;
        const double b0 = 1 - b1 - b2;
        return {float(b0 * P[0].X + b1 * P[1].X + b2 * P[2].X),
                float(b0 * P[0].Y + b1 * P[1].Y + b2 * P[2].Y),
                float(b0 * P[0].Z + b1 * P[1].Z + b2 * P[2].Z)};
    }
    // Distance from the triangle of point p in its plane.
    double Distance(Vec3f p) const {
        const auto b = Weights(p);
        if (b[0] >= 0 && b[1] >= 0 && b[2] >= 0) return 0;
        double best = 1e30;
        for (int k = 0; k < 3; ++k) {
            const Vec3f& a = P[k];
            const Vec3f& c = P[(k + 1) % 3];
            const double e[3] = {c.X - a.X, c.Y - a.Y, c.Z - a.Z};
            const double w[3] = {p.X - a.X, p.Y - a.Y, p.Z - a.Z};
            const double t = std::clamp((w[0] * e[0] + w[1] * e[1] + w[2] * e[2]) /
                                            (e[0] * e[0] + e[1] * e[1] + e[2] * e[2]),
                                        0.0, 1.0);
            best = std::min(best, std::hypot(w[0] - t * e[0], w[1] - t * e[1], w[2] - t * e[2]));
        }
        return best;
    }
};

std::string Num(float v) {
    std::ostringstream s;
    s.precision(9);
    s << v;
    return s.str();
}

// Configuration text: hidden-triangle removal off (the kept triangles are
// the blocks' triangles) and the given lighting lines.
std::string Config(const std::string& lighting) { return "/SET_HTRM 0\n" + lighting; }

class LightmapScene : public VxtoolTest {
protected:
    // Writes the level and its lights (as "ligths.txt" in the working folder,
    // where the command reads them by default) and bakes triangle tri of mesh
    // mesh lit as config says. Width 0 when the command failed.
    Map Bake(const SceneShape& scene, int mesh, int tri, const std::string& lights,
             const std::string& config, float texelSize = 8) {
        std::string text = "0\n";
        for (const MeshShape& m : scene) text += "0\n" + BlockText(m.Vertices, m.Triangles);
        Write("ligths.txt", lights);
        Map map;
        for (int k = 0; k < 3; ++k)
            map.P[k] = scene[mesh].Vertices[scene[mesh].Triangles[tri][k]];
        return Parse(Run({"lightmap", "--scene", Write("scene.gms", text), "--mesh", std::to_string(mesh),
                          "--triangle", std::to_string(tri), "--config", Write("VXcfg.txt", config),
                          "--texel-size", Num(texelSize)}),
                     map);
    }
    // The plain bake of the same triangle alone, with the same lights.
    Map Plain(const Map& lit, float texelSize = 8) {
        std::vector<std::string> args{"lightmap", "--lights", Path("ligths.txt"), "--texel-size", Num(texelSize)};
        for (const Vec3f& p : lit.P)
            for (float c : {p.X, p.Y, p.Z}) args.push_back(Num(c));
        Map map;
        std::copy(std::begin(lit.P), std::end(lit.P), map.P);
        return Parse(Run(args), map);
    }

private:
    static Map Parse(const ToolResult& r, Map map) {
        EXPECT_EQ(r.Status, 0) << r.Err;
        if (r.Status != 0) return map;
        const Json j = Json::parse(r.Out);
        map.Width = j["Width"];
        map.Height = j["Height"];
        for (int k = 0; k < 3; ++k) {
            map.U[k] = double(F(j["Coords"][k][0])) * map.Width;
            map.V[k] = double(F(j["Coords"][k][1])) * map.Height;
        }
        map.Texels = j["Texels"].get<std::vector<std::vector<int>>>();
        EXPECT_EQ(map.Texels.size(), std::size_t(map.Height));
        for (const auto& row : map.Texels) EXPECT_EQ(row.size(), std::size_t(map.Width));
        return map;
    }
};

// Hard shadows of one point light (ENB_SHDW 1) on triangle Triangle of mesh
// Mesh: every texel whose world point is Dark is 60, the ambient alone (and
// brighter in the plain bake, unless PlainDarkToo); every texel within 2.5
// texels of the triangle whose point is Lit equals the plain bake exactly.
struct ShadowCase {
    const char* Name;
    SceneShape Scene;
    int Mesh, Triangle;
    const char* Lights;
    std::function<bool(const Vec3f&)> Dark;  // null: none
    bool PlainDarkToo;
    std::function<bool(const Vec3f&)> Lit;   // null: none
};
void PrintTo(const ShadowCase& c, std::ostream* os) { *os << c.Name; }

class LightmapSceneShadows : public LightmapScene, public ::testing::WithParamInterface<ShadowCase> {};

TEST_P(LightmapSceneShadows, DarkWhereBlockedPlainElsewhere) {
    const ShadowCase& c = GetParam();
    const Map lit = Bake(c.Scene, c.Mesh, c.Triangle, c.Lights, Config("/ENB_SHDW 1\n"));
    ASSERT_GT(lit.Width, 0);
    const Map plain = Plain(lit);
    ASSERT_EQ(plain.Width, lit.Width);
    ASSERT_EQ(plain.Height, lit.Height);
    int dark = 0, same = 0;
    for (int row = 0; row < lit.Height; ++row) {
        for (int col = 0; col < lit.Width; ++col) {
            const Vec3f p = lit.PointOf(col, row);
            const bool near = lit.Distance(p) <= 2.5 * 8;  // the default texel size
            const std::pair<int, int> t{col, row};
            const std::string where = "texel " + std::to_string(col) + "," + std::to_string(row) +
                                      " at " + Num(p.X) + " " + Num(p.Y) + " " + Num(p.Z);
            if (c.Dark && c.Dark(p)) {
                ++dark;
                EXPECT_EQ(lit.At(t), 60) << where;
                if (c.PlainDarkToo) {
                    EXPECT_EQ(plain.At(t), 60) << where;
                } else if (near) {
                    EXPECT_GT(plain.At(t), 60) << where;
                }
            }
            if (c.Lit && near && c.Lit(p)) {
                ++same;
                EXPECT_EQ(lit.At(t), plain.At(t)) << where;
            }
        }
    }
    EXPECT_TRUE(!c.Dark || dark >= 10) << dark << " dark texels checked";
    EXPECT_TRUE(!c.Lit || same >= 10) << same << " lit texels checked";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LightmapSceneShadows,
    ::testing::Values(
        // A box floating over the floor, the light straight above its middle:
        // its shadow reaches about 31 units from the middle.
        ShadowCase{"BoxOverFloor", {kFloor, Box({48, 48, 32}, {80, 80, 48})}, 0, 0,
                   "1\n64 64 100 255 0.5\n",
                   [](const Vec3f& p) { return std::abs(p.X - 64) < 12 && std::abs(p.Y - 64) < 12; },
                   false,
                   [](const Vec3f& p) { return std::max(std::abs(p.X - 64), std::abs(p.Y - 64)) > 40; }},
        // A wall 64 high standing across the floor at x = 96, the light on
        // its low side at height 40: the whole far side is in its shadow.
        ShadowCase{"WallBetweenLightAndFloor",
                   {Quad({96, -32, 0}, {96, 288, 0}, {96, 288, 64}, {96, -32, 64}), kFloor}, 1, 0,
                   "1\n40 60 40 255 0.5\n",
                   [](const Vec3f& p) { return p.X > 100 && p.X < 160 && p.Y > 20 && p.Y < 100; },
                   false, [](const Vec3f& p) { return p.X < 90; }},
        // The light below the floor (second triangle of a quad) lights nothing.
        ShadowCase{"LightBelowFloor",
                   {Quad({0, 0, 0}, {256, 0, 0}, {256, 256, 0}, {0, 256, 0}),
                    Box({48, 48, 32}, {80, 80, 48})},
                   0, 1, "1\n64 64 -20 255 0.5\n", [](const Vec3f&) { return true; }, true, nullptr},
        // The floor's longest edge on the foot of a wall, the light low on
        // the wall's other side: nothing leaks under the wall, not even to
        // the samples on the edge or the margin texels beyond it.
        ShadowCase{"EdgeOnWallFootLightBehindWall", {kCornerFloor, kWall}, 0, 0,
                   "1\n-24 64 16 255 0.5\n", [](const Vec3f&) { return true; }, false, nullptr},
        // The same corner lit from the floor's side: no texel shadows itself
        // or is shadowed by the wall it meets.
        ShadowCase{"EdgeOnWallFootLightInCorner", {kCornerFloor, kWall}, 0, 0,
                   "1\n40 64 30 255 0.5\n", nullptr, false, [](const Vec3f&) { return true; }}),
    [](const auto& c) { return std::string(c.param.Name); });

// A roof plate over the floor's x < 64, a light of radius 16 (falloff 0, so
// 160 where fully seen) above its edge: across the edge the texels rise
// step by step from 60 to 160; a point light (radius 0) gives a hard edge.
TEST_F(LightmapScene, SoftShadowEdgeIsGraded) {
    const SceneShape scene{kFloor, Quad({-32, -32, 32}, {64, -32, 32}, {64, 288, 32}, {-32, 288, 32})};
    for (const char* radius : {"0", "16"}) {
        SCOPED_TRACE(radius);
        const Map lit = Bake(scene, 0, 0, "1\n64 64 64 100 0\n",
                             Config("/ENB_SHDW 1\n/SET_LRAD " + std::string(radius) + "\n"), 4);
        ASSERT_GT(lit.Width, 0);
        std::set<std::pair<int, int>> texels;
        for (float x = 16; x <= 120; x += 2) texels.insert(lit.TexelOf({x, 64, 0}));
        std::vector<std::pair<float, int>> line;  // (texel point's x, value)
        for (const auto& t : texels) line.push_back({lit.PointOf(t.first, t.second).X, lit.At(t)});
        std::sort(line.begin(), line.end());
        ASSERT_GE(line.size(), 20u);
        EXPECT_EQ(line.front().second, 60);
        EXPECT_EQ(line.back().second, 160);
        std::set<int> between;
        for (std::size_t k = 0; k < line.size(); ++k) {
            if (k > 0) {
                EXPECT_GE(line[k].second, line[k - 1].second) << "at x " << line[k].first;
            }
            if (line[k].second > 60 && line[k].second < 160) between.insert(line[k].second);
        }
        if (std::string(radius) == "0") {
            EXPECT_TRUE(between.empty()) << between.size() << " values between";
        } else {
            EXPECT_GE(between.size(), 2u);
        }
    }
}

// No lights, ambient occlusion on: the floor next to the wall it meets is
// darker than 60; more than the rays' reach (48) from it, it stays 60.
TEST_F(LightmapScene, AmbientOcclusionDarkensACorner) {
    const Map lit = Bake({kCornerFloor, kWall}, 0, 0, "0\n", Config("/ENB_AOCC 1\n"));
    ASSERT_GT(lit.Width, 0);
    const int corner = lit.At(lit.TexelOf({4, 64, 0}));
    EXPECT_LT(corner, 60);
    EXPECT_GT(corner, 0);
    EXPECT_EQ(lit.At(lit.TexelOf({56, 64, 0})), 60);
}

TEST_F(LightmapScene, BadArguments) {
    Write("ligths.txt", "0\n");
    const std::string scene =
        Write("scene.gms", "0\n0\n" + BlockText(kCornerFloor.Vertices, kCornerFloor.Triangles));
    const std::string config = Write("VXcfg.txt", Config(""));
    struct Bad {
        std::vector<std::string> Args;
        int Status;
        const char* Message;
    };
    const std::vector<Bad> cases = {
        {{"--mesh", "1", "--triangle", "0", "--config", config}, 1, "no mesh 1"},
        {{"--mesh", "0", "--triangle", "7", "--config", config}, 1, "no triangle 7"},
        {{"--triangle", "0"}, 2, "usage: vxtool lightmap"},
        {{"--mesh", "0", "--triangle", "0", "--config", Write("smpl.txt", "/SET_SMPL 0\n")}, 1,
         "Invalid lightmap setting: SET_SMPL 0"},
    };
    for (const Bad& b : cases) {
        std::vector<std::string> args{"lightmap", "--scene", scene};
        args.insert(args.end(), b.Args.begin(), b.Args.end());
        const ToolResult r = Run(args);
        EXPECT_EQ(r.Status, b.Status) << b.Message;
        EXPECT_NE(r.Err.find(b.Message), std::string::npos) << r.Err;
        EXPECT_TRUE(r.Out.empty()) << r.Out;
    }
}

}  // namespace
}  // namespace test

}  // namespace vx
