// Hidden-triangle removal: the point test of a mesh and the scene-wide
// mark, test and delete passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "scene/Level.h"
#include "tests/support/MeshBuilder.h"

namespace vx {

namespace {

using test::MakeCube;
using test::MakeMesh;
using test::LevelOf;
using test::Tri;

std::vector<int32_t> Counts(const Level& scene) {
    std::vector<int32_t> c;
    for (const auto& m : scene.Meshes) c.push_back(m.TriangleCount);
    return c;
}

TEST(ContainsPoint, Table) {
    const Mesh cube = MakeCube({0, 0, 0}, {1, 1, 1});
    const Mesh floor = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    const Mesh none = MakeMesh({{0, 0, 0}}, {});
    const Mesh flat = MakeMesh({{0, 0, 0}, {1, 0, 0}}, {{0, 1, 1}});  // NaN normal
    struct Case {
        const char* name;
        const Mesh* mesh;
        Vec3f point;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"centre", &cube, {0.5f, 0.5f, 0.5f}, true},
        {"on a face: distance 0", &cube, {0.5f, 0.5f, 1}, true},
        {"on a corner", &cube, {1, 1, 1}, true},
        {"just outside", &cube, {0.5f, 0.5f, 1.0000001f}, false},
        {"beyond one face", &cube, {1.5f, 0.5f, 0.5f}, false},
        {"behind a single triangle, far to the side", &floor, {50, -50, -1}, true},
        {"in front of a single triangle", &floor, {0, 0, 1}, false},
        {"no triangles", &none, {1e30f, -5, 7}, true},
        {"only a zero-area triangle: NaN distance", &flat, {3, 3, 3}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, c.mesh->ContainsPoint(c.point)) << c.name;
}

TEST(RemoveHiddenTriangles, WhichTrianglesGo) {
    const Mesh big = MakeCube({0, 0, 0}, {10, 10, 10});
    const Mesh small = MakeCube({4, 4, 4}, {6, 6, 6});
    struct Case {
        const char* name;
        std::vector<Mesh> meshes;
        std::vector<int32_t> kept;
    };
    const std::vector<Case> cases = {
        {"small cube inside a big one", {big, small}, {12, 0}},
        {"the same in the other order", {small, big}, {0, 12}},
        {"a mesh is never tested against itself", {big}, {12}},
        // Single triangles in the plane x + y + z = 15 through the big cube's
        // centre, facing (1, 1, 1): no triangle of the cube lies wholly behind
        // that plane, so the cube keeps all of its own.
        {"triangle with two corners inside and one outside stays",
         {big, MakeMesh({{5, 5, 5}, {5, 4, 6}, {16, -2, 1}}, {{0, 1, 2}})}, {12, 1}},
        {"triangle with every corner inside goes",
         {big, MakeMesh({{5, 5, 5}, {5, 4, 6}, {6, 4, 5}}, {{0, 1, 2}})}, {12, 0}},
        {"triangle with its corners on the surface goes",
         {big, MakeMesh({{10, 5, 0}, {0, 10, 5}, {5, 0, 10}}, {{0, 1, 2}})}, {12, 0}},
        {"two cubes sharing a face lose that face from both",
         {MakeCube({0, 0, 0}, {1, 1, 1}), MakeCube({1, 0, 0}, {2, 1, 1})}, {10, 10}},
        {"two coincident cubes lose everything", {small, small}, {0, 0}},
        {"a mesh without triangles encloses what its box overlaps",
         {MakeMesh({{5, 5, 5}, {5.5f, 5.5f, 5.5f}}, {}), small}, {0, 0}},
        {"... but not what its box is apart from",
         {MakeMesh({{7, 7, 7}, {8, 8, 8}}, {}), small}, {0, 12}},
        {"a mesh with no vertices has the box of the origin",
         {MakeMesh({}, {}), big, small}, {0, 0, 0}},
        // Behind the floor's plane, so enclosed by it: only the box test
        // decides, and touching boxes are tested.
        {"touching boxes are tested",
         {MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}),
          MakeMesh({{0, 0, -5}, {1, 0, -5}, {0, 1, 0}}, {{0, 1, 2}})},
         {1, 0}},
        {"boxes apart are not",
         {MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}),
          MakeMesh({{0, 0, -5}, {1, 0, -5}, {0, 1, -0.5f}}, {{0, 1, 2}})},
         {1, 1}},
    };
    for (const auto& c : cases) {
        Level scene = LevelOf(c.meshes);
        scene.RemoveHiddenTriangles();
        EXPECT_EQ(Counts(scene), c.kept) << c.name;
        for (const auto& m : scene.Meshes) {
            EXPECT_EQ(m.KeepFlags, std::vector<uint8_t>(static_cast<size_t>(m.TriangleCount), 1))
                << c.name;
            EXPECT_EQ(m.Faces.size(), static_cast<size_t>(m.TriangleCount)) << c.name;
            EXPECT_EQ(m.FaceNormals.size(), static_cast<size_t>(m.TriangleCount)) << c.name;
        }
    }
}

