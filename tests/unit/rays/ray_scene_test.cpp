// RayScene: what blocks a segment (a table of cases on small fixtures), no
// leak through the seams of a surface, and the tree against the scan of
// every triangle on random triangles and on a grid of boxes whose faces,
// edges and corners the segments meet exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lighting/RayScene.h"
#include "scene/Mesh.h"
#include "tests/support/MeshBuilder.h"

namespace vx {

namespace {

using test::MakeCube;
using test::MakeMesh;

// A square wall in the plane x = 0, y and z in -10..10, two triangles that
// share the diagonal from (0, -10, -10) to (0, 10, 10).
Mesh Wall() {
    return MakeMesh({{0, -10, -10}, {0, 10, -10}, {0, 10, 10}, {0, -10, 10}},
                    {{0, 1, 2}, {0, 2, 3}});
}

struct Case {
    const char* What;
    Vec3f Origin, End;
    int32_t IgnoreMesh, IgnoreTriangle;
    bool Blocked;
};

// Mesh 0 is the wall, mesh 1 the box 20..30 on every axis.
const Case kCases[] = {
    {"through the wall", {-5, 1, -3}, {5, 1, -3}, -1, -1, true},
    {"the other way", {5, 1, -3}, {-5, 1, -3}, -1, -1, true},
    {"slanted through the wall", {-5, -8, 9}, {5, 3, -9}, -1, -1, true},
    {"stops short of the wall", {-5, 1, -3}, {-0.001f, 1, -3}, -1, -1, false},
    {"ends exactly on the wall", {-5, 1, -3}, {0, 1, -3}, -1, -1, false},
    {"starts exactly on the wall", {0, 1, -3}, {5, 1, -3}, -1, -1, false},
    {"through the shared diagonal", {-5, 2, 2}, {5, 2, 2}, -1, -1, true},
    {"through the diagonal's middle", {-5, -1, 1}, {5, 1, -1}, -1, -1, true},
    {"through an outer corner", {-5, 10, 10}, {5, 10, 10}, -1, -1, true},
    {"through the outer edge", {-5, 10, 0}, {5, 10, 0}, -1, -1, true},
    {"just past the outer edge", {-5, 10.001f, 0}, {5, 10.001f, 0}, -1, -1, false},
    {"along the outer edge, in the plane", {0, -20, 10}, {0, 20, 10}, -1, -1, false},
    {"across the wall in its plane", {0, -20, 0}, {0, 20, 0}, -1, -1, false},
    {"parallel beside the wall", {-1, -20, 0}, {-1, 20, 0}, -1, -1, false},
    {"ignoring the triangle it crosses", {-5, 1, -3}, {5, 1, -3}, 0, 0, false},
    {"ignoring the other triangle", {-5, 1, -3}, {5, 1, -3}, 0, 1, true},
    {"ignoring a triangle of another mesh", {-5, 1, -3}, {5, 1, -3}, 1, 0, true},
    {"the diagonal with one side ignored", {-5, 2, 2}, {5, 2, 2}, 0, 0, true},
    {"into the box through a face", {25, 25, 0}, {25, 25, 25}, -1, -1, true},
    {"into the box through an edge", {19, 25, 19}, {21, 25, 21}, -1, -1, true},
    {"into the box through a corner", {19, 19, 19}, {21, 21, 21}, -1, -1, true},
    {"touching the box's edge from outside", {19, 25, 21}, {21, 25, 19}, -1, -1, true},
    {"inside the box", {22, 22, 22}, {28, 27, 26}, -1, -1, false},
    {"from a face sample to outside", {25, 25, 30}, {25, 25, 40}, 1, 2, false},
    {"from a face sample through the box", {25, 25, 30}, {25, 25, 10}, -1, -1, true},
    {"misses everything", {-50, -50, -50}, {-40, 50, 50}, -1, -1, false},
    {"a point", {0, 1, -3}, {0, 1, -3}, -1, -1, false},
};

TEST(RayScene, TableOfSegments) {
    const RayScene scene({Wall(), MakeCube({20, 20, 20}, {30, 30, 30})});
    ASSERT_EQ(scene.TriangleCount(), 14u);
    for (const Case& c : kCases) {
        EXPECT_EQ(scene.Occluded(c.Origin, c.End, c.IgnoreMesh, c.IgnoreTriangle), c.Blocked)
            << c.What;
        EXPECT_EQ(scene.OccludedScan(c.Origin, c.End, c.IgnoreMesh, c.IgnoreTriangle), c.Blocked)
            << c.What << " (scan)";
    }
}

TEST(RayScene, EmptyAndInvalidInput) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(RayScene().Occluded({-5, 0, 0}, {5, 0, 0}));
    EXPECT_FALSE(RayScene(std::vector<Mesh>{}).Occluded({-5, 0, 0}, {5, 0, 0}));

