// Hand-made segment cases where an index that prunes too much, or tests in
// the wrong order, would answer differently from the scan: each row states
// which triangle the scan accepts, and the indexed test must give the same
// hit and the same point bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "tests/support/MeshBuilder.h"
#include "tests/unit/fastcollide/FastCollideUtil.h"

namespace vx {

namespace {

using vx::test::Tri;

struct SegmentCase {
    const char* Name;
    std::vector<Vec3f> Vertices;
    std::vector<Tri> Triangles;
    Vec3f Start, End;
    int32_t Accepting;  // the triangle the scan accepts, -1 for none
};

void PrintTo(const SegmentCase& C, std::ostream* Os) { *Os << C.Name; }

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// A floor grid of unit cells at height Z, X in [0, N], Y in [0, N], each cell
// split along its diagonal, the cells listed row by row from Y = 0.
void Grid(int N, float Z, std::vector<Vec3f>& V, std::vector<Tri>& T) {
    const int Base = int(V.size());
    for (int y = 0; y <= N; ++y)
        for (int x = 0; x <= N; ++x) V.push_back({float(x), float(y), Z});
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const int A = Base + y * (N + 1) + x;
            T.push_back({A, A + 1, A + N + 2});
            T.push_back({A, A + N + 2, A + N + 1});
        }
}

SegmentCase GridCase(const char* Name, Vec3f S, Vec3f E, int32_t Accepting) {
    SegmentCase C{Name, {}, {}, S, E, Accepting};
    Grid(16, 0, C.Vertices, C.Triangles);
    return C;
}

// The grid, but the cell under (10.5, 10.5) listed first, then the rest.
SegmentCase GridNearFirst(const char* Name, Vec3f S, Vec3f E, int32_t Accepting) {
    SegmentCase C = GridCase(Name, S, E, Accepting);
    const int Cell = (10 * 16 + 10) * 2;
    std::swap(C.Triangles[0], C.Triangles[Cell]);
    return C;
}

const std::vector<Vec3f> kUnit = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

std::vector<SegmentCase> Cases() {
    return {
        // Two floors: the first in the list is the farther one from the start.
        {"FirstInOrderNotNearest",
         {{-10, -10, -0.5f}, {10, -10, -0.5f}, {0, 10, -0.5f}, {-10, -10, 0.5f}, {10, -10, 0.5f}, {0, 10, 0.5f}},
         {{0, 1, 2}, {3, 4, 5}},
         {1, 2, 1},
         {1, 2, -1},
         0},
        // A wall X = 0 standing edge-on in the X-Y projection.
        {"EdgeOnWall", {{0, -1, -1}, {0, 1, -1}, {0, 0, 1}}, {{0, 1, 2}}, {-1, 0.25f, 0.5f}, {1, 0.25f, -0.5f}, 0},
        {"OnEdgeMidpoint", kUnit, {{0, 1, 2}}, {0.5f, 0, 1}, {0.5f, 0, -1}, 0},
        {"OnCorner", kUnit, {{0, 1, 2}}, {1, 0, 1}, {1, 0, -1}, 0},
        // On the line through an edge, far beyond the triangle.
        {"OnEdgeLineBeyond", kUnit, {{0, 1, 2}}, {5, 0, 1}, {5, 0, -1}, 0},
        {"OnDiagonalEdgeLineBeyond", kUnit, {{0, 1, 2}}, {-3, 4, 1}, {-3, 4, -1}, 0},
        {"OnEdgeLineSlantedProbe", kUnit, {{0, 1, 2}}, {-6, 1, 2}, {-10, -1, -2}, 0},
        {"JustOffEdgeLine", kUnit, {{0, 1, 2}}, {5, 1e-6f, 1}, {5, 1e-6f, -1}, -1},
        // Grid floors: a probe on a grid line is accepted by the first cell
        // of the row, far from the crossing, before the cell under it.
        GridCase("GridLineFarCellFirst", {10.5f, 3, 1}, {10.5f, 3, -1}, (2 * 16 + 0) * 2 + 1),
        GridCase("GridColumnFarCellFirst", {7, 10.5f, 1}, {7, 10.5f, -1}, (0 * 16 + 6) * 2),
        GridCase("GridDiagonalFarCellFirst", {9.25f, 9.25f, 0.5f}, {9.25f, 9.25f, -2}, 0),
        GridNearFirst("GridCellUnderFirst", {10.5f, 10.25f, 1}, {10.5f, 10.25f, -1}, 0),
        GridCase("GridSlantedThroughGridPoint", {6, 2, 1}, {2, 6, -1}, 0),
        GridCase("GridInsideOneCell", {3.75f, 5.5f, 1}, {3.75f, 5.5f, -1}, (5 * 16 + 3) * 2),
        // Axis-aligned and flat probes.
        {"VerticalUp", kUnit, {{0, 1, 2}}, {0.25f, 0.25f, -1}, {0.25f, 0.25f, 1}, 0},
        {"HorizontalAlongX", {{0, -1, -1}, {0, 1, -1}, {0, 0, 1}}, {{0, 1, 2}}, {-1, 0, 0.25f}, {1, 0, 0.25f}, -1},
        {"EqualEndsInZSlanted", kUnit, {{0, 1, 2}}, {-1, -1, 0}, {2, 2, 0}, -1},
        {"CrossingAtEndHeight", kUnit, {{0, 1, 2}}, {0.25f, 0.25f, 1}, {0.25f, 0.25f, 0}, -1},
        {"CrossingAtStartHeight", kUnit, {{0, 1, 2}}, {0.25f, 0.25f, 0}, {0.25f, 0.25f, -1}, -1},
        {"AdjacentFloatsInZ", kUnit, {{0, 1, 2}}, {0.25f, 0.25f, 1}, {0.25f, 0.25f, std::nextafter(1.0f, 2.0f)}, -1},
        // A zero-area triangle (NaN normal) first: never hit.
        {"NaNNormalFirst", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {3, 4, 5}},
         {0.25f, 0, 1}, {0.25f, 0, -1}, 1},
        // Huge and tiny worlds. Beyond about 1e19 the normal's cross product
        // overflows and beyond 1e-23 it underflows: NaN normals, never hit.
        {"HugeCoordinates", {{-1e18f, -1e18f, 1e17f}, {1e18f, -1e18f, 1e17f}, {0, 1e18f, 1e17f}}, {{0, 1, 2}},
         {1e15f, 2e15f, 2e17f}, {1e15f, 2e15f, -3e17f}, 0},
        {"HugeOnEdgeLineBeyond", {{-1e18f, -1e18f, 1e17f}, {1e18f, -1e18f, 1e17f}, {0, 1e18f, 1e17f}}, {{0, 1, 2}},
         {5e18f, -1e18f, 2e17f}, {5e18f, -1e18f, -3e17f}, 0},
        {"OverflowingNormal", {{-1e30f, -1e30f, 1e29f}, {1e30f, -1e30f, 1e29f}, {0, 1e30f, 1e29f}}, {{0, 1, 2}},
         {1e27f, 2e27f, 2e29f}, {1e27f, 2e27f, -3e29f}, -1},
        {"TinyCoordinates", {{0, 0, 1e-15f}, {1e-15f, 0, 1e-15f}, {0, 1e-15f, 1e-15f}}, {{0, 1, 2}},
         {2.5e-16f, 2.5e-16f, 2e-15f}, {2.5e-16f, 2.5e-16f, -1e-15f}, 0},
        {"TinyOnEdgeLineBeyond", {{0, 0, 1e-15f}, {1e-15f, 0, 1e-15f}, {0, 1e-15f, 1e-15f}}, {{0, 1, 2}},
         {5e-15f, 0, 2e-15f}, {5e-15f, 0, -1e-15f}, 0},
        {"UnderflowingNormal", {{0, 0, 0}, {1e-30f, 0, 0}, {0, 1e-30f, 0}}, {{0, 1, 2}}, {0, 0, 1}, {0, 0, -1}, -1},
        // Cells of 2^-70: a point 2^-86 off an edge's line, four edge lengths
        // beyond the cell, has a cross product that rounds to zero.
        {"UnderflowZeroOffTheLine", {{0, 0, 0}, {0x1p-70f, 0, 0}, {0, 0x1p-70f, 0}}, {{0, 1, 2}},
         {0x1p-68f, 0x1p-86f, 0x1p-60f}, {0x1p-68f, 0x1p-86f, -0x1p-60f}, 0},
        {"InfiniteCornerFirst", {{0, 0, 0}, {kInf, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
         {{0, 1, 2}, {3, 4, 5}}, {0.25f, 0.25f, 1}, {0.25f, 0.25f, -1}, 1},
        // Probe ends that are not numbers, or infinite.
        {"NaNStart", kUnit, {{0, 1, 2}}, {kNaN, 0.25f, 1}, {0.25f, 0.25f, -1}, -1},
        {"InfiniteEnd", kUnit, {{0, 1, 2}}, {0.25f, 0.25f, 1}, {0.25f, 0.25f, -kInf}, -1},
        // Nearly flat probes far from the origin: their Z extent is lost in
        // rounding, and the crossing can land anywhere along the line.
        {"NearlyFlatFarAway", {{1000, 1000, 0}, {1010, 1000, 0}, {1000, 1010, 0}}, {{0, 1, 2}},
         {1001, 1001, 1e-6f}, {1009, 1001, -1e-6f}, 0},
    };
}

class SegmentCases : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(SegmentCases, IndexGivesTheScansTriangleAndPoint) {
    const SegmentCase& C = GetParam();
    Mesh Mesh = vx::test::MakeMesh(C.Vertices, C.Triangles);
    Mesh.BuildCollisionIndex();
    ASSERT_TRUE(Mesh.CollisionIndex->Matches(Mesh));
    EXPECT_EQ(fctest::FirstPassing(Mesh, C.Start, C.End), C.Accepting);
    EXPECT_EQ(fctest::ExpectSameAsScan(Mesh, C.Start, C.End), C.Accepting >= 0);
}

INSTANTIATE_TEST_SUITE_P(Table, SegmentCases, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<SegmentCase>& I) { return std::string(I.param.Name); });

// An index answers only for the geometry it was built from: after the mesh
// loses a triangle or its arrays move, the segment test scans again.
TEST(CollisionIndex, StaleIndexFallsBackToTheScan) {
    std::vector<Vec3f> V;
    std::vector<Tri> T;
    Grid(4, 0, V, T);
    Mesh Mesh = vx::test::MakeMesh(V, T);
    Mesh.BuildCollisionIndex();
    const vx::Mesh Copy = Mesh;  // its arrays live elsewhere
    EXPECT_FALSE(Mesh.CollisionIndex->Matches(Copy));
    Mesh.DeleteTriangle(0);
    EXPECT_FALSE(Mesh.CollisionIndex->Matches(Mesh));
    const Vec3f S{0.75f, 0.25f, 1}, E{0.75f, 0.25f, -1};
    fctest::ExpectSameAsScan(Mesh, S, E);
    fctest::ExpectSameAsScan(Copy, S, E);
}

}  // namespace