TEST(RemoveHiddenTriangles, SharedFaceIsTheOneDropped) {
    Level scene =
        LevelOf({MakeCube({0, 0, 0}, {1, 1, 1}), MakeCube({1, 0, 0}, {2, 1, 1})});
    scene.RemoveHiddenTriangles();
    const float facing[2] = {1, -1};  // the first cube's +X face, the second's -X face
    for (int i = 0; i < 2; ++i)
        for (const Vec3f& n : scene.Meshes[i].FaceNormals) EXPECT_NE(n.X, facing[i]);
}

TEST(RemoveHiddenTriangles, BoundsAndVertexNormalsAreKept) {
    Level scene =
        LevelOf({MakeCube({0, 0, 0}, {10, 10, 10}), MakeCube({4, 3, 2}, {6, 7, 8})});
    const Mesh before = scene.Meshes[1];
    scene.RemoveHiddenTriangles();
    const Mesh& after = scene.Meshes[1];
    ASSERT_EQ(after.TriangleCount, 0);
    EXPECT_EQ(after.MaxX, before.MaxX);
    EXPECT_EQ(after.MaxY, before.MaxY);
    EXPECT_EQ(after.MaxZ, before.MaxZ);
    EXPECT_EQ(after.MinX, before.MinX);
    EXPECT_EQ(after.MinY, before.MinY);
    EXPECT_EQ(after.MinZ, before.MinZ);
    EXPECT_EQ(after.MaxXIndex, before.MaxXIndex);
    EXPECT_EQ(after.MaxZIndex, before.MaxZIndex);
    EXPECT_EQ(after.MinYIndex, before.MinYIndex);
    EXPECT_EQ(after.MinZIndex, before.MinZIndex);
    ASSERT_EQ(after.VertexNormals.size(), before.VertexNormals.size());
    for (size_t v = 0; v < after.VertexNormals.size(); ++v)
        EXPECT_EQ(after.VertexNormals[v].Z, before.VertexNormals[v].Z);
    EXPECT_EQ(after.Vertices.size(), 8u);
}

// Mesh B of a pattern: 'D' is a triangle wholly inside the cube [0,10]^3,
// 'K' one with a corner outside. Triangle t uses vertices 3t..3t+2 only, so
// every remaining triangle tells which one it was.
Mesh PatternMesh(const std::string& pattern) {
    std::vector<Vec3f> v;
    std::vector<Tri> faces;
    for (size_t t = 0; t < pattern.size(); ++t) {
        const float y = 1 + float(t % 8);
        v.push_back({1, y, 1});
        v.push_back({2, y, 1});
        v.push_back({1, y, pattern[t] == 'D' ? 2.0f : 12.0f});
        const int b = static_cast<int>(3 * t);
        faces.push_back({b, b + 1, b + 2});
    }
    return MakeMesh(v, faces);
}

TEST(RemoveHiddenTriangles, DeleteWalkSkipsNothing) {
    const std::vector<std::string> patterns = {"D",    "K",    "DD",   "KD",    "DK",
                                               "DKDD", "KDKD", "DDKK", "DKKD", "KKDDDK"};
    std::string big(70003, 'K');  // beyond 16-bit triangle indices
    for (size_t t = 0; t < big.size(); ++t)
        if (t % 3 != 1 || t > 65530) big[t] = 'D';
    big[65536] = 'K';
    std::vector<std::string> all = patterns;
    all.push_back(big);

    for (const auto& pattern : all) {
        const std::string label = pattern.size() > 20 ? "70003 triangles" : pattern;
        Level scene = LevelOf({MakeCube({0, 0, 0}, {10, 10, 10}), PatternMesh(pattern)});
        scene.RemoveHiddenTriangles();
        const Mesh& m = scene.Meshes[1];
        std::vector<int32_t> kept;
        for (int32_t t = 0; t < m.TriangleCount; ++t) kept.push_back(m.Faces[t][0] / 3);
        std::sort(kept.begin(), kept.end());
        std::vector<int32_t> expected;
        for (size_t t = 0; t < pattern.size(); ++t)
            if (pattern[t] == 'K') expected.push_back(static_cast<int32_t>(t));
        EXPECT_EQ(kept, expected) << label;
    }
}

}  // namespace

}  // namespace vx
