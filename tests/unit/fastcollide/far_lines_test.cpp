// The indexed segment test against the scan on meshes whose edges have
// nearly one direction each (a terrain, a dense torus, triangle soups with
// slivers, a town whose roofs lie in as many axis planes as there are houses)
// and on the bundled and a stress level: probes that graze edges,
// run through points exactly on the float lattice of an edge's line far
// beyond the edge (where the scan accepts the triangle), hit corners, go
// straight up and down or sideways, leave the mesh's region, or are huge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tests/unit/fastcollide/FastCollideUtil.h"
#include "tests/unit/fastcollide/ShapeMeshes.h"

namespace vx {

namespace {

using fctest::ExpectSameAsScan;
using fctest::Random;

Vec3f F3(double X, double Y, double Z) { return {float(X), float(Y), float(Z)}; }

const Vec3f& Corner(const Mesh& M, int32_t t, int k) { return M.Vertices[M.Faces[t][k]]; }

struct Tally {
    int Probes = 0, Hits = 0, Beyond = 0;
};

// Whether the scan's hit for S-E lies outside the accepting triangle's box.
bool AcceptedBeyond(const Mesh& M, const Vec3f& S, const Vec3f& E) {
    const int32_t t = fctest::FirstPassing(M, S, E);
    if (t < 0) return false;
    Vec3f P;
    SegmentPassesTriangle(M, t, S, E, P);
    for (int c = 0; c < 3; ++c) {
        float Lo = (&Corner(M, t, 0).X)[c], Hi = Lo;
        for (int k = 1; k < 3; ++k) {
            Lo = std::min(Lo, (&Corner(M, t, k).X)[c]);
            Hi = std::max(Hi, (&Corner(M, t, k).X)[c]);
        }
        if ((&P.X)[c] < Lo || (&P.X)[c] > Hi) return true;
    }
    return false;
}

// A point X = A + K (B - A) on the line of an edge, when every coordinate is
// a float exactly (the lattice of the line, where the scan's zero test holds).
bool LatticePoint(const Vec3f& A, const Vec3f& B, double K, Vec3f& X) {
    const double P[3] = {A.X + K * (double(B.X) - A.X), A.Y + K * (double(B.Y) - A.Y), A.Z + K * (double(B.Z) - A.Z)};
    X = F3(P[0], P[1], P[2]);
    return double(X.X) == P[0] && double(X.Y) == P[1] && double(X.Z) == P[2];
}

// Probes of every kind around one mesh; each compared with the scan.
void ProbeMesh(const Mesh& M, uint64_t Seed, int Count, Tally& T) {
    Random R(Seed);
    const double Size = std::max({M.MaxX - M.MinX, M.MaxY - M.MinY, M.MaxZ - M.MinZ, 1.0f});
    for (int n = 0; n < Count && !::testing::Test::HasFailure(); ++n) {
        const int32_t t = R.Int(0, M.TriangleCount - 1);
        const int k = R.Int(0, 2);
        const Vec3f A = Corner(M, t, k), B = Corner(M, t, (k + 1) % 3);
        Vec3f S, E, X = A;
        const int Kind = R.Int(0, 7);
        if (Kind <= 2) {
            // Through a lattice point of the edge's line beyond the edge (or
            // a corner, or the edge's middle when none lies in reach).
            static const double Ks[] = {2, -1, 3, -2, 5, -4, 9, 17, -33};
            if (!LatticePoint(A, B, Ks[R.Int(0, 8)], X) && !LatticePoint(A, B, 0.5, X)) X = B;
        } else if (Kind == 3) {
            X = R.Int(0, 1) ? A : B;  // a corner
        } else if (Kind == 4) {
            // Grazing the edge: a point on it, a hair to one side.
            const double U = R.Unit(), Eps = std::pow(10.0, R.Real(-7, -3)) * (R.Int(0, 1) ? 1 : -1);
            X = F3(A.X + U * (double(B.X) - A.X) + Eps, A.Y + U * (double(B.Y) - A.Y) - Eps,
                   A.Z + U * (double(B.Z) - A.Z));
        } else {
            X = F3(R.Real(M.MinX, M.MaxX), R.Real(M.MinY, M.MaxY), R.Real(M.MinZ, M.MaxZ));
        }
        double D[3];
        const int Dir = R.Int(0, 4);
        if (Dir == 0) {
            D[0] = 0, D[1] = 0, D[2] = 1;  // vertical
        } else if (Dir == 1) {
            D[0] = R.Real(-1, 1), D[1] = R.Real(-1, 1), D[2] = R.Real(-1, 1) * 1e-3;  // nearly level
        } else {
            D[0] = R.Real(-1, 1), D[1] = R.Real(-1, 1), D[2] = R.Real(-1, 1);
        }
        // Mostly probe-sized; some long, some reaching far out of the
        // mesh's region, a few huge.
        const int Reach = R.Int(0, 19);
        const double L = Reach < 14 ? std::pow(10.0, R.Real(-1, 1.3)) : Reach < 18 ? Size * R.Real(0.1, 1) :
                         Reach < 19 ? Size * 8 : 1e32;
        const double Before = R.Real(0.05, 0.95);
        S = F3(X.X + D[0] * L * Before, X.Y + D[1] * L * Before, X.Z + D[2] * L * Before);
        E = F3(X.X - D[0] * L * (1 - Before), X.Y - D[1] * L * (1 - Before), X.Z - D[2] * L * (1 - Before));
        if (R.Int(0, 1)) std::swap(S, E);
        ++T.Probes;
        if (ExpectSameAsScan(M, S, E)) ++T.Hits;
        if (AcceptedBeyond(M, S, E)) ++T.Beyond;
    }
}

struct MeshCase {
    const char* Name;
    std::function<Mesh()> Make;
    int Probes;
    bool Far;  // many edge lines in no axis plane: the index files them by place
};

Mesh Shifted(Mesh M, double DX, double DY, double DZ) {
    for (Vec3f& V : M.Vertices) V = F3(V.X + DX, V.Y + DY, V.Z + DZ);
    M.ComputeFaceNormals();
    M.ComputeBounds();
    return M;
}

const std::vector<MeshCase>& Cases() {
    static const std::vector<MeshCase> List = {
        {"terrain 64x64", [] { return shapes::Terrain(64, 8, 30, 6, 3).Make(); }, 2000, true},
        {"terrain far from the origin",
         [] { return Shifted(shapes::Terrain(48, 2.5, 4, 1, 4).Make(), 40961.5, -20480.25, 3001); }, 2000, true},
        {"flat-topped terrain, grid spacing 1", [] { return shapes::Terrain(40, 1, 0.5, 0, 5).Make(); }, 1500, true},
        {"torus 102k", [] { return shapes::Torus(320, 160, 300, 100, Vec3f{10, -20, 5}).Make(); }, 120, true},
        {"town of houses at many heights", [] { return shapes::Town(12000).Make(); }, 2000, true},
        {"soup with slivers", [] { return shapes::Soup(3000, 400, 11).Make(); }, 1500, true},
        {"soup of slivers, small and far", [] { return Shifted(shapes::Soup(900, 3, 12).Make(), -777.75, 91.5, 0); },
         1500, true},
    };
    return List;
}

class FarLineMeshes : public ::testing::TestWithParam<std::size_t> {};

TEST_P(FarLineMeshes, IndexedSegmentTestMatchesScanBitForBit) {
    const MeshCase& Case = Cases()[GetParam()];
    Mesh M = Case.Make();
    M.BuildCollisionIndex();
    ASSERT_TRUE(M.CollisionIndex);
    const MeshBVH& Index = *M.CollisionIndex;
    if (Case.Far) {
        EXPECT_GT(Index.Stats().FarLines, 0u) << Case.Name;
    }
    Tally T;
    ProbeMesh(M, 1000 + GetParam(), Case.Probes, T);
    EXPECT_GT(T.Hits, T.Probes / 20) << Case.Name;
    EXPECT_GT(T.Beyond, 0) << Case.Name << ": no probe was accepted on an edge's line beyond its triangle";
    if (Case.Far) {
        // The probes inside the mesh's region were answered by the far lines'
        // trees, and only those that left it asked the line groups.
        EXPECT_GT(Index.Counters.FarChecked, 0u) << Case.Name;
        EXPECT_LT(Index.Counters.FarMissed, Index.Counters.Queries / 3) << Case.Name;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, FarLineMeshes, ::testing::Range<std::size_t>(0, 7),
                         [](const ::testing::TestParamInfo<std::size_t>& I) {
                             std::string N = Cases()[I.param].Name;
                             for (char& C : N)
                                 if (!std::isalnum(static_cast<unsigned char>(C))) C = '_';
                             return N;
                         });

// The bundled level and a stress level, every mesh: their far lines (where a
// mesh has enough) go the same way.
TEST(FarLineLevels, BundledAndStressLevelsMatchScan) {
    Level Bundled;
    Bundled.DecodeTextures = false;
    Bundled.LoadFromFile(std::string(VX_SOURCE_DIR) + "/data/gms files/VXktm1.gms", [](const std::string&) {});
    Level Stress = fctest::StressScene(30000, 9);
    for (Level* Scene : {&Bundled, &Stress}) {
        Scene->RemoveHiddenTriangles();
        Scene->BuildCollisionIndexes();
        Tally T;
        uint64_t Seed = 1;
        for (const Mesh& M : Scene->Meshes) {
            if (M.TriangleCount == 0) continue;
            ProbeMesh(M, Seed++, 60, T);
            ASSERT_FALSE(HasFailure());
        }
        EXPECT_GT(T.Hits, T.Probes / 20);
        EXPECT_GT(T.Beyond, 0);
    }
}

}  // namespace

}  // namespace vx