    // A triangle with a NaN corner, one with an infinite corner, one without
    // area and one with a corner index out of range are left out; the wall
    // after them still blocks, with its ids counted past them.
    Mesh bad = MakeMesh({{0, 0, 0}, {0, 1, 0}, {nan, 0, 1}, {0, inf, 1}, {0, 2, 0}},
                        {{0, 1, 2}, {0, 1, 3}, {0, 1, 4}, {0, 1, 2}});
    bad.Faces[3][2] = 7;
    const RayScene scene({bad, Wall()});
    EXPECT_EQ(scene.TriangleCount(), 2u);
    EXPECT_TRUE(scene.Occluded({-5, 1, -3}, {5, 1, -3}));
    EXPECT_FALSE(scene.Occluded({-5, 1, -3}, {5, 1, -3}, 1, 0));
    EXPECT_FALSE(scene.Occluded({-5, 0.5f, 0.25f}, {5, 0.5f, 0.25f}, 1, 0));

    // Ends that are not finite are blocked by nothing.
    EXPECT_FALSE(scene.Occluded({nan, 1, -3}, {5, 1, -3}));
    EXPECT_FALSE(scene.Occluded({-inf, 1, -3}, {5, 1, -3}));
    EXPECT_FALSE(scene.OccludedScan({-5, 1, -3}, {5, 1, inf}));
}

// Quads of random tilt, size and place, each split along a diagonal; a
// segment through a random point of the diagonal (the point rounded to
// float, so mostly a little off the line) in a random direction must be
// blocked by one of the two halves.
TEST(RayScene, NoLeakThroughSharedEdges) {
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> unit(-1, 1), size(0.01f, 300), place(-3000, 3000);
    int leaks = 0, tried = 0;
    for (int quad = 0; quad < 200; ++quad) {
        const Vec3f c{place(rng), place(rng), place(rng)};
        const float s = size(rng);
        const Vec3f u{unit(rng) * s, unit(rng) * s, unit(rng) * s};
        const Vec3f v{unit(rng) * s, unit(rng) * s, unit(rng) * s};
        const Vec3f p00 = c, p10{c.X + u.X, c.Y + u.Y, c.Z + u.Z},
                    p01{c.X + v.X, c.Y + v.Y, c.Z + v.Z},
                    p11{c.X + u.X + v.X, c.Y + u.Y + v.Y, c.Z + u.Z + v.Z};
        const RayScene scene({MakeMesh({p00, p10, p11, p01}, {{0, 1, 2}, {0, 2, 3}})});
        for (int ray = 0; ray < 100; ++ray) {
            const float t = 0.01f + 0.49f * (unit(rng) + 1);  // not at the corners
            const Vec3f p{p00.X + t * (p11.X - p00.X), p00.Y + t * (p11.Y - p00.Y),
                          p00.Z + t * (p11.Z - p00.Z)};
            const float reach = s * (0.1f + (unit(rng) + 1));
            const Vec3f d{unit(rng) * reach, unit(rng) * reach, unit(rng) * reach};
            const Vec3f o{p.X - d.X, p.Y - d.Y, p.Z - d.Z}, e{p.X + d.X, p.Y + d.Y, p.Z + d.Z};
            // Only segments that really cross the plane well away from its ends.
            const double n[3] = {double(u.Y) * v.Z - double(u.Z) * v.Y,
                                 double(u.Z) * v.X - double(u.X) * v.Z,
                                 double(u.X) * v.Y - double(u.Y) * v.X};
            const double along = (n[0] * d.X + n[1] * d.Y + n[2] * d.Z) /
                                 std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (std::fabs(along) < 1e-3 * reach) continue;
            ++tried;
            if (!scene.Occluded(o, e)) ++leaks;
            EXPECT_EQ(scene.Occluded(o, e), scene.OccludedScan(o, e));
        }
    }
    EXPECT_GT(tried, 15000);
    EXPECT_EQ(leaks, 0);
}

// A wall of 8 x 8 unit cells in the plane x = 0 (two triangles a cell): every
// segment through a grid line or a grid corner is blocked, none in the plane.
TEST(RayScene, GridWallBlocksOnEveryLineAndCorner) {
    std::vector<Vec3f> v;
    std::vector<test::Tri> t;
    for (int z = 0; z <= 8; ++z)
        for (int y = 0; y <= 8; ++y) v.push_back({0, float(y), float(z)});
    for (int z = 0; z < 8; ++z)
        for (int y = 0; y < 8; ++y) {
            const int a = z * 9 + y;
            t.push_back({a, a + 1, a + 10});
            t.push_back({a, a + 10, a + 9});
        }
    const RayScene scene({MakeMesh(v, t)});
    for (int i = 0; i <= 64; ++i)
        for (int j = 0; j <= 64; ++j) {
            // Every eighth of a unit: grid lines, corners and cell insides.
            const float y = float(i) / 8, z = float(j) / 8;
            for (const Vec3f& d : {Vec3f{1, 0, 0}, Vec3f{2, 0.5f, -0.25f}, Vec3f{0.5f, -3, 3}}) {
                const Vec3f o{-d.X, y - d.Y, z - d.Z}, e{d.X, y + d.Y, z + d.Z};
                EXPECT_TRUE(scene.Occluded(o, e)) << y << " " << z;
            }
            EXPECT_FALSE(scene.Occluded({0, y, z}, {0, y + 1, z + 2})) << y << " " << z;
        }
}

Mesh RandomTriangles(std::mt19937& rng, int count, float span, float smallest, float largest) {
    std::uniform_real_distribution<float> place(-span, span), size(smallest, largest), unit(-1, 1);
    std::vector<Vec3f> v;
    std::vector<test::Tri> t;
    for (int i = 0; i < count; ++i) {
        const Vec3f c{place(rng), place(rng), place(rng)};
        const float s = size(rng);
        const int first = int(v.size());
        for (int k = 0; k < 3; ++k)
            v.push_back({c.X + unit(rng) * s, c.Y + unit(rng) * s, c.Z + unit(rng) * s});
        t.push_back({first, first + 1, first + 2});
    }
    return MakeMesh(v, t);
}

// Boxes on an integer grid, touching and overlapping, with segments between
// grid points (through faces, edges and corners exactly, along faces) and
// between random points.
std::vector<Mesh> BoxGrid(std::mt19937& rng) {
    std::uniform_int_distribution<int> cell(0, 15), extent(1, 4);
    std::vector<Mesh> meshes;
    for (int i = 0; i < 120; ++i) {
        const Vec3f lo{float(cell(rng) * 4), float(cell(rng) * 4), float(cell(rng) * 2)};
        meshes.push_back(MakeCube(
            lo, {lo.X + float(extent(rng) * 2), lo.Y + float(extent(rng) * 2), lo.Z + float(extent(rng))}));
    }
    return meshes;
}

struct Counts {
    int Blocked = 0, Clear = 0;
};

// Occluded against OccludedScan for every segment, and for each the sample's
// own triangle ignored in turn when the segment starts on it.
Counts ExpectSameAsScan(const RayScene& scene, const std::vector<Vec3f>& from,
                        const std::vector<Vec3f>& to, int32_t meshes) {
    Counts c;
    for (std::size_t i = 0; i < from.size(); ++i) {
        const int32_t m = int32_t(i % std::size_t(meshes)), t = int32_t(i % 12);
        const bool scan = scene.OccludedScan(from[i], to[i]);
        EXPECT_EQ(scene.Occluded(from[i], to[i]), scan)
            << i << ": (" << from[i].X << ", " << from[i].Y << ", " << from[i].Z << ") - ("
            << to[i].X << ", " << to[i].Y << ", " << to[i].Z << ")";
        EXPECT_EQ(scene.Occluded(from[i], to[i], m, t), scene.OccludedScan(from[i], to[i], m, t))
            << i << " ignoring " << m << ", " << t;
        ++(scan ? c.Blocked : c.Clear);
    }
    // The SSE walk as well, where the AVX2 one ran above.
    if (std::string(RayScene::WalkName()) != "sse") {
        RayScene::UseBaselineWalk(true);
        EXPECT_STREQ(RayScene::WalkName(), "sse");
        for (std::size_t i = 0; i < from.size(); ++i) {
            const int32_t m = int32_t(i % std::size_t(meshes)), t = int32_t(i % 12);
            EXPECT_EQ(scene.Occluded(from[i], to[i]), scene.OccludedScan(from[i], to[i]))
                << i << " (sse walk)";
            EXPECT_EQ(scene.Occluded(from[i], to[i], m, t),
                      scene.OccludedScan(from[i], to[i], m, t))
                << i << " ignoring " << m << ", " << t << " (sse walk)";
        }
        RayScene::UseBaselineWalk(false);
    }
    return c;
}

TEST(RayScene, SameAsScanOnRandomTriangles) {
    std::mt19937 rng(7);
    const std::vector<Mesh> meshes = {RandomTriangles(rng, 1500, 1000, 1, 60),
                                      RandomTriangles(rng, 300, 1000, 100, 600),
                                      RandomTriangles(rng, 200, 20, 0.001f, 0.1f)};
    const RayScene scene(meshes);
    EXPECT_EQ(scene.TriangleCount(), 2000u);
    std::uniform_real_distribution<float> place(-1100, 1100), near(-25, 25);
    std::vector<Vec3f> from, to;
    for (int i = 0; i < 4000; ++i) {
        from.push_back({place(rng), place(rng), place(rng)});
        to.push_back({place(rng), place(rng), place(rng)});
    }
    for (int i = 0; i < 2000; ++i) {  // around the cluster of tiny triangles
        from.push_back({near(rng), near(rng), near(rng)});
        to.push_back({near(rng), near(rng), near(rng)});
    }
    const Counts c = ExpectSameAsScan(scene, from, to, 3);
    EXPECT_GT(c.Blocked, 1000);
    EXPECT_GT(c.Clear, 1000);
}

TEST(RayScene, SameAsScanOnGridOfBoxes) {
    std::mt19937 rng(11);
    const std::vector<Mesh> meshes = BoxGrid(rng);
    const RayScene scene(meshes);
    std::uniform_int_distribution<int> grid(-1, 33);
    std::uniform_real_distribution<float> place(-5, 70);
    std::vector<Vec3f> from, to;
    for (int i = 0; i < 6000; ++i) {
        from.push_back({float(grid(rng) * 2), float(grid(rng) * 2), float(grid(rng))});
        to.push_back({float(grid(rng) * 2), float(grid(rng) * 2), float(grid(rng))});
    }
    for (int i = 0; i < 2000; ++i) {
        from.push_back({place(rng), place(rng), place(rng)});
        to.push_back({place(rng), place(rng), place(rng)});
    }
    const Counts c = ExpectSameAsScan(scene, from, to, int32_t(meshes.size()));
    EXPECT_GT(c.Blocked, 1000);
    EXPECT_GT(c.Clear, 1000);
}

// Two threads asking at once get the answers of one thread asking alone.
TEST(RayScene, SameAnswersFromSeveralThreads) {
    std::mt19937 rng(5);
    const RayScene scene({RandomTriangles(rng, 3000, 500, 1, 40)});
    std::uniform_real_distribution<float> place(-550, 550);
    std::vector<Vec3f> from, to;
    for (int i = 0; i < 20000; ++i) {
        from.push_back({place(rng), place(rng), place(rng)});
        to.push_back({place(rng), place(rng), place(rng)});
    }
    std::vector<char> serial(from.size()), parallel(from.size());
    for (std::size_t i = 0; i < from.size(); ++i) serial[i] = scene.Occluded(from[i], to[i]);
    const auto work = [&](std::size_t first) {
        for (std::size_t i = first; i < from.size(); i += 2)
            parallel[i] = scene.Occluded(from[i], to[i]);
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    EXPECT_EQ(parallel, serial);
}

}  // namespace

}  // namespace vx
