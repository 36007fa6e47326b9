// The player body: centring, loading checks, steps, jump, friction,
// integration and the settings hand-over.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "player/PlayerBody.h"
#include "tests/support/MeshBuilder.h"
#include "tests/support/TempDir.h"

namespace vx {

namespace {

// Compares exactly, so expected values must be representable as float or be rounded the same way
// as the code's. Zeros of either sign count as equal.
void ExpectVec(const Vec3f& Actual, float X, float Y, float Z) {
    EXPECT_EQ(Actual.X, X);
    EXPECT_EQ(Actual.Y, Y);
    EXPECT_EQ(Actual.Z, Z);
}

// The four vertices sum to (2, 2, 2), so the centroid is 0.5 on each axis; vertex 1 then goes from
// X 2 to 1.5 and the others from X 0 to -0.5.
TEST(PlayerRecenter, MovesPositionToCentroidAndVerticesAroundIt) {
    PlayerBody Body;
    vx::test::BuildMesh(Body, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, 2}},
                      {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}});
    // Copied before the call, since Recenter works on the body in place.
    const std::vector<Vec3f> NormalsBefore = Body.VertexNormals;
    const std::vector<uint8_t> MarksBefore = Body.VertexMarks;

    Body.Recenter();

    ExpectVec(Body.Position, 0.5f, 0.5f, 0.5f);
    ExpectVec(Body.Vertices[0], -0.5f, -0.5f, -0.5f);
    ExpectVec(Body.Vertices[1], 1.5f, -0.5f, -0.5f);
    ExpectVec(Body.Vertices[2], -0.5f, 1.5f, -0.5f);
    ExpectVec(Body.Vertices[3], -0.5f, -0.5f, 1.5f);
    // Bounds are relative to Position; ties name the first vertex.
    EXPECT_EQ(Body.MinZ, -0.5f);
    EXPECT_EQ(Body.MaxZ, 1.5f);
    EXPECT_EQ(Body.MinZIndex, 0);
    EXPECT_EQ(Body.MaxZIndex, 3);
    // A shift changes no normal and leaves the corner counts alone.
    for (std::size_t v = 0; v < NormalsBefore.size(); ++v) {
        ExpectVec(Body.VertexNormals[v], NormalsBefore[v].X, NormalsBefore[v].Y,
                  NormalsBefore[v].Z);
    }
    EXPECT_EQ(Body.VertexMarks, MarksBefore);
}

// A body of more than 65,535 vertices is walked whole by Recenter and
// Integrate (no 16-bit counter wraps before the end).
TEST(PlayerRecenter, BodyOfMoreThan65535VerticesIsWalkedWhole) {
    const int Count = 70000;
    std::vector<Vec3f> V(Count, Vec3f{0, 0, 0});
    // The only non-zero vertex is the last one, so a walk that ended early would leave the
    // centroid at 0. Over 70000 vertices, 7000 averages to 0.1 and -70000 to -1, which puts this
    // vertex at Z -69999.
    V[Count - 1] = Vec3f{7000, 0, -70000};
    PlayerBody Body;
    vx::test::BuildMesh(Body, V, {});
    // Non-zero marks make the clearing by Integrate visible, at index 65535 and at the very end.
    Body.VertexMarks.assign(Count, 1);

    Body.Recenter();
    ExpectVec(Body.Position, 0.1f, 0.0f, -1.0f);
    EXPECT_EQ(Body.Vertices[Count - 1].X, 7000.0f - 0.1f);
    EXPECT_EQ(Body.Vertices[Count - 1].Z, -69999.0f);
    EXPECT_EQ(Body.MinZIndex, Count - 1);

    Body.Integrate();
    EXPECT_EQ(Body.VertexMarks[Count - 1], 0);
    EXPECT_EQ(Body.VertexMarks[65535], 0);
}

// FAIL returns from the test, so the message is compared only when Recenter has thrown.
TEST(PlayerRecenter, RejectsBodyWithoutVertices) {
    PlayerBody Body;
    try {
        Body.Recenter();
        FAIL() << "no error";
    } catch (const vx::VxError& Error) {
        EXPECT_STREQ(Error.what(), "the player body has no vertices");
    }
}

