// Hidden-triangle removal, fast against straightforward: the same triangles
// kept, in the same order, with the same bounds, in every mode, on hand-made
// scenes where a pruning shortcut would go wrong and on randomised levels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "reference/Reference.h"
#include "tests/support/MeshBuilder.h"
#include "tests/unit/fastcollide/FastCollideUtil.h"

namespace vx {

namespace {

using fctest::Random;
using vx::test::Tri;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

template <class T>
bool SameBytes(const std::vector<T>& A, const std::vector<T>& B) {
    return A.size() == B.size() && (A.empty() || std::memcmp(A.data(), B.data(), A.size() * sizeof(T)) == 0);
}

// Runs both removals on copies of Scene and compares every field they touch.
// Returns the triangles the straightforward one kept, per mesh.
std::vector<int32_t> ExpectSameRemoval(const Level& Scene,
                                       HiddenTriangleRemoval Mode = HiddenTriangleRemoval::AllMeshes) {
    Level Fast = test::LevelOf(Scene.Meshes), Straight = test::LevelOf(Scene.Meshes);
    Fast.RemoveHiddenTriangles(Mode);
    RemoveHiddenTrianglesScan(Straight, Mode);
    std::vector<int32_t> Kept;
    for (std::size_t m = 0; m < Scene.Meshes.size(); ++m) {
        const Mesh& F = Fast.Meshes[m];
        const Mesh& S = Straight.Meshes[m];
        const std::string Which = "mesh " + std::to_string(m);
        EXPECT_EQ(F.TriangleCount, S.TriangleCount) << Which;
        EXPECT_TRUE(SameBytes(F.Faces, S.Faces)) << Which;
        EXPECT_TRUE(SameBytes(F.FaceNormals, S.FaceNormals)) << Which;
        EXPECT_TRUE(SameBytes(F.FaceTexCoords, S.FaceTexCoords)) << Which;
        EXPECT_TRUE(SameBytes(F.FaceColors, S.FaceColors)) << Which;
        EXPECT_TRUE(SameBytes(F.KeepFlags, S.KeepFlags)) << Which;
        const float BF[6] = {F.MaxX, F.MaxY, F.MaxZ, F.MinX, F.MinY, F.MinZ};
        const float BS[6] = {S.MaxX, S.MaxY, S.MaxZ, S.MinX, S.MinY, S.MinZ};
        EXPECT_EQ(std::memcmp(BF, BS, sizeof BF), 0) << Which << " bounds";
        const int32_t IF[6] = {F.MaxXIndex, F.MaxYIndex, F.MaxZIndex, F.MinXIndex, F.MinYIndex, F.MinZIndex};
        const int32_t IS[6] = {S.MaxXIndex, S.MaxYIndex, S.MaxZIndex, S.MinXIndex, S.MinYIndex, S.MinZIndex};
        EXPECT_EQ(std::memcmp(IF, IS, sizeof IF), 0) << Which << " bound indexes";
        Kept.push_back(S.TriangleCount);
    }
    return Kept;
}

Mesh Cube(Vec3f Lo, Vec3f Hi) { return test::MakeCube(Lo, Hi); }

// A floor of N x N unit cells at height 0 (two triangles each, normal up),
// over X, Y in [0, N]: a mesh of 2 N^2 triangles that is not closed.
Mesh Floor(int N) {
    std::vector<Vec3f> V;
    std::vector<Tri> T;
    for (int y = 0; y <= N; ++y)
        for (int x = 0; x <= N; ++x) V.push_back({float(x), float(y), 0});
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const int A = y * (N + 1) + x;
            T.push_back({A, A + 1, A + N + 2});
            T.push_back({A, A + N + 2, A + N + 1});
        }
    return vx::test::MakeMesh(V, T);
}

// The cube from Lo to Hi turned by Angle degrees about the vertical line
// through its centre.
Mesh TurnedCube(Vec3f Lo, Vec3f Hi, double Angle) {
    Mesh M = Cube(Lo, Hi);
    const double C = std::cos(Angle * 3.14159265358979 / 180), S = std::sin(Angle * 3.14159265358979 / 180);
    const double CX = 0.5 * (double(Lo.X) + Hi.X), CY = 0.5 * (double(Lo.Y) + Hi.Y);
    for (Vec3f& V : M.Vertices) {
        const double DX = V.X - CX, DY = V.Y - CY;
        V = {float(CX + DX * C - DY * S), float(CY + DX * S + DY * C), V.Z};
    }
    M.ComputeFaceNormals();
    M.ComputeBounds();
    return M;
}

// The cube from Lo to Hi without its top (two triangles): not closed.
Mesh OpenCube(Vec3f Lo, Vec3f Hi) {
    std::vector<Tri> Faces = vx::test::BoxTriangles();
    Faces.erase(Faces.begin() + 2, Faces.begin() + 4);
    return vx::test::MakeMesh(vx::test::BoxCorners(Lo, Hi), Faces);
}

struct RemovalCase {
    const char* Name;
    std::vector<Mesh> Meshes;
    std::vector<int32_t> Kept;  // per mesh, as the straightforward removal leaves them
    std::vector<int32_t> KeptClosedOnly;  // the same with only closed meshes enclosing
};

void PrintTo(const RemovalCase& C, std::ostream* Os) { *Os << C.Name; }

std::vector<RemovalCase> Cases() {
    std::vector<RemovalCase> Out;
    // A mesh without triangles contains every point: every triangle of a
    // mesh whose box overlaps its box goes, far outside its own box too.
    Out.push_back({"EmptyMeshContainsEverything",
                   {vx::test::MakeMesh({{0, 0, 0}, {1, 1, 1}}, {}), Cube({-50, -50, -50}, {0.5f, 0.5f, 0.5f})},
                   {0, 0}, {0, 12}});
    // One triangle is a half-space: it contains a box below it that reaches
    // far beyond the triangle's own box (and the triangle lies on the box).
    Out.push_back({"HalfSpaceBeyondItsBox",
                   {vx::test::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}),
                    Cube({-40, -40, -10}, {40, 40, 0})},
                   {0, 0}, {0, 12}});
    // Zero-area triangles (NaN normals) put no point in front. The two, one
    // the other reversed, share every edge: closed, they still enclose.
    Out.push_back({"NaNNormalsOnly",
                   {vx::test::MakeMesh({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}, {2, 1, 0}}),
                    Cube({1, -1, -1}, {3, 1, 1})},
                   {2, 0}, {2, 0}});
    // Meshes without triangles enclose every cube whose box meets theirs,
    // touching on a face or a corner too, and are paired with solid meshes
    // only: from either side of the sweep, on ties of the low X, and never
    // with each other.
    Out.push_back({"HollowMeshesOnlyEnclose",
                   {Cube({0, 0, 0}, {1, 1, 1}), Cube({10, 0, 0}, {11, 1, 1}), Cube({20, 0, 0}, {21, 1, 1}),
                    Cube({30, 0, 0}, {31, 1, 1}), Cube({40, 0, 0}, {41, 1, 1}),
                    vx::test::MakeMesh({{1, 0, 0}, {2, 1, 1}}, {}),        // starts on A's high X
                    vx::test::MakeMesh({{9, 5, 0}, {10.5f, 6, 1}}, {}),    // meets B in X only
                    vx::test::MakeMesh({{20, 0, 0}, {20, 0, 0}}, {}),      // a point on C's corner
                    vx::test::MakeMesh({{20, 0, 0}, {20, 0, 0}}, {}),      // the same point again
                    vx::test::MakeMesh({{39, 0, 0}, {45, 1, 1}}, {})},     // around E
                   {0, 12, 0, 12, 0, 0, 0, 0, 0, 0}, {12, 12, 12, 12, 12, 0, 0, 0, 0, 0}});
    // Shared faces go from both; a cube inside another goes whole.
    Out.push_back({"SharedFaceAndInside",
                   {Cube({0, 0, 0}, {1, 1, 1}), Cube({1, 0, 0}, {2, 1, 1}), Cube({0.25f, 0.25f, 0.25f}, {0.75f, 0.75f, 0.75f})},
                   {10, 10, 0}, {10, 10, 0}});
    // Corners exactly on the containing box's faces are inside; one float
    // step beyond is outside. (The two triangles, both facing up, contain
    // the whole cube below them.)
    Out.push_back({"OnTheFaceAndOneStepBeyond",
                   {Cube({0, 0, 0}, {1, 1, 1}),
                    vx::test::MakeMesh({{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {0, 0, std::nextafter(1.0f, 2.0f)},
                                      {1, 0, std::nextafter(1.0f, 2.0f)}, {0, 1, std::nextafter(1.0f, 2.0f)}},
                                     {{0, 1, 2}, {3, 4, 5}})},
                   {0, 1}, {12, 1}});
    // Turned boxes: their planes bound no axis box.
    Out.push_back({"TurnedContainer",
                   {TurnedCube({0, 0, 0}, {4, 4, 4}, 30), Cube({1.5f, 1.5f, 1}, {2.5f, 2.5f, 3}), Cube({3.5f, 3.5f, 1}, {5, 5, 3})},
                   {12, 0, 12}, {12, 0, 12}});
    // Vertices that are not numbers (inside everything) or are infinite; the
    // one good triangle of the second mesh contains the cube's bottom.
    Out.push_back({"NaNAndInfiniteVertices",
                   {Cube({0, 0, 0}, {4, 4, 4}),
                    vx::test::MakeMesh({{1, 1, 1}, {2, 1, 1}, {1, 2, 1}, {kNaN, 1, 1}, {1, kInf, 1}, {1, 1, -kInf}},
                                     {{0, 1, 2}, {0, 3, 2}, {0, 1, 4}, {0, 5, 2}})},
                   {10, 2}, {12, 2}});
    // Huge coordinates in the containing mesh: its tests run the plain way.
    Out.push_back({"HugeContainer",
                   {Cube({-3e30f, -3e30f, -3e30f}, {3e30f, 3e30f, 3e30f}), Cube({0, 0, 0}, {1, 1, 1})},
                   {12, 0}, {12, 0}});
    // A floor of more than 65,536 triangles with a box sunk into it: the
    // cells under the box, and the box's bottom, go.
    Out.push_back({"FloorOverSixteenBits", {Floor(190), Cube({10, 10, -2}, {14, 13, 2})},
                   {72200 - 24, 10}, {72200 - 24, 12}});
    // A box without top around a cube: a solid of five planes that encloses
    // the cube, but not closed.
    Out.push_back({"OpenBoxAroundACube", {OpenCube({0, 0, 0}, {10, 10, 10}), Cube({4, 4, 4}, {6, 6, 6})},
                   {10, 0}, {10, 12}});
    // A box whose every triangle has vertices of its own is closed, and a
    // cube sunk into its floor loses its bottom either way.
    Out.push_back({"BoxWithRepeatedVertices",
                   {vx::test::MakeUnsharedMesh(vx::test::BoxCorners({0, 0, 0}, {10, 10, 10}), vx::test::BoxTriangles()),
                    Cube({4, 4, -1}, {6, 6, 1})},
                   {12, 10}, {12, 10}});
    return Out;
}

