// The collision indexes of a level are built on every core: each must come
// out exactly as the mesh's index built alone, bit for bit (compared by
// MeshBVH::ContentHash, which must itself tell apart indexes that differ).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/MeshBuilder.h"
#include "tests/unit/fastcollide/FastCollideUtil.h"

namespace vx {

namespace {

TEST(CollisionIndexes, BuiltOnAllCoresAsEachMeshAlone) {
    for (const uint64_t Seed : {1u, 2u}) {
        Level Scene = fctest::StressScene(120000, Seed);
        Scene.RemoveHiddenTriangles();
        Scene.BuildCollisionIndexes();
        for (std::size_t m = 0; m < Scene.Meshes.size(); ++m) {
            const Mesh& M = Scene.Meshes[m];
            ASSERT_TRUE(M.CollisionIndex && M.CollisionIndex->Matches(M)) << "mesh " << m;
            const MeshBVH Alone(M);
            EXPECT_EQ(M.CollisionIndex->ContentHash(), Alone.ContentHash()) << "seed " << Seed << " mesh " << m;
        }
    }
}

// A turned, subdivided box: triangles in the box tree, in axis planes and
// with edge lines of several directions.
Mesh Sample() {
    std::vector<Vec3f> V;
    std::vector<vx::test::Tri> T;
    for (int y = 0; y <= 4; ++y)
        for (int x = 0; x <= 4; ++x) V.push_back({float(x), float(y), 0});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const int A = y * 5 + x;
            T.push_back({A, A + 1, A + 6});
            T.push_back({A, A + 6, A + 5});
        }
    const int Top = int(V.size());
    V.push_back({0.5f, 0.25f, 3});
    V.push_back({3.5f, 1.0f, 2});
    V.push_back({1.0f, 3.75f, 4});
    T.push_back({Top, Top + 1, Top + 2});
    return vx::test::MakeMesh(V, T);
}

TEST(CollisionIndexes, ContentHashTellsDifferentIndexesApart) {
    const Mesh Base = Sample();
    const uint64_t Hash = MeshBVH(Base).ContentHash();
    EXPECT_EQ(MeshBVH(Sample()).ContentHash(), Hash);  // the same geometry elsewhere in memory
    struct Change {
        const char* Name;
        std::function<void(Mesh&)> Apply;
    };
    const std::vector<Change> Changes = {
        {"floor corner one float step up", [](Mesh& M) { M.Vertices[6].Z = std::nextafter(0.0f, 1.0f); }},
        {"slanted corner moved", [](Mesh& M) { M.Vertices[26].X = 3.25f; }},
        {"floor cell moved sideways", [](Mesh& M) { M.Vertices[12].X = 2.5f; }},
        {"last triangle dropped", [](Mesh& M) { M.DeleteTriangle(uint32_t(M.TriangleCount - 1)); }},
        {"first triangle dropped", [](Mesh& M) { M.DeleteTriangle(0); }},
    };
    for (const Change& C : Changes) {
        Mesh M = Sample();
        C.Apply(M);
        M.ComputeFaceNormals();
        EXPECT_NE(MeshBVH(M).ContentHash(), Hash) << C.Name;
    }
}

}  // namespace

}  // namespace vx
