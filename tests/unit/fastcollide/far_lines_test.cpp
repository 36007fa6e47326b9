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
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/unit/fastcollide/FastCollideUtil.h"
#include "tests/unit/fastcollide/ShapeMeshes.h"

namespace vx {

namespace {

using fctest::Corner;
using fctest::ExpectSameAsScan;
using fctest::F3;
using fctest::Random;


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

// The index's segment test (through Index, which may be a copy of the mesh's
// own) against the scan, bit for bit; returns the scan's hit flag.
bool ExpectIndexSameAsScan(const MeshBVH& Index, const Mesh& M, const Vec3f& S, const Vec3f& E) {
    const Vec3f Sentinel{-7.25f, 3.5f, 1e30f};
    bool HitScan = false, HitIndex = true;
    Vec3f PScan = Sentinel, PIndex = Sentinel;
    M.IntersectSegmentScan(HitScan, PScan, S.X, S.Y, S.Z, E.X, E.Y, E.Z);
    Index.IntersectSegment(M, HitIndex, PIndex, S, E);
    EXPECT_EQ(HitIndex, HitScan) << "segment (" << S.X << ", " << S.Y << ", " << S.Z << ") - (" << E.X << ", "
                                 << E.Y << ", " << E.Z << ")";
    EXPECT_EQ(0, std::memcmp(&PIndex, &PScan, sizeof PIndex))
        << "point (" << PIndex.X << ", " << PIndex.Y << ", " << PIndex.Z << ") vs scan (" << PScan.X << ", "
        << PScan.Y << ", " << PScan.Z << ")";
    return HitScan;
}

// Probes as a physics step sends them, near a point X: the ball (20 across)
// around X, from its centre out to its surface and from each surface point
// to where it moves, and, among them, probes through X itself (X a lattice
// point of an edge's line beyond its edge, where the scan accepts the
// triangle far from its box). Frames move X a little at a time, so that
// successive steps stay in one region, cross into the next and come back.
void ProbeBall(const MeshBVH& Index, const Mesh& M, const Vec3f& X, Random& R, int Probes, Tally& T) {
    for (int n = 0; n < Probes && !::testing::Test::HasFailure(); ++n) {
        double D[3] = {R.Real(-1, 1), R.Real(-1, 1), R.Real(-1, 1)};
        const double L = std::sqrt(D[0] * D[0] + D[1] * D[1] + D[2] * D[2]) + 1e-9;
        for (double& V : D) V *= 10 / L;
        Vec3f S, E;
        const int Kind = R.Int(0, 3);
        if (Kind == 0) {
            S = X, E = F3(X.X + D[0], X.Y + D[1], X.Z + D[2]);  // centre to surface
        } else if (Kind == 1) {
            // A surface point moving by a step of up to a few units.
            S = F3(X.X + D[0], X.Y + D[1], X.Z + D[2]);
            E = F3(S.X + R.Real(-3, 3), S.Y + R.Real(-3, 3), S.Z + R.Real(-3, 3));
        } else {
            // Through X, from one side of the ball to the other.
            const double Before = R.Real(0.05, 0.95);
            S = F3(X.X + D[0] * Before, X.Y + D[1] * Before, X.Z + D[2] * Before);
            E = F3(X.X - D[0] * (1 - Before), X.Y - D[1] * (1 - Before), X.Z - D[2] * (1 - Before));
        }
        ++T.Probes;
        if (ExpectIndexSameAsScan(Index, M, S, E)) ++T.Hits;
        if (AcceptedBeyond(M, S, E)) ++T.Beyond;
    }
}

// A lattice point of a random edge's line beyond its edge (or a corner).
Vec3f EdgeLatticePoint(const Mesh& M, Random& R) {
    const int32_t t = R.Int(0, M.TriangleCount - 1);
    const int k = R.Int(0, 2);
    const Vec3f A = Corner(M, t, k), B = Corner(M, t, (k + 1) % 3);
    static const double Ks[] = {2, -1, 3, -2};
    Vec3f X;
    if (!LatticePoint(A, B, Ks[R.Int(0, 3)], X) && !LatticePoint(A, B, 0.5, X)) X = B;
    return X;
}

// Steps of a ball walking about a mesh: at each stop a few frames that move
// the ball by a unit or two (the region of recent probes serves them), then
// a jump elsewhere. Expects the region to have served most probes.
void WalkBall(const MeshBVH& Index, const Mesh& M, uint64_t Seed, int Stops, Tally& T) {
    Random R(Seed);
    for (int s = 0; s < Stops && !::testing::Test::HasFailure(); ++s) {
        Vec3f X = EdgeLatticePoint(M, R);
        for (int Frame = 0; Frame < 4; ++Frame) {
            ProbeBall(Index, M, X, R, 12, T);
            X = F3(X.X + R.Real(-2, 2), X.Y + R.Real(-2, 2), X.Z + R.Real(-1, 1));
        }
    }
}

// Probes whose ends lie on the grid regions are aligned to (multiples of 16)
// and a float step to either side, and probes that run along such a plane:
// the region's bounds are met exactly from both sides.
void ProbeRegionBounds(const MeshBVH& Index, const Mesh& M, uint64_t Seed, int Count, Tally& T) {
    Random R(Seed);
    auto Snap = [&](float V) {
        float G = float(std::round(V / 16.0) * 16 + 16 * R.Int(-1, 1));
        const int Step = R.Int(-1, 1);
        if (Step != 0) G = std::nextafter(G, Step > 0 ? 1e30f : -1e30f);
        return G;
    };
    for (int n = 0; n < Count && !::testing::Test::HasFailure(); ++n) {
        const Vec3f X = EdgeLatticePoint(M, R);
        Vec3f S = X, E = X;
        for (float* V : {&S.X, &S.Y, &S.Z, &E.X, &E.Y, &E.Z})
            if (R.Int(0, 2) == 0) *V = Snap(*V);
        (&E.X)[R.Int(0, 2)] += float(R.Real(-8, 8));
        ++T.Probes;
        if (ExpectIndexSameAsScan(Index, M, S, E)) ++T.Hits;
    }
}

const std::vector<MeshCase>& RegionCases() {
    static const std::vector<MeshCase> List = {
        {"terrain 64x64", [] { return shapes::Terrain(64, 8, 30, 6, 3).Make(); }, 0, true},
        {"terrain far from the origin",
         [] { return Shifted(shapes::Terrain(48, 2.5, 4, 1, 4).Make(), 40961.5, -20480.25, 3001); }, 0, true},
        {"soup of slivers, small and far", [] { return Shifted(shapes::Soup(900, 3, 12).Make(), -777.75, 91.5, 0); },
         0, true},
    };
    return List;
}

// Successive probes near each other share the far lines gathered for a
// region around the first of them; the results stay the scan's.
TEST(FarLineRegions, BallStepsAndRegionBoundsMatchScan) {
    for (const MeshCase& Case : RegionCases()) {
        SCOPED_TRACE(Case.Name);
        Mesh M = Case.Make();
        M.BuildCollisionIndex();
        ASSERT_TRUE(M.CollisionIndex);
        const MeshBVH& Index = *M.CollisionIndex;
        ASSERT_GT(Index.Stats().FarLines, 0u);
        Tally T;
        WalkBall(Index, M, 77, 25, T);
        ProbeRegionBounds(Index, M, 78, 400, T);
        EXPECT_GT(T.Hits, T.Probes / 20);
        EXPECT_GT(T.Beyond, 0);
        const MeshBVH::QueryStats& C = Index.Counters;
        EXPECT_GT(C.FarFromRegion, C.Queries / 2);
        EXPECT_GE(C.FarRegions, 1u);
        EXPECT_LT(C.FarRegions, C.FarFromRegion / 4);
    }
}

// Two indexes of meshes over one place queried in turn on one thread, then
// an index destroyed and another built in its storage between queries: each
// query must use its own index's lines, never those gathered for another.
TEST(FarLineRegions, AlternatingAndRebuiltIndexesMatchScan) {
    const Mesh A = shapes::Terrain(40, 8, 30, 6, 21).Make();
    const Mesh B = Shifted(shapes::Terrain(40, 8, 24, 5, 22).Make(), 0.5, -0.25, 3);
    const MeshBVH IA(A), IB(B);
    ASSERT_GT(IA.Stats().FarLines, 0u);
    ASSERT_GT(IB.Stats().FarLines, 0u);
    Random R(5);
    Tally T;
    for (int n = 0; n < 30 && !HasFailure(); ++n) {
        const Vec3f X = EdgeLatticePoint(n % 2 ? A : B, R);
        for (int k = 0; k < 6; ++k) {
            ProbeBall(IA, A, X, R, 2, T);
            ProbeBall(IB, B, X, R, 2, T);
        }
    }
    EXPECT_GT(T.Beyond, 0);
    EXPECT_GT(IA.Counters.FarFromRegion, 0u);
    EXPECT_GT(IA.Counters.FarRegions, 100u);  // every switch gathers anew

    std::optional<MeshBVH> Slot;
    for (int Round = 0; Round < 4 && !HasFailure(); ++Round) {
        const Mesh& M = Round % 2 ? B : A;
        Slot.emplace(M);  // the same storage every time
        Random RR(40 + Round);
        Tally TT;
        for (int n = 0; n < 8; ++n) ProbeBall(*Slot, M, EdgeLatticePoint(M, RR), RR, 20, TT);
        EXPECT_GT(Slot->Counters.FarFromRegion, 0u);
        Slot.reset();
    }
}

// Threads keep their own regions: two threads walking different parts of
// one mesh at once, each through its own copy of the index (copies share
// their far lines' identity), get the scan's results.
TEST(FarLineRegions, TwoThreadsAtOnceMatchScan) {
    const Mesh M = shapes::Terrain(48, 8, 30, 6, 31).Make();
    const MeshBVH Index(M);
    ASSERT_GT(Index.Stats().FarLines, 0u);
    const MeshBVH Copies[2] = {Index, Index};
    Tally T[2];
    std::thread Workers[2];
    for (int w = 0; w < 2; ++w)
        Workers[w] = std::thread([&, w] { WalkBall(Copies[w], M, 90 + w, 15, T[w]); });
    for (std::thread& W : Workers) W.join();
    for (int w = 0; w < 2; ++w) {
        EXPECT_GT(T[w].Hits, 0);
        EXPECT_GT(Copies[w].Counters.FarFromRegion, Copies[w].Counters.Queries / 2);
    }
}

}  // namespace

}  // namespace vx