class RemovalCases : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(RemovalCases, FastRemovalKeepsWhatTheStraightforwardOneKeeps) {
    const RemovalCase& C = GetParam();
    EXPECT_EQ(ExpectSameRemoval(test::LevelOf(C.Meshes)), C.Kept);
}

TEST_P(RemovalCases, ClosedMeshesOnly) {
    const RemovalCase& C = GetParam();
    EXPECT_EQ(ExpectSameRemoval(test::LevelOf(C.Meshes), HiddenTriangleRemoval::ClosedMeshes), C.KeptClosedOnly);
}

TEST_P(RemovalCases, OffKeepsEverything) {
    const RemovalCase& C = GetParam();
    std::vector<int32_t> All;
    for (const Mesh& M : C.Meshes) All.push_back(M.TriangleCount);
    EXPECT_EQ(ExpectSameRemoval(test::LevelOf(C.Meshes), HiddenTriangleRemoval::Off), All);
}

INSTANTIATE_TEST_SUITE_P(Table, RemovalCases, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<RemovalCase>& I) { return std::string(I.param.Name); });

// A mesh whose bounds are not numbers overlaps every box; closed or not,
// it is tested against every other mesh.
TEST(Removal, MeshWithNaNBoundsMeetsEveryMesh) {
    Mesh Odd = vx::test::MakeMesh({{kNaN, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}});
    ASSERT_TRUE(std::isnan(Odd.MaxX));
    // The same triangle and its reverse: closed.
    Mesh OddClosed = vx::test::MakeMesh({{kNaN, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{1, 2, 3}, {1, 3, 2}});
    ASSERT_TRUE(removal::IsClosed(OddClosed));
    for (const HiddenTriangleRemoval Mode : {HiddenTriangleRemoval::AllMeshes, HiddenTriangleRemoval::ClosedMeshes}) {
        ExpectSameRemoval(test::LevelOf({Cube({5, 5, 5}, {6, 6, 6}), Odd, Cube({-9, -9, -9}, {-8, -8, -8})}), Mode);
        ExpectSameRemoval(test::LevelOf({Cube({5, 5, 5}, {6, 6, 6}), OddClosed, Cube({-1, -1, -1}, {2, 2, 2})}), Mode);
    }
}

// A scene of the most meshes a scene file can hold, all without triangles
// and in one place, with a cube around them: its pairs are tested as they
// are found, not listed first (that took 68 GB), and the hollow meshes are
// not paired with each other.
TEST(Removal, ManyHollowMeshesInOnePlace) {
    std::vector<Mesh> Meshes(65534, vx::test::MakeMesh({{0, 0, 0}, {0, 0, 0}}, {}));
    Meshes.push_back(Cube({-1, -1, -1}, {1, 1, 1}));
    Level Scene = test::LevelOf(std::move(Meshes));
    Scene.RemoveHiddenTriangles();
    EXPECT_EQ(Scene.Meshes.back().TriangleCount, 0);
}

// Removal runs on every core, and a mesh of more than 2^16 triangles is
// shared out between the threads in parts. Here a floor (135,200 triangles)
// and a lid above it (80,000, facing down, with a vertex that is not a
// number so that its bounds are not numbers either) are each cut into parts
// that boxes standing across the cuts enclose from both sides, while the
// floor and the lid, as half-spaces, enclose the boxes' bottoms and tops;
// boxes nested in others go whole. Every run must keep what the
// straightforward removal keeps, whichever thread did which part.
TEST(Removal, BigMeshesSharedOutBetweenThreads) {
    const Mesh Under = Floor(200);
    std::vector<Vec3f> V{{kNaN, 0, 5}};  // first, where the bounds start from
    for (const Vec3f& P : Under.Vertices) V.push_back({P.X, P.Y, 5});
    std::vector<Tri> T;
    for (const TriangleIndices& F : Under.Faces) T.push_back({F[0] + 1, F[2] + 1, F[1] + 1});
    const Mesh Lid = vx::test::MakeMesh(V, T);
    ASSERT_TRUE(std::isnan(Lid.MaxX));
    std::vector<Mesh> Meshes{Floor(260), Lid};
    // Rows of the floor hold 520 triangles, of the lid 400: the first three
    // boxes stand on the triangles where the parts end (numbers 2^16 - 1 and
    // 2^17 - 1 of the floor, in rows 126 and 252; 2^16 - 1 of the lid, in
    // row 163) and the ones after them.
    const float At[][2] = {{5, 125}, {13, 251}, {165, 162}, {97, 125}, {181, 251}, {40, 40}};
    for (const auto& P : At) {
        const float X = P[0], Y = P[1];
        Meshes.push_back(Cube({X, Y, -2}, {X + 5, Y + 3, 7}));
        Meshes.push_back(Cube({X + 1, Y + 1, 1}, {X + 2, Y + 2, 2}));  // inside the one before
    }
    // Turned boxes bound no axis but X and Y: only their slanted sides keep
    // the floor's and the lid's far cells out, with corners of those cells
    // on the sides' lines (45 degrees about a centre on a cell corner).
    Meshes.push_back(TurnedCube({60, 60, -2}, {64, 64, 7}, 45));
    Meshes.push_back(TurnedCube({120, 126, -1}, {125, 129, 6}, 30));
    const Level Scene = test::LevelOf(std::move(Meshes));
    for (const HiddenTriangleRemoval Mode : {HiddenTriangleRemoval::AllMeshes, HiddenTriangleRemoval::ClosedMeshes})
        for (int Run = 0; Run < 2; ++Run) {
            const std::vector<int32_t> Kept = ExpectSameRemoval(Scene, Mode);
            EXPECT_LT(Kept[0], Scene.Meshes[0].TriangleCount);
            EXPECT_LT(Kept[1], Scene.Meshes[1].TriangleCount);
            EXPECT_EQ(Kept[3], 0);
        }
}

// Randomised scenes of boxes, turned boxes and subdivided faces.
class RandomRemoval : public ::testing::TestWithParam<uint64_t> {};

TEST_P(RandomRemoval, StressLevelsKeepTheSameTriangles) {
    Level Scene = fctest::StressScene(8000, GetParam());
    Random R(GetParam());
    // Nudge some meshes by amounts that put corners on, and just off, the
    // faces of others.
    for (Mesh& M : Scene.Meshes) {
        if (R.Int(0, 2) != 0) continue;
        const float D[3] = {float(R.Int(-1, 1)) * 0.5f, float(R.Int(-1, 1)) * 0.5f,
                            R.Int(0, 1) ? std::nextafter(0.0f, 1.0f) * float(R.Int(0, 1)) : 0.25f};
        for (Vec3f& V : M.Vertices) V = {V.X + D[0], V.Y + D[1], V.Z + D[2]};
        M.ComputeFaceNormals();
        M.ComputeBounds();
    }
    const std::vector<int32_t> Kept = ExpectSameRemoval(Scene);
    int32_t Before = 0, After = 0;
    for (std::size_t m = 0; m < Kept.size(); ++m) {
        Before += Scene.Meshes[m].TriangleCount;
        After += Kept[m];
    }
    EXPECT_LT(After, Before);  // there was something to remove
}

// The stress level with some meshes opened (a triangle taken out), only
// closed meshes enclosing.
TEST_P(RandomRemoval, StressLevelsWithOpenMeshesKeepTheSameTriangles) {
    Level Scene = fctest::StressScene(8000, GetParam());
    Random R(GetParam() + 50);
    int Open = 0;
    for (Mesh& M : Scene.Meshes) {
        if (M.TriangleCount == 0 || R.Int(0, 2) != 0) continue;
        M.DeleteTriangle(static_cast<uint32_t>(R.Int(0, M.TriangleCount - 1)));
        ASSERT_FALSE(removal::IsClosed(M));
        ++Open;
    }
    ASSERT_GT(Open, 0);
    const std::vector<int32_t> Kept = ExpectSameRemoval(Scene, HiddenTriangleRemoval::ClosedMeshes);
    const std::vector<int32_t> KeptAll = ExpectSameRemoval(Scene);
    int32_t Closed = 0, All = 0;
    for (std::size_t m = 0; m < Kept.size(); ++m) {
        Closed += Kept[m];
        All += KeptAll[m];
    }
    EXPECT_GT(Closed, All);  // the open meshes enclosed something in the usual mode
}

TEST_P(RandomRemoval, RandomBoxesKeepTheSameTriangles) {
    Random R(GetParam() + 100);
    std::vector<Mesh> Meshes;
    for (int n = 0; n < 40; ++n) {
        Vec3f Lo{float(R.Int(0, 20)), float(R.Int(0, 20)), float(R.Int(0, 10))};
        Vec3f Hi{Lo.X + float(R.Int(1, 8)), Lo.Y + float(R.Int(1, 8)), Lo.Z + float(R.Int(1, 8))};
        Meshes.push_back(R.Int(0, 3) == 0 ? TurnedCube(Lo, Hi, R.Real(0, 90)) : Cube(Lo, Hi));
    }
    ExpectSameRemoval(test::LevelOf(std::move(Meshes)));
}

// Boxes of every kind, closed and open, shared or repeated vertices, in
// every mode.
TEST_P(RandomRemoval, RandomOpenAndClosedBoxesKeepTheSameTriangles) {
    Random R(GetParam() + 200);
    std::vector<Mesh> Meshes;
    for (int n = 0; n < 40; ++n) {
        Vec3f Lo{float(R.Int(0, 20)), float(R.Int(0, 20)), float(R.Int(0, 10))};
        Vec3f Hi{Lo.X + float(R.Int(1, 8)), Lo.Y + float(R.Int(1, 8)), Lo.Z + float(R.Int(1, 8))};
        switch (R.Int(0, 3)) {
            case 0: Meshes.push_back(Cube(Lo, Hi)); break;
            case 1: Meshes.push_back(OpenCube(Lo, Hi)); break;
            case 2:
                Meshes.push_back(vx::test::MakeUnsharedMesh(vx::test::BoxCorners(Lo, Hi), vx::test::BoxTriangles()));
                break;
            default: Meshes.push_back(TurnedCube(Lo, Hi, R.Real(0, 90))); break;
        }
    }
    const Level Scene = test::LevelOf(std::move(Meshes));
    for (const HiddenTriangleRemoval Mode :
         {HiddenTriangleRemoval::Off, HiddenTriangleRemoval::AllMeshes, HiddenTriangleRemoval::ClosedMeshes})
        ExpectSameRemoval(Scene, Mode);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomRemoval, ::testing::Values(1u, 2u, 3u, 4u));

}  // namespace

}  // namespace vx
