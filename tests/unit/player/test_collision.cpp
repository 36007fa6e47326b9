// Segment test of a mesh and the body's collision response.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "player/PlayerBody.h"
#include "scene/Mesh.h"
#include "tests/support/MeshBuilder.h"

namespace vx {

namespace {

using vx::test::Tri;

struct SegmentCase {
    const char* Name;
    std::vector<Vec3f> Vertices;
    std::vector<Tri> Triangles;
    double Start[3];
    double End[3];
    bool Hit;
    Vec3f Point;  // expected when Hit
};

void PrintTo(const SegmentCase& C, std::ostream* Os) { *Os << C.Name; }

const std::vector<Vec3f> kFloor = {{-10, -10, 0}, {10, -10, 0}, {0, 10, 0}};
// Two copies of the floor's outline, the first at 0.5, the second at -0.5.
const std::vector<Vec3f> kStack = {{-10, -10, 0.5f}, {10, -10, 0.5f}, {0, 10, 0.5f},
                                       {-10, -10, -0.5f}, {10, -10, -0.5f}, {0, 10, -0.5f}};
// A wall in the plane X = 0.
const std::vector<Vec3f> kWall = {{0, -1, -1}, {0, 1, -1}, {0, 0, 1}};

class IntersectSegmentTest : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(IntersectSegmentTest, ReportsFirstTriangleCrossedStrictlyInsideInZ) {
    const SegmentCase& C = GetParam();
    const Mesh Mesh = vx::test::MakeMesh(C.Vertices, C.Triangles);
    bool Hit = !C.Hit;
    const Vec3f Sentinel{7, 7, 7};
    Vec3f Point = Sentinel;

    Mesh.IntersectSegment(Hit, Point, C.Start[0], C.Start[1], C.Start[2], C.End[0], C.End[1],
                          C.End[2]);

    EXPECT_EQ(Hit, C.Hit);
    const Vec3f& Want = C.Hit ? C.Point : Sentinel;  // a miss leaves Point alone
    EXPECT_EQ(Point.X, Want.X);
    EXPECT_EQ(Point.Y, Want.Y);
    EXPECT_EQ(Point.Z, Want.Z);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IntersectSegmentTest,
    ::testing::Values(
        SegmentCase{"UpThroughFloor", kFloor, {{0, 1, 2}}, {0, 0, -1}, {0, 0, 1}, true, {0, 0, 0}},
        SegmentCase{"DownThroughFloorBackSide", kFloor, {{0, 1, 2}}, {1, 2, 1}, {1, 2, -1}, true,
                    {1, 2, 0}},
        SegmentCase{"FirstInOrderWinsOverNearerLater", kStack, {{0, 1, 2}, {3, 4, 5}},
                    {0, 0, -1}, {0, 0, 1}, true, {0, 0, 0.5f}},
        SegmentCase{"OrderSwappedGivesTheOther", kStack, {{3, 4, 5}, {0, 1, 2}}, {0, 0, -1},
                    {0, 0, 1}, true, {0, 0, -0.5f}},
        SegmentCase{"CrossingAtStartHeight", kFloor, {{0, 1, 2}}, {0, 0, 0}, {0, 0, 1}, false,
                    {}},
        SegmentCase{"CrossingAtEndHeight", kFloor, {{0, 1, 2}}, {0, 0, -1}, {0, 0, 0}, false, {}},
        SegmentCase{"StartRoundsOntoThePlane", kFloor, {{0, 1, 2}}, {0, 0, -1e-60}, {0, 0, 1},
                    false, {}},
        SegmentCase{"LineCrossesBeyondTheSegment", kFloor, {{0, 1, 2}}, {0, 0, 1}, {0, 0, 2},
                    false, {}},
        SegmentCase{"OutsideTheTriangle", kFloor, {{0, 1, 2}}, {20, 20, -1}, {20, 20, 1}, false,
                    {}},
        SegmentCase{"HorizontalProbeThroughWall", kWall, {{0, 1, 2}}, {-1, 0, 0}, {1, 0, 0},
                    false, {}},
        SegmentCase{"TiltedProbeThroughWall", kWall, {{0, 1, 2}}, {-1, 0, -0.25}, {1, 0, 0.25},
                    true, {0, 0, 0}},
        SegmentCase{"ZeroAreaTriangle", {{0, 0, 0}, {0, 0, 0}, {1, 1, 0}}, {{0, 1, 2}},
                    {0.1, 0.1, -1}, {0.1, 0.1, 1}, false, {}},
        SegmentCase{"NoTriangles", kFloor, {}, {0, 0, -1}, {0, 0, 1}, false, {}}),
    [](const ::testing::TestParamInfo<SegmentCase>& Info) { return std::string(Info.param.Name); });

// A body whose vertices are not centred on Position: with no hit its
// correction is the centroid (1, 1/3, 1/3), so whether the correction was applied shows.
void BuildOffCentreBody(PlayerBody& Body) {
    vx::test::BuildBody(Body, {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}}, {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}},
                      Vec3f{0, 0, 0});
    Body.VertexMarks = {2, 2, 2};
    Body.ProbeDepth = 1;
    Body.Elasticity = 0.5f;
    Body.PushOut = 0.25f;
    Body.Velocity = Vec3f{0.125f, 0, 0};
}