namespace {

// Face normals set by hand to sizes TriangleNormal never gives: a crossing
// with a huge normal can overflow its denominator and land at the probe's
// start, a tiny one makes it a subnormal. Random probes around the triangle.
TEST(CollisionIndex, HandSetNormalsOfAnySize) {
    const float Sizes[] = {1e-30f, 1e-12f, 0.5f, 3, 1e12f, 1e37f, 3e38f};
    fctest::Random R(5);
    for (const float Size : Sizes) {
        Mesh Mesh = vx::test::MakeMesh({{0.1f, 0.2f, 0.3f}, {5.1f, 0.2f, 0.3f}, {0.1f, 5.2f, 0.3f},
                                         {-3, -3, -0.7f}, {9, -3, -0.7f}, {-3, 9, -0.7f}},
                                        {{0, 1, 2}, {3, 4, 5}});
        Mesh.FaceNormals[0] = {0, 0, Size};
        Mesh.FaceNormals[1] = {Size * 0.6f, 0, Size * 0.8f};
        Mesh.BuildCollisionIndex();
        for (int n = 0; n < 2000; ++n) {
            const Vec3f S{float(R.Real(-4, 10)), float(R.Real(-4, 10)), float(R.Real(-2, 2))};
            const double L = std::pow(10.0, R.Real(-8, 1));
            const Vec3f E{float(S.X + R.Real(-L, L)), float(S.Y + R.Real(-L, L)), float(S.Z + R.Real(-L, L))};
            fctest::ExpectSameAsScan(Mesh, S, E, "normal size " + std::to_string(Size));
            ASSERT_FALSE(HasFailure());
        }
    }
}

}  // namespace

}  // namespace vx