using PlayerLoad = test::TempDirTest;

// The text is Recenter's own message with the path put in front, so a user can tell which file is
// at fault.
TEST_F(PlayerLoad, BodyFileWithoutVerticesNamesTheFile) {
    const std::string File = Write("empty.gms", "{\n1 1 4\n0\n0\n0\n0\n}\n");
    PlayerBody Body;
    try {
        Body.LoadBody(File);
        FAIL() << "no error";
    } catch (const vx::VxError& Error) {
        EXPECT_EQ(std::string(Error.what()), File + ": the player body has no vertices");
    }
}

// Every frame probes the level from each vertex of the body, so the count
// is refused before anything is sized from it (a 17-byte file once asked for
// 40 million vertices, read as zeros past its end, and a minutes-long frame).
TEST_F(PlayerLoad, BodyVertexCountIsLimited) {
    // For a count over the limit, error holds only the tail of the message, because the path in
    // its middle depends on the temporary directory.
    struct Case {
        const char* count;
        std::string error;  // empty: loads
    };
    const std::vector<Case> cases = {
        {"131072", ""},
        {"131073", "gives 131073, more than the 131072 a player body may have"},
        {"40000000", "gives 40000000, more than the 131072 a player body may have"},
        {"-1", "Range check error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // The text stops right after the vertex count. A count of 131072 still loads, so missing
        // coordinates are no error here and only the count decides the outcome.
        const std::string File = Write("boll.gms", std::string("{\n0 0 4\n") + c.count);
        PlayerBody Body;
        try {
            Body.LoadBody(File);
            EXPECT_EQ(c.error, "");
            EXPECT_EQ(Body.VertexCount, vx::kMaxBodyVertices);
        } catch (const vx::VxError& Error) {
            const std::string Text = Error.what();
            // This message carries no path, so it is compared whole.
            if (c.error == "Range check error")
                EXPECT_EQ(Text, c.error);
            else
                EXPECT_EQ(Text, "Too many vertices: " + File + " " + c.error);
            // A refused count leaves the body as empty as it was before the load, with no vertex
            // storage sized from it.
            EXPECT_EQ(Body.VertexCount, 0);
            EXPECT_TRUE(Body.Vertices.empty());
        }
    }
}

// The limit is the body's: a level mesh of more vertices loads.
TEST_F(PlayerLoad, LevelMeshIsNotHeldToTheBodyLimit) {
    Mesh Level;
    // The count is one above the largest a body may have.
    Level.LoadFromFile(Write("big.gms", "{\n0 0 4\n131073"));
    EXPECT_EQ(Level.VertexCount, 131073);
}

// This is the tetrahedron of the first Recenter test, with faces numbered from 1 in the file: 1 3
// 2 here is {0, 2, 1} there. The same centroid shows that LoadBody recentres what it read.
TEST_F(PlayerLoad, LoadBodyCentresTheMesh) {
    const std::string File = Write("tet.gms",
                                   "{\n1 0 4\n4\n0 0 0\n2 0 0\n0 2 0\n0 0 2\n0\n0\n"
                                   "4\n1 3 2 1 1 1 1 1 1\n1 2 4 1 1 1 1 1 1\n"
                                   "1 4 3 1 1 1 1 1 1\n2 3 4 1 1 1 1 1 1\n}\n");
    PlayerBody Body;
    Body.LoadBody(File);
    ExpectVec(Body.Position, 0.5f, 0.5f, 0.5f);
    ExpectVec(Body.Vertices[1], 1.5f, -0.5f, -0.5f);
}

TEST_F(PlayerLoad, ReadSettingsOverridesOnlyNamedFields) {
    // The two numbers of /set_skr go to AirSpeed and then GroundSpeed. The /GO_VPRED line touches
    // none of the fields checked below and does not stop the reading.
    const std::string File = Write("VXcfg.txt",
                                   "/set_upr 0.25\n/set_skr 1.5 2.5\n/set_grv 0 0 0.125\n"
                                   "/GO_VPRED W\n");
    PlayerBody Body;
    // Settings are read over a body that already has values, so a reader that reset the fields
    // first would lose this position.
    Body.Position = Vec3f{1, 2, 3};  // the centroid Recenter left
    Body.Friction = 0.75f;
    Body.JumpImpulse = Vec3f{0, 0, 4};

    Body.ReadSettings(File);

    EXPECT_EQ(Body.Elasticity, 0.25f);
    EXPECT_EQ(Body.AirSpeed, 1.5f);
    EXPECT_EQ(Body.GroundSpeed, 2.5f);
    ExpectVec(Body.Gravity, 0, 0, 0.125f);
    // Absent keywords keep what was there.
    ExpectVec(Body.Position, 1, 2, 3);
    EXPECT_EQ(Body.Friction, 0.75f);
    ExpectVec(Body.JumpImpulse, 0, 0, 4);
    EXPECT_EQ(Body.ProbeDepth, 0.0f);
    EXPECT_EQ(Body.PushOut, 0.0f);
}

TEST_F(PlayerLoad, ReadSettingsFromMissingFileIsFileNotFound) {
    PlayerBody Body;
    try {
        Body.ReadSettings(Path("none.txt"));
        FAIL() << "no error";
    } catch (const vx::VxError& Error) {
        EXPECT_EQ(Error.code(), 2);
        EXPECT_STREQ(Error.what(), "File not found");
    }
}

// Step directions. Angle is what the frame passes: -Heading.
enum class StepKind { Forward, Back, Left, Right };

// Touching selects the speed, GroundSpeed when true and AirSpeed when false. At angle 0 forward is
// +Y and right is +X; an angle of -90 turns forward to +X.
struct StepCase {
    const char* Name;
    StepKind Kind;
    bool Touching;
    float Angle;
    float DX, DY;  // expected change of Velocity.X and .Y, up to 1e-6
};

// GoogleTest finds this overload by argument type and prints the case's name instead of its raw
// bytes.
void PrintTo(const StepCase& C, std::ostream* Os) { *Os << C.Name; }

class PlayerStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(PlayerStep, AddsStepAlongAngleAndKeepsZ) {
    const StepCase& C = GetParam();
    PlayerBody Body;
    Body.GroundSpeed = 0.5f;
    Body.AirSpeed = 0.25f;
    // A non-zero start shows that a step adds to the velocity instead of replacing it, and that Z
    // passes through unchanged.
    Body.Velocity = Vec3f{1, 2, 3};
    switch (C.Kind) {
        case StepKind::Forward: Body.StepForward(C.Touching, C.Angle); break;
        case StepKind::Back: Body.StepBack(C.Touching, C.Angle); break;
        case StepKind::Left: Body.StepLeft(C.Touching, C.Angle); break;
        case StepKind::Right: Body.StepRight(C.Touching, C.Angle); break;
    }
    // The sines and cosines are rounded, so X and Y get a tolerance while Z, which a step leaves
    // alone, is compared exactly.
    EXPECT_NEAR(Body.Velocity.X, 1 + C.DX, 1e-6);
    EXPECT_NEAR(Body.Velocity.Y, 2 + C.DY, 1e-6);
    EXPECT_EQ(Body.Velocity.Z, 3.0f);
}

const double kSin30 = 0.5, kCos30 = std::sqrt(3.0) / 2;

INSTANTIATE_TEST_SUITE_P(
    Directions, PlayerStep,
    ::testing::Values(
        StepCase{"ForwardGroundHeading0", StepKind::Forward, true, 0, 0, 0.5f},
        StepCase{"ForwardAirHeading0", StepKind::Forward, false, 0, 0, 0.25f},
        StepCase{"ForwardGroundHeading90", StepKind::Forward, true, -90, 0.5f, 0},
        StepCase{"ForwardGroundHeading30", StepKind::Forward, true, -30, float(0.5 * kSin30),
                 float(0.5 * kCos30)},
        StepCase{"BackGroundHeading30", StepKind::Back, true, -30, float(-0.5 * kSin30),
                 float(-0.5 * kCos30)},
        StepCase{"LeftGroundHeading30", StepKind::Left, true, -30, float(-0.5 * kCos30),
                 float(0.5 * kSin30)},
        StepCase{"RightAirHeading30", StepKind::Right, false, -30, float(0.25 * kCos30),
                 float(-0.25 * kSin30)},
        StepCase{"RightGroundHeading0", StepKind::Right, true, 0, 0.5f, 0}),
    [](const ::testing::TestParamInfo<StepCase>& Info) { return std::string(Info.param.Name); });

// The exact worked example: Y gains exactly 0.5, X only the cosine residue of
// 90 degrees formed in double and rounded once.
TEST(PlayerStepExact, ForwardAtAngle0AddsHalfToYAndCosineResidueToX) {
    PlayerBody Body;
    Body.GroundSpeed = 0.5f;
    Body.StepForward(true, 0);
    EXPECT_EQ(Body.Velocity.Y, 0.5f);
    // In double the cosine of 90 degrees comes out near 6e-17, and half of that still fits a
    // float. An angle rounded to float first would leave about 2e-8 in size, far over the 1e-15
    // bound below.
    EXPECT_EQ(Body.Velocity.X, static_cast<float>(std::cos(90.0 * 3.14159265358979323846 / 180.0) * 0.5));
    EXPECT_NE(Body.Velocity.X, 0.0f);
    EXPECT_LT(std::fabs(Body.Velocity.X), 1e-15f);
    EXPECT_EQ(Body.Velocity.Z, 0.0f);
}

// The position moves by the old velocity, from 0 to (1, 0, 0), and only then is gravity
// subtracted, giving Z -0.5. In the other order the position would already have dropped to Z -0.5.
// Positive Gravity.Z therefore pulls down.
TEST(PlayerIntegrate, PositionMovesBeforeGravityActsAndMarksClear) {
    PlayerBody Body;
    vx::test::BuildMesh(Body, {{0, 0, 0}, {1, 0, 0}}, {});
    Body.VertexMarks = {1, 3};
    Body.Velocity = Vec3f{1, 0, 0};
    Body.Gravity = Vec3f{0, 0, 0.5f};

    Body.Integrate();

    ExpectVec(Body.Position, 1, 0, 0);
    ExpectVec(Body.Velocity, 1, 0, -0.5f);
    EXPECT_EQ(Body.VertexMarks, (std::vector<uint8_t>{0, 0}));
}

// Friction is a plain factor on the velocity, so a larger value means less slowing: 1 keeps the
// speed, 0 stops the body, and 1.5 turns 2 into 3 because nothing caps it at 1.
struct FrictionCase {
    float Friction;
    Vec3f Expected;
};

TEST(PlayerFriction, ScalesVelocityByFriction) {
    const std::vector<FrictionCase> Cases = {
        {1.0f, {2, -4, 0.5f}},    // keeps the velocity
        {0.0f, {0, -0.0f, 0}},    // stops the body
        {1.5f, {3, -6, 0.75f}},   // speeds it up
    };
    for (const FrictionCase& C : Cases) {
        SCOPED_TRACE(C.Friction);
        PlayerBody Body;
        Body.Friction = C.Friction;
        Body.Velocity = Vec3f{2, -4, 0.5f};
        Body.ApplyFriction();
        ExpectVec(Body.Velocity, C.Expected.X, C.Expected.Y, C.Expected.Z);
    }
}

TEST(PlayerJump, AddsImpulseEveryCall) {
    PlayerBody Body;
    Body.Velocity = Vec3f{1, 0, -0.5f};
    Body.JumpImpulse = Vec3f{0.25f, 0, 3};
    Body.Jump();
    ExpectVec(Body.Velocity, 1.25f, 0, 2.5f);
    Body.Jump();
    ExpectVec(Body.Velocity, 1.5f, 0, 5.5f);
}

}  // namespace

}  // namespace vx