TEST(CollideWith, BoxApartChangesNothing) {
    PlayerBody Body;
    BuildOffCentreBody(Body);
    const Mesh Far = vx::test::MakeMesh({{90, -10, 0}, {110, -10, 0}, {100, 10, 0}}, {{0, 1, 2}});

    EXPECT_FALSE(Body.CollideWith(Far));

    EXPECT_EQ(Body.Velocity.X, 0.125f);
    EXPECT_EQ(Body.Velocity.Y, 0.0f);
    EXPECT_EQ(Body.Velocity.Z, 0.0f);
    EXPECT_EQ(Body.Position.X, 0.0f);
    EXPECT_EQ(Body.Position.Y, 0.0f);
    EXPECT_EQ(Body.Position.Z, 0.0f);
    EXPECT_EQ(Body.VertexMarks, (std::vector<uint8_t>{2, 2, 2}));
}

// A mesh without triangles is never hit, but its box passes the pre-test and
// the (here non-zero) correction is applied all the same.
TEST(CollideWith, MeshWithoutTrianglesStillAppliesCorrection) {
    PlayerBody Body;
    BuildOffCentreBody(Body);
    const Mesh Empty = vx::test::MakeMesh({{0, 0, -1}, {2, 2, 2}}, {});

    EXPECT_FALSE(Body.CollideWith(Empty));

    const float Third = static_cast<float>(1.0 / 3.0);
    EXPECT_EQ(Body.Velocity.X, 0.625f);
    EXPECT_EQ(Body.Velocity.Y, static_cast<float>(Third * 0.5));
    EXPECT_EQ(Body.Velocity.Z, static_cast<float>(Third * 0.5));
    EXPECT_EQ(Body.Position.X, 0.25f);
    EXPECT_EQ(Body.Position.Y, static_cast<float>(Third * 0.25));
    EXPECT_EQ(Body.Position.Z, static_cast<float>(Third * 0.25));
    EXPECT_EQ(Body.VertexMarks, (std::vector<uint8_t>{2, 2, 2}));
}

TEST(CollideWith, OverlapWithoutHitMovesOnlyByCentroidResidue) {
    PlayerBody Body;
    vx::test::BuildOctahedron(Body, Vec3f{0.3f, -0.7f, 0.1f});
    Body.VertexMarks.assign(6, 4);
    Body.ProbeDepth = 0.5f;  // the vertical probes stop short of the centre plane
    Body.Elasticity = 1;
    Body.PushOut = 1;
    Body.Velocity = Vec3f{0.2f, 0.4f, -0.6f};
    const Vec3f Position = Body.Position, Velocity = Body.Velocity;
    const Mesh Plane = vx::test::MakeFloor(0.1f);

    EXPECT_FALSE(Body.CollideWith(Plane));

    EXPECT_NEAR(Body.Position.X, Position.X, 1e-6);
    EXPECT_NEAR(Body.Position.Y, Position.Y, 1e-6);
    EXPECT_NEAR(Body.Position.Z, Position.Z, 1e-6);
    EXPECT_NEAR(Body.Velocity.X, Velocity.X, 1e-6);
    EXPECT_NEAR(Body.Velocity.Y, Velocity.Y, 1e-6);
    EXPECT_NEAR(Body.Velocity.Z, Velocity.Z, 1e-6);
    EXPECT_EQ(Body.VertexMarks, std::vector<uint8_t>(6, 4));
}

