// The indexed segment test against the scan on randomised stress levels:
// probes of every kind, compared bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>
#include <cmath>
#include <string>

#include "tests/support/MeshBuilder.h"
#include "tests/unit/fastcollide/FastCollideUtil.h"

namespace vx {

namespace {

using fctest::Corner;
using fctest::ExpectSameAsScan;
using fctest::F3;
using fctest::Random;


// True when the scan's answer for S-E lies outside the accepting triangle's
// own box: the crossing was accepted on an edge line beyond the triangle.
bool AcceptedBeyondTriangle(const Mesh& M, const Vec3f& S, const Vec3f& E) {
    const int32_t t = fctest::FirstPassing(M, S, E);
    if (t < 0) return false;
    Vec3f P;
    SegmentPassesTriangle(M, t, S, E, P);
    const float* PV = &P.X;
    for (int c = 0; c < 3; ++c) {
        float Lo = (&Corner(M, t, 0).X)[c], Hi = Lo;
        for (int k = 1; k < 3; ++k) {
            Lo = std::min(Lo, (&Corner(M, t, k).X)[c]);
            Hi = std::max(Hi, (&Corner(M, t, k).X)[c]);
        }
        if (PV[c] < Lo || PV[c] > Hi) return true;
    }
    return false;
}

struct Tally {
    int Probes = 0, Hits = 0, Beyond = 0;
};

// Probes of one mesh: random ones around it, vertical ones through exact
// vertex coordinates, and probes through points on the lines of the mesh's
// edges (inside the edge, at a corner, or beyond it) from varied directions.
void ProbeMesh(const Mesh& M, Random& R, int Count, Tally& T) {
    if (M.TriangleCount == 0) return;
    const double Pad = 4;
    for (int n = 0; n < Count; ++n) {
        Vec3f S, E;
        const int Kind = R.Int(0, 9);
        const int32_t t = R.Int(0, M.TriangleCount - 1);
        const int k = R.Int(0, 2);
        const Vec3f A = Corner(M, t, k), B = Corner(M, t, (k + 1) % 3);
        if (Kind == 0) {
            // Anywhere around the mesh, any direction, short or long.
            S = F3(R.Real(M.MinX - Pad, M.MaxX + Pad), R.Real(M.MinY - Pad, M.MaxY + Pad),
                   R.Real(M.MinZ - Pad, M.MaxZ + Pad));
            const double L = std::pow(10.0, R.Real(-1, 1.5));
            E = F3(S.X + R.Real(-L, L), S.Y + R.Real(-L, L), S.Z + R.Real(-L, L));
        } else if (Kind == 1) {
            // Straight down or up through a corner's X and another corner's Y.
            const Vec3f C = Corner(M, R.Int(0, M.TriangleCount - 1), R.Int(0, 2));
            const double Up = R.Real(0.01, 9), Down = R.Real(0.01, 9);
            S = F3(A.X, C.Y, A.Z + Up);
            E = F3(A.X, C.Y, A.Z - Down);
            if (R.Int(0, 1)) std::swap(S, E);
        } else if (Kind >= 7) {
            // From afar towards a point X of the triangle (on an edge for
            // Kind 8, a corner for Kind 9), stopping just short of it or just
            // past it: only the rounding of the crossing decides whether it
            // lies inside.
            const Vec3f C = Corner(M, t, (k + 2) % 3);
            double U = R.Unit(), V = R.Unit();
            if (U + V > 1) U = 1 - U, V = 1 - V;
            if (Kind == 8) V = 0;
            if (Kind == 9) U = V = 0;
            const double X[3] = {A.X + U * (double(B.X) - A.X) + V * (double(C.X) - A.X),
                                 A.Y + U * (double(B.Y) - A.Y) + V * (double(C.Y) - A.Y),
                                 A.Z + U * (double(B.Z) - A.Z) + V * (double(C.Z) - A.Z)};
            const double D[3] = {R.Real(-1, 1), R.Real(-1, 1), R.Real(-1, 1)};
            const double L = std::pow(10.0, R.Real(0, 2));
            const double Eps = L * std::pow(10.0, R.Real(-9, -4)) * (R.Int(0, 1) ? 1 : -1);
            S = F3(X[0] + D[0] * L, X[1] + D[1] * L, X[2] + D[2] * L);
            E = F3(X[0] + D[0] * Eps, X[1] + D[1] * Eps, X[2] + D[2] * Eps);
        } else {
            // Through X on the line of edge A-B: at a fraction, a corner, or
            // a whole number of edge lengths beyond.
            static const double Fractions[] = {0, 1, 0.5, 0.25, -1, 2, -3, 5, -17, 40};
            const double F = Kind == 2 ? R.Real(-2, 3) : Fractions[R.Int(0, 9)];
            const Vec3f X = F3(A.X + F * (double(B.X) - A.X), A.Y + F * (double(B.Y) - A.Y),
                                   A.Z + F * (double(B.Z) - A.Z));
            double D[3];
            const int Dir = R.Int(0, 3);
            if (Dir == 0) {
                D[0] = 0, D[1] = 0, D[2] = 1;  // vertical
            } else if (Dir == 1) {
                D[0] = R.Int(-1, 1), D[1] = R.Int(-1, 1), D[2] = 1;  // 45 degree steps
            } else {
                D[0] = R.Real(-1, 1), D[1] = R.Real(-1, 1), D[2] = R.Real(-1, 1);
                if (Dir == 3) D[2] *= std::pow(10.0, R.Real(-7, -1));  // shallow
            }
            const double L = std::pow(10.0, R.Real(-1, 1.2));
            const double Before = R.Real(0.05, 0.95);
            S = F3(X.X + D[0] * L * Before, X.Y + D[1] * L * Before, X.Z + D[2] * L * Before);
            E = F3(X.X - D[0] * L * (1 - Before), X.Y - D[1] * L * (1 - Before),
                   X.Z - D[2] * L * (1 - Before));
        }
        ++T.Probes;
        if (ExpectSameAsScan(M, S, E)) ++T.Hits;
        if (AcceptedBeyondTriangle(M, S, E)) ++T.Beyond;
        if (::testing::Test::HasFailure()) return;
    }
}

// Levels near the origin, and moved far from it (every coordinate then
// carries fewer bits below the point and the roundings grow).
struct LevelCase {
    uint64_t Seed;
    double Offset[3];
};

class RandomLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(RandomLevels, IndexedSegmentTestMatchesScanBitForBit) {
    const LevelCase& Case = GetParam();
    Level Scene = fctest::StressScene(6000, Case.Seed);
    for (Mesh& M : Scene.Meshes) {
        for (Vec3f& V : M.Vertices)
            V = F3(V.X + Case.Offset[0], V.Y + Case.Offset[1], V.Z + Case.Offset[2]);
        M.ComputeFaceNormals();
        M.ComputeBounds();
    }
    Scene.RemoveHiddenTriangles();
    Scene.BuildCollisionIndexes();
    Random R(Case.Seed);
    Tally T;
    for (const Mesh& M : Scene.Meshes) {
        ProbeMesh(M, R, 400, T);
        ASSERT_FALSE(HasFailure());
    }
    // The cases must include hits, and hits accepted on an edge line beyond
    // the accepting triangle (which a tree of triangle boxes alone would miss).
    EXPECT_GT(T.Hits, T.Probes / 10);
    EXPECT_GT(T.Beyond, 0);
    std::size_t Scans = 0, Queries = 0;
    for (const Mesh& M : Scene.Meshes) {
        Scans += M.CollisionIndex->Counters.Scans;
        Queries += M.CollisionIndex->Counters.Queries;
    }
    // Only the shallow probes whose Z extent drowns in rounding may scan.
    EXPECT_LT(Scans, Queries / 10);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomLevels,
                         ::testing::Values(LevelCase{1, {0, 0, 0}}, LevelCase{2, {0, 0, 0}},
                                           LevelCase{3, {4096.37, -8191.1, 517.3}},
                                           LevelCase{4, {-1e5, 3.3e5, -77.7}},
                                           LevelCase{5, {0.1, 0.2, 0.3}}));

// A tilted grid of short edges far from the origin: the lines through its
// edges are lifted onto planes that are not axis planes, and every rounding
// of a corner tilts a line by much more over the grid's width.
TEST(RandomSegments, TiltedFineGridFarAway) {
    const double Offset[3] = {30011.3, -20003.7, 5003.1}, Cell = 1.0 / 16;
    const int N = 48;
    std::vector<Vec3f> V;
    std::vector<std::array<int, 3>> T;
    for (int y = 0; y <= N; ++y)
        for (int x = 0; x <= N; ++x)
            V.push_back(F3(Offset[0] + x * Cell, Offset[1] + y * Cell,
                           Offset[2] + 0.375 * x * Cell + 0.25 * y * Cell));
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const int A = y * (N + 1) + x;
            T.push_back({A, A + 1, A + N + 2});
            T.push_back({A, A + N + 2, A + N + 1});
        }
    std::vector<vx::test::Tri> Tris(T.begin(), T.end());
    Mesh Mesh = vx::test::MakeMesh(V, Tris);
    Mesh.BuildCollisionIndex();
    Random R(77);
    Tally Count;
    ProbeMesh(Mesh, R, 6000, Count);
    EXPECT_GT(Count.Hits, Count.Probes / 10);
    EXPECT_GT(Count.Beyond, 0);
}

}  // namespace

}  // namespace vx
