// The level builder's solids: every tessellated solid is closed and wound
// counter-clockwise seen from outside (the program's face normal
// (P1-P2)x(P2-P3) points outward), faces are cut exactly at the given planes,
// equal corners are shared, texture coordinates are planar, and the
// predicted triangle count is the built one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/levelgen/LevelBuilder.h"

namespace vx::levelgen {

namespace {

constexpr double kPi = 3.14159265358979323846;

Solid MakeBox(double x0, double y0, double z0, double x1, double y1, double z1, double turn = 0) {
    Solid s;
    s.Name = "box";
    s.Lo[0] = x0, s.Lo[1] = y0, s.Lo[2] = z0;
    s.Hi[0] = x1, s.Hi[1] = y1, s.Hi[2] = z1;
    s.Turn = turn;
    return s;
}

Solid MakeRamp(int riseAxis, int riseDir, bool alongSlope) {
    Solid s = MakeBox(-4, 2, 1, 8, 14, 5);
    s.Name = "ramp";
    s.Kind = SolidKind::Ramp;
    s.RiseAxis = riseAxis;
    s.RiseDir = riseDir;
    s.SlopeTextureAlongSlope = alongSlope;
    return s;
}

// The program's face normal of triangle f.
Vec3 FaceNormal(const Mesh& m, const Corners& f) {
    const Vec3 &p1 = m.Vertices[f[0]], &p2 = m.Vertices[f[1]], &p3 = m.Vertices[f[2]];
    return Cross(Sub(p1, p2), Sub(p2, p3));
}

// Empty when every directed edge is used once and its reverse once (each
// edge shared by exactly two triangles, consistently wound), every face
// normal points away from the vertex centroid and no vertex lies in front
// of any face (a convex solid wound outward).
std::string ClosedOutwardFault(const Mesh& m) {
    if (m.Faces.empty()) return "no triangles";
    std::map<std::pair<int, int>, int> edges;
    for (const Corners& f : m.Faces)
        for (int k = 0; k < 3; ++k) ++edges[{f[k], f[(k + 1) % 3]}];
    for (const auto& [e, count] : edges) {
        const auto back = edges.find({e.second, e.first});
        if (count != 1 || back == edges.end() || back->second != 1)
            return "edge " + std::to_string(e.first) + "-" + std::to_string(e.second) +
                   " is not shared by exactly two triangles";
    }
    Vec3 c;
    for (const Vec3& v : m.Vertices) c = {c.X + v.X, c.Y + v.Y, c.Z + v.Z};
    const double n = double(m.Vertices.size());
    c = {c.X / n, c.Y / n, c.Z / n};
    for (std::size_t t = 0; t < m.Faces.size(); ++t) {
        const Vec3 normal = FaceNormal(m, m.Faces[t]);
        const Vec3& a = m.Vertices[m.Faces[t][0]];
        const double size = std::sqrt(Dot(normal, normal));
        if (size == 0) return "triangle " + std::to_string(t) + " has no area";
        if (Dot(normal, Sub(a, c)) <= 0) return "triangle " + std::to_string(t) + " faces inward";
        for (const Vec3& v : m.Vertices)
            if (Dot(normal, Sub(v, a)) > 1e-9 * size)
                return "a vertex lies in front of triangle " + std::to_string(t);
    }
    return {};
}

struct SolidCase {
    const char* what;
    Solid solid;
    double step;  // grid cut step
};

std::vector<SolidCase> SolidCases() {
    return {
        {"unit box, uncut", MakeBox(0, 0, 0, 1, 1, 1), 8},
        {"flat slab, cut on a grid", MakeBox(-16, 0, -2, 40, 24, 0), 8},
        {"box off the grid, uneven cells", MakeBox(-3.25, 1.5, 0.75, 9.5, 6, 7), 2.75},
        {"turned by 30 degrees", MakeBox(3, 5, -2, 23, 25, 18, kPi / 6), 4},
        {"turned by 100 degrees", MakeBox(0, 0, 0, 6, 2, 3, kPi * 100 / 180), 1},
        {"ramp rising along +X", MakeRamp(0, +1, false), 2},
        {"ramp rising along -X", MakeRamp(0, -1, true), 2},
        {"ramp rising along +Y", MakeRamp(1, +1, true), 3},
        {"ramp rising along -Y", MakeRamp(1, -1, false), 3},
        {"ramp, uncut", MakeRamp(1, +1, false), 100},
    };
}

TEST(LevelSolids, SolidsAreClosedConvexAndWoundOutward) {
    for (const SolidCase& c : SolidCases()) {
        SCOPED_TRACE(c.what);
        const Mesh m = Tessellate(c.solid, GridCuts(c.solid, c.step));
        EXPECT_EQ(m.Name, c.solid.Name);
        EXPECT_EQ(ClosedOutwardFault(m), "");
        EXPECT_EQ(CheckClosedConvex(m), "");
        EXPECT_EQ(m.FaceTex.size(), m.Faces.size());
        EXPECT_EQ(CountTriangles(c.solid, GridCuts(c.solid, c.step)), (long long)m.Faces.size());
    }
}

// The checker the asset builder runs on every mesh catches the faults it names.
TEST(LevelSolids, TheClosedConvexCheckNamesTheFault) {
    const Solid box = MakeBox(0, 0, 0, 2, 2, 2);
    struct Case {
        const char* what;
        void (*spoil)(Mesh&);
        const char* fault;
    };
    const Case cases[] = {
        {"a triangle missing", [](Mesh& m) { m.Faces.pop_back(); }, "is not shared by exactly two"},
        {"a triangle turned over", [](Mesh& m) { std::swap(m.Faces[0][1], m.Faces[0][2]); },
         "is not shared by exactly two"},
        {"all triangles turned over",
         [](Mesh& m) {
             for (Corners& f : m.Faces) std::swap(f[1], f[2]);
         },
         "points inward"},
        {"a corner pushed in", [](Mesh& m) { m.Vertices[0].X += 0.5; }, "not convex"},
        {"no triangles", [](Mesh& m) { m.Faces.clear(); }, "no triangles"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh m = Tessellate(box, GridCuts(box, 1));
        ASSERT_EQ(CheckClosedConvex(m), "");
        c.spoil(m);
        EXPECT_NE(CheckClosedConvex(m).find(c.fault), std::string::npos) << CheckClosedConvex(m);
    }
}

TEST(LevelCuts, GridIsTheBoundsAndTheMultiplesStrictlyInside) {
    struct Case {
        double lo, hi, step;
        std::vector<double> cuts;
    };
    const Case cases[] = {
        {0, 10, 4, {0, 4, 8, 10}},
        {0, 8, 4, {0, 4, 8}},  // a multiple on a bound is not repeated
        {-16, 0, 128, {-16, 0}},
        {1, 2, 4, {1, 2}},
        {-2, 6, 2.75, {-2, 0, 2.75, 5.5, 6}},
        {-8, -2, 2, {-8, -6, -4, -2}},
        {0.25, 1, 0.25, {0.25, 0.5, 0.75, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lo << ".." << c.hi << " step " << c.step);
        EXPECT_EQ(GridCuts(c.lo, c.hi, c.step), c.cuts);
    }
}

TEST(LevelCuts, ARampsHeightIsNeverCut) {
    const Solid ramp = MakeRamp(0, +1, false), box = MakeBox(-4, 2, 1, 8, 14, 5);
    EXPECT_EQ(GridCuts(ramp, 2)[2], (std::vector<double>{1, 5}));
    EXPECT_EQ(GridCuts(box, 2)[2], (std::vector<double>{1, 2, 4, 5}));
    EXPECT_EQ(GridCuts(ramp, 2)[0], GridCuts(box, 2)[0]);
}

TEST(LevelCuts, AnotherSolidsBoundsStrictlyInsideAreAdded) {
    Solid ramp = MakeBox(0, 0, 0, 10, 10, 10);
    ramp.Kind = SolidKind::Ramp;
    struct Case {
        const char* what;
        Solid s;
        CutPlanes before;
        Solid other;
        CutPlanes after;
    };
    const Case cases[] = {
        {"overlapping on every axis", MakeBox(0, 0, 0, 10, 10, 10), {{{0, 10}, {0, 10}, {0, 10}}},
         MakeBox(2, -5, 7, 20, 5, 8), {{{0, 2, 10}, {0, 5, 10}, {0, 7, 8, 10}}}},
        {"bounds on the solid's own faces add nothing", MakeBox(0, 0, 0, 10, 10, 10),
         {{{0, 10}, {0, 10}, {0, 10}}}, MakeBox(0, 10, -3, 10, 12, 10),
         {{{0, 10}, {0, 10}, {0, 10}}}},
        {"a plane already there is not repeated", MakeBox(0, 0, 0, 10, 10, 10),
         {{{0, 5, 10}, {0, 10}, {0, 10}}}, MakeBox(5, 1, 1, 5.5, 9, 9),
         {{{0, 5, 5.5, 10}, {0, 1, 9, 10}, {0, 1, 9, 10}}}},
        {"not on a ramp's height axis", ramp, {{{0, 5, 10}, {0, 5, 10}, {0, 10}}},
         MakeBox(2, 3, 4, 6, 7, 8), {{{0, 2, 5, 6, 10}, {0, 3, 5, 7, 10}, {0, 10}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CutPlanes cuts = c.before;
        AddCutsAt(cuts, c.s, c.other);
        EXPECT_EQ(cuts, c.after);
    }
}

TEST(LevelCuts, SolidsTouchWhenTheirBoundsMeetOrOverlap) {
    const Solid a = MakeBox(0, 0, 0, 4, 4, 4);
    struct Case {
        Solid b;
        bool touching;
    };
    const Case cases[] = {
        {MakeBox(1, 1, 1, 2, 2, 2), true},     // inside
        {MakeBox(4, 0, 0, 8, 4, 4), true},     // sharing a face
        {MakeBox(4, 4, 4, 5, 5, 5), true},     // sharing a corner
        {MakeBox(4.5, 0, 0, 8, 4, 4), false},  // a gap along X
        {MakeBox(0, 0, -3, 4, 4, -0.5), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Touching(a, c.b), c.touching);
        EXPECT_EQ(Touching(c.b, a), c.touching);
    }
}

// Every triangle lies in one cell: along each cut axis, its corners' span
// lies between two neighbouring cuts; every cut is a vertex coordinate.
TEST(LevelSolids, CellsAreCutAtTheGivenPlanes) {
    struct Case {
        const char* what;
        Solid solid;
        CutPlanes cuts;
    };
    const Case cases[] = {
        {"box, planes from neighbours", MakeBox(0, 0, 0, 10, 6, 4),
         {{{0, 1, 7.5, 10}, {0, 6}, {0, 0.25, 4}}}},
        {"ramp along +Y", MakeRamp(1, +1, false), {{{-4, 0, 8}, {2, 3, 9, 14}, {1, 5}}}},
        {"ramp along -X", MakeRamp(0, -1, true), {{{-4, -3.5, 2, 8}, {2, 14}, {1, 5}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Mesh m = Tessellate(c.solid, c.cuts);
        const int axes = c.solid.Kind == SolidKind::Ramp ? 2 : 3;
        for (int k = 0; k < axes; ++k) {
            const std::vector<double>& cut = c.cuts[k];
            std::set<double> seen;
            for (const Vec3& v : m.Vertices) seen.insert(k == 0 ? v.X : k == 1 ? v.Y : v.Z);
            EXPECT_EQ(std::vector<double>(seen.begin(), seen.end()), cut) << "axis " << k;
            for (const Corners& f : m.Faces) {
                double lo = 1e300, hi = -1e300;
                for (int i = 0; i < 3; ++i) {
                    const Vec3& v = m.Vertices[f[i]];
                    const double x = k == 0 ? v.X : k == 1 ? v.Y : v.Z;
                    lo = std::min(lo, x), hi = std::max(hi, x);
                }
                const auto at = std::upper_bound(cut.begin(), cut.end(), lo);
                EXPECT_TRUE(lo == hi || (at != cut.end() && hi <= *at))
                    << "axis " << k << ": " << lo << ".." << hi;
            }
        }
        EXPECT_EQ(CountTriangles(c.solid, c.cuts), (long long)m.Faces.size());
    }
}

// A box cut into nx x ny x nz cells has the grid points of its surface as
// its vertices, each once, and two triangles per face cell.
TEST(LevelSolids, EqualCornersAreShared) {
    struct Case {
        int nx, ny, nz;
    };
    const Case cases[] = {{1, 1, 1}, {2, 1, 1}, {3, 2, 4}, {5, 5, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nx << " x " << c.ny << " x " << c.nz);
        const Solid box = MakeBox(0, 0, 0, c.nx, c.ny, c.nz);
        const Mesh m = Tessellate(box, GridCuts(box, 1));
        const std::size_t inner = std::size_t((c.nx - 1) * (c.ny - 1) * (c.nz - 1));
        EXPECT_EQ(m.Vertices.size(), std::size_t((c.nx + 1) * (c.ny + 1) * (c.nz + 1)) - inner);
        EXPECT_EQ(m.Faces.size(), std::size_t(4 * (c.nx * c.ny + c.nx * c.nz + c.ny * c.nz)));
        std::set<std::array<double, 3>> distinct;
        for (const Vec3& v : m.Vertices) distinct.insert({v.X, v.Y, v.Z});
        EXPECT_EQ(distinct.size(), m.Vertices.size());
        const std::set<TexCoord> distinctTex(m.TexCoords.begin(), m.TexCoords.end());
        EXPECT_EQ(distinctTex.size(), m.TexCoords.size());
    }
}

TEST(LevelMeshBuilder, SharesEqualValuesInOrderOfFirstUse) {
    Mesh m;
    MeshBuilder b(m);
    EXPECT_EQ(b.VertexIndex({1, 2, 3}), 0);
    EXPECT_EQ(b.VertexIndex({0, 0, 0}), 1);
    EXPECT_EQ(b.VertexIndex({1, 2, 3}), 0);
    EXPECT_EQ(b.VertexIndex({-0.0, 0, -0.0}), 1);  // -0 is 0
    EXPECT_EQ(b.VertexIndex({1, 2, 3.0000001}), 2);
    EXPECT_EQ(m.Vertices.size(), 3u);
    EXPECT_EQ(b.TexIndex({5, 6}), 0);
    EXPECT_EQ(b.TexIndex({6, 5}), 1);
    EXPECT_EQ(b.TexIndex({5, 6}), 0);
    EXPECT_EQ(m.TexCoords.size(), 2u);
}

// A triangle is turned to face along outward; one without area is left out.
TEST(LevelMeshBuilder, WindsTrianglesOutwardAndDropsFlatOnes) {
    const Vec3 o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0};
    struct Case {
        const char* what;
        Vec3 p, q, r, outward;
        std::size_t faces;
        double normalZ;  // sign of the program's normal along Z
    };
    const Case cases[] = {
        {"already counter-clockwise", o, x, y, {0, 0, 1}, 1, +1},
        {"turned to face up", o, y, x, {0, 0, 1}, 1, +1},
        {"turned to face down", o, x, y, {0, 0, -2}, 1, -1},
        {"corners on a line", o, x, {2, 0, 0}, {0, 0, 1}, 0, 0},
        {"two corners equal", o, x, x, {0, 0, 1}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mesh m;
        // Each corner's texture coordinates are its X and Y: they must stay
        // with their corner when the winding is turned.
        MeshBuilder(m).Triangle(c.p, c.q, c.r, {c.p.X, c.p.Y}, {c.q.X, c.q.Y}, {c.r.X, c.r.Y},
                                c.outward);
        ASSERT_EQ(m.Faces.size(), c.faces);
        if (!c.faces) continue;
        EXPECT_EQ(FaceNormal(m, m.Faces[0]).Z * c.normalZ, 1.0);
        for (int k = 0; k < 3; ++k) {
            const Vec3& v = m.Vertices[m.Faces[0][k]];
            EXPECT_EQ(m.TexCoords[m.FaceTex[0][k]], (TexCoord{v.X, v.Y})) << "corner " << k;
        }
    }
}

// Texture coordinates are the corner's coordinates along the two axes that
// the face does not face along (in X, Y, Z order), also on a turned box and
// on a ramp whose slope takes plan coordinates; a slope measured along the
// climb stretches that coordinate by slope length / plan length.
TEST(LevelSolids, TextureCoordinatesArePlanar) {
    struct Case {
        const char* what;
        Solid solid;
        double slopeStretch;  // expected factor along the climb on the slope
    };
    const Case cases[] = {
        {"box", MakeBox(-3, 1, 0, 5, 4, 2), 1},
        {"box turned by 30 degrees", MakeBox(0, 0, 0, 8, 4, 2, kPi / 6), 1},
        {"ramp, plan coordinates on the slope", MakeRamp(1, +1, false), 1},
        {"ramp, coordinates along the slope", MakeRamp(1, +1, true),
         std::sqrt(12.0 * 12 + 4 * 4) / 12},  // 12 long, 4 high
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Mesh m = Tessellate(c.solid, GridCuts(c.solid, 2));
        for (std::size_t t = 0; t < m.Faces.size(); ++t) {
            const Vec3 n = FaceNormal(m, m.Faces[t]);
            const double size[3] = {std::fabs(n.X), std::fabs(n.Y), std::fabs(n.Z)};
            // The axis the face faces along, the two others, and whether it
            // is a ramp's slope (these ramps climb along Y).
            const int axis = int(std::max_element(size, size + 3) - size);
            const int u = axis == 0 ? 1 : 0, w = axis == 2 ? 1 : 2;
            const bool slope = c.solid.Kind == SolidKind::Ramp && n.Z > 0;
            for (int k = 0; k < 3; ++k) {
                const Vec3& v = m.Vertices[m.Faces[t][k]];
                const double p[3] = {v.X, v.Y, v.Z};
                const TexCoord expected{p[u], p[w] * (slope ? c.slopeStretch : 1)};
                const TexCoord& got = m.TexCoords[m.FaceTex[t][k]];
                EXPECT_NEAR(got[0], expected[0], 1e-12) << "triangle " << t;
                EXPECT_NEAR(got[1], expected[1], 1e-12) << "triangle " << t;
            }
        }
    }
}

TEST(LevelSolids, ATurnedBoxTurnsAboutItsVerticalCentreLine) {
    const Solid box = MakeBox(0, 0, 1, 2, 4, 3, kPi / 2);  // centre (1, 2); 2 x 4 becomes 4 x 2
    const Mesh m = Tessellate(box, GridCuts(box, 1));
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (const Vec3& v : m.Vertices) {
        const double p[3] = {v.X, v.Y, v.Z};
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], p[k]), hi[k] = std::max(hi[k], p[k]);
    }
    const double expectLo[3] = {-1, 1, 1}, expectHi[3] = {3, 3, 3};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(lo[k], expectLo[k], 1e-12) << "axis " << k;
        EXPECT_NEAR(hi[k], expectHi[k], 1e-12) << "axis " << k;
    }
    EXPECT_EQ(ClosedOutwardFault(m), "");
}

}  // namespace

}  // namespace vx::levelgen