// A vertex no triangle uses has a NaN normal, so its probe has a NaN end:
// it passes no triangle, however it lies, and counts as a vertex without a
// hit, as a probe that misses does.
TEST(CollideWith, ProbeWithNaNEndNeverHits) {
    const float NaN = std::nanf("");
    PlayerBody Body;
    vx::test::BuildBody(Body, {{0, 0, -0.5f}, {0, 0, 0.5f}}, {{NaN, NaN, NaN}, {0, 0, -1}},
                        Vec3f{0.25f, 0.25f, 0});
    Body.VertexMarks = {3, 3};
    Body.ProbeDepth = 2;
    Body.Elasticity = 1;
    Body.PushOut = 1;
    const Mesh Floor = vx::test::MakeFloor(0);

    EXPECT_FALSE(Body.CollideWith(Floor));
    EXPECT_EQ(Body.VertexMarks, (std::vector<uint8_t>{3, 3}));
    // No hit: the correction is the centroid residue, 0 here.
    EXPECT_EQ(Body.Position.X, 0.25f);
    EXPECT_EQ(Body.Position.Y, 0.25f);
    EXPECT_EQ(Body.Position.Z, 0.0f);
}

// The lowest vertex of a six-vertex body lies 0.5 below a floor at height 0;
// its probe (normal (0,0,-1)) runs up by ProbeDepth.
struct FloorCase {
    float ProbeDepth;
    bool Hit;
};

void PrintTo(const FloorCase& C, std::ostream* Os) { *Os << "ProbeDepth " << C.ProbeDepth; }

class CollideWithFloor : public ::testing::TestWithParam<FloorCase> {};

TEST_P(CollideWithFloor, LowestVertexProbe) {
    const FloorCase& C = GetParam();
    PlayerBody Body;
    vx::test::BuildOctahedron(Body, Vec3f{0.25f, -0.5f, 0.5f});
    Body.VertexMarks.assign(6, 7);
    Body.ProbeDepth = C.ProbeDepth;
    Body.Elasticity = 0.5f;
    Body.PushOut = 1;
    Body.Velocity = Vec3f{0, 0, -1};
    const Mesh Floor = vx::test::MakeFloor(0);

    EXPECT_EQ(Body.CollideWith(Floor), C.Hit);

    const double Lift = C.Hit ? 0.5 / 6 : 0.0;
    EXPECT_NEAR(Body.Velocity.Z, -1 + Lift * 0.5, 1e-6);
    EXPECT_NEAR(Body.Position.Z, 0.5 + Lift, 1e-6);
    EXPECT_NEAR(Body.Velocity.X, 0, 1e-6);
    EXPECT_NEAR(Body.Velocity.Y, 0, 1e-6);
    EXPECT_NEAR(Body.Position.X, 0.25, 1e-6);
    EXPECT_NEAR(Body.Position.Y, -0.5, 1e-6);
    std::vector<uint8_t> Marks(6, 7);
    if (C.Hit) Marks[5] = 1;
    EXPECT_EQ(Body.VertexMarks, Marks);
}

INSTANTIATE_TEST_SUITE_P(ProbeDepths, CollideWithFloor,
                         ::testing::Values(FloorCase{1.0f, true},     // crosses at 0
                                           FloorCase{0.5f, false},    // ends exactly on it
                                           FloorCase{0.4f, false},    // stops short
                                           FloorCase{-1.0f, false}));  // points away

}  // namespace

}  // namespace vx
