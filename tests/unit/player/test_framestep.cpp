// The per-frame key and physics step: order of the phases and the held
// actions.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "player/FrameStep.h"
#include "player/plmesh.h"
#include "unit/player/MeshBuild.h"

namespace {

// Bindings by action number, as the configuration table numbers them.
TKeyBindings TestBindings() {
    TKeyBindings B{};
    B[0] = 'W';   // GO_VPRED
    B[1] = 'S';   // GO_NAZAD
    B[2] = 'A';   // ST_VLEVO
    B[3] = 'D';   // ST_VPRVO
    B[4] = ' ';   // BN_PREJK
    B[5] = 'G';   // SV_GRAVT (typed, never looked at here)
    B[10] = 'C';  // CH_ClPON
    B[13] = 'I';  // ST_INAIR
    B[14] = 'N';  // ST_NPNUL
    B[15] = 'T';  // ST_TRENI
    return B;
}

constexpr float kGravity = 0.125f;
constexpr double kLift = 0.5 / 6;  // first push-out of the sunk octahedron

class FrameStep : public ::testing::Test {
protected:
    void SetUp() override {
        Player = TGLPlMsh{};
        Collided = false;
        // Sunk 0.5 into the floor: only the lowest vertex's probe crosses it.
        vxtest::BuildOctahedron(Player, TVector3f{0, 0, 0.5f});
        Player.ProbeDepth = 1;
        Player.Elasticity = 0.5f;
        Player.PushOut = 1;
        Player.Friction = 0.5f;
        Player.GroundSpeed = 0.5f;
        Player.AirSpeed = 0.25f;
        Player.Gravity = TVector3f{0, 0, kGravity};
        Player.JumpImpulse = TVector3f{0, 0, 2};
        KeyState.fill(false);
    }
    void Hold(const std::string& Keys) {
        for (char K : Keys) KeyState[static_cast<uint8_t>(K)] = true;
    }
    bool Run(float Heading = 0) {
        return KeyAndPhysicsStep(Player, Collided, KeyState, Bindings, Heading, Meshes);
    }

    TGLPlMsh Player;
    bool Collided = false;
    std::array<bool, 256> KeyState{};
    TKeyBindings Bindings = TestBindings();
    std::vector<TGLMesh1> Meshes{vxtest::MakeFloor(0)};
};

struct MoveCase {
    const char* Name;
    const char* Keys;
    bool CollidedBefore;
    float Heading;
    float DX, DY;
};

void PrintTo(const MoveCase& C, std::ostream* Os) { *Os << C.Name; }

class FrameStepMove : public FrameStep, public ::testing::WithParamInterface<MoveCase> {};

// No meshes, so no friction: X and Y of the velocity show only the steps.
TEST_P(FrameStepMove, HeldMovementKeysStepWithPreviousContactAndMinusHeading) {
    const MoveCase& C = GetParam();
    Meshes.clear();
    Collided = C.CollidedBefore;
    Hold(C.Keys);
    EXPECT_FALSE(Run(C.Heading));
    EXPECT_FALSE(Collided);
    EXPECT_NEAR(Player.Velocity.X, C.DX, 1e-6);
    EXPECT_NEAR(Player.Velocity.Y, C.DY, 1e-6);
    EXPECT_EQ(Player.Velocity.Z, -kGravity);
}

const float kS30 = 0.5f, kC30 = static_cast<float>(std::sqrt(3.0) / 2);

INSTANTIATE_TEST_SUITE_P(
    Keys, FrameStepMove,
    ::testing::Values(MoveCase{"NoKey", "", true, 0, 0, 0},
                      MoveCase{"ForwardInAir", "W", false, 0, 0, 0.25f},
                      MoveCase{"ForwardOnGround", "W", true, 0, 0, 0.5f},
                      MoveCase{"ForwardHeading30", "W", true, 30, 0.5f * kS30, 0.5f * kC30},
                      MoveCase{"BackHeading30", "S", false, 30, -0.25f * kS30, -0.25f * kC30},
                      MoveCase{"LeftHeading30", "A", true, 30, -0.5f * kC30, 0.5f * kS30},
                      MoveCase{"RightHeading90", "D", true, 90, 0, -0.5f},
                      MoveCase{"ForwardAndRight", "WD", true, 0, 0.5f, 0.5f},
                      MoveCase{"ForwardAndBack", "WS", true, 30, 0, 0}),
    [](const ::testing::TestParamInfo<MoveCase>& Info) { return std::string(Info.param.Name); });

// Opposite keys both apply: the result is forward then back, to the bit, and
// the two cosine residues do not cancel.
TEST_F(FrameStep, OppositeKeysApplyBothSteps) {
    Meshes.clear();
    Collided = true;
    Hold("WS");
    TGLPlMsh Expected = Player;
    Expected.StepForward(true, -0.0f);
    Expected.StepBack(true, -0.0f);
    Run(0);
    EXPECT_EQ(Player.Velocity.X, Expected.Velocity.X);
    EXPECT_EQ(Player.Velocity.Y, Expected.Velocity.Y);
    EXPECT_NE(Player.Velocity.X, 0.0f);
}

// Contact test alone: no Integrate (ST_INAIR) and no collision (CH_ClPON), so
// the lowest vertex's mark shows what the test left.
struct JumpCase {
    const char* Name;
    uint8_t Mark;
    bool JumpHeld;
    bool Jumped;
    uint8_t MarkAfter;
};

void PrintTo(const JumpCase& C, std::ostream* Os) { *Os << C.Name; }

class FrameStepJump : public FrameStep, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(FrameStepJump, JumpsOnlyOnMarkOneAndConsumesIt) {
    const JumpCase& C = GetParam();
    Player.VertexMarks.assign(6, C.Mark);
    Hold("IC");
    if (C.JumpHeld) Hold(" ");
    Run();
    EXPECT_EQ(Player.Velocity.Z, C.Jumped ? 2.0f : 0.0f);
    EXPECT_EQ(Player.VertexMarks[Player.MinZIndex], C.MarkAfter);
    EXPECT_EQ(Player.VertexMarks[0], C.Mark);  // other vertices untouched
}

INSTANTIATE_TEST_SUITE_P(
    Marks, FrameStepJump,
    ::testing::Values(JumpCase{"ContactAndKey", 1, true, true, 0},
                      JumpCase{"ContactWithoutKeyIsConsumed", 1, false, false, 0},
                      JumpCase{"KeyWithoutContact", 0, true, false, 0},
                      // Before the first Integrate a mark holds a corner count.
                      JumpCase{"CornerCountIsNoContact", 4, true, false, 4},
                      JumpCase{"CornerCountNotCleared", 2, false, false, 2}),
    [](const ::testing::TestParamInfo<JumpCase>& Info) { return std::string(Info.param.Name); });

TEST_F(FrameStep, HeldJumpKeyJumpsOncePerContact) {
    Player.VertexMarks.assign(6, 0);
    Player.Gravity = TVector3f{};
    Hold(" ");
    Run();  // lands: the lowest vertex is marked by this pass
    ASSERT_EQ(Player.VertexMarks[5], 1);
    const float Before = Player.Velocity.Z;
    Hold("C");  // no further contact
    Run();  // the contact of the last frame: jump, mark consumed
    EXPECT_EQ(Player.Velocity.Z, Before + 2.0f);
    Run();  // no new contact: no second jump
    EXPECT_EQ(Player.Velocity.Z, Before + 2.0f);
}

// ST_NPNUL acts after the steps and the jump and before Integrate.
TEST_F(FrameStep, StopZeroesVelocityAfterMovementAndJumpBeforeIntegrate) {
    Player.Velocity = TVector3f{3, 3, 3};
    Player.VertexMarks.assign(6, 1);
    Hold("WD NC");
    Run();
    EXPECT_EQ(Player.Velocity.X, 0.0f);
    EXPECT_EQ(Player.Velocity.Y, 0.0f);
    EXPECT_EQ(Player.Velocity.Z, -kGravity);  // gravity of this frame's Integrate
    EXPECT_EQ(Player.Position.X, 0.0f);
    EXPECT_EQ(Player.Position.Y, 0.0f);
    EXPECT_EQ(Player.Position.Z, 0.5f);
    EXPECT_EQ(Player.VertexMarks[5], 0);  // jump test consumed, Integrate cleared
}

// ST_INAIR: neither velocity nor gravity moves the body, but the collision
// pass still runs and friction follows the contact.
TEST_F(FrameStep, InAirSkipsIntegrateButCollides) {
    Player.Velocity = TVector3f{1, 0, 0};
    Hold("I");
    EXPECT_TRUE(Run());
    EXPECT_TRUE(Collided);
    EXPECT_NEAR(Player.Position.X, 0, 1e-6);
    EXPECT_NEAR(Player.Position.Z, 0.5 + kLift, 1e-6);
    EXPECT_NEAR(Player.Velocity.X, 0.5, 1e-6);
    EXPECT_NEAR(Player.Velocity.Z, kLift * 0.5 * 0.5, 1e-6);
    EXPECT_EQ(Player.VertexMarks[5], 1);
}

// CH_ClPON: no mesh is tested, Collided is false, friction is skipped, no
// vertex is marked, and the next frame steps with the air speed.
TEST_F(FrameStep, CollisionOffLeavesNoContact) {
    Collided = true;
    Player.VertexMarks.assign(6, 3);
    Hold("C");
    EXPECT_FALSE(Run());
    EXPECT_FALSE(Collided);
    EXPECT_EQ(Player.Velocity.Z, -kGravity);
    EXPECT_EQ(Player.Position.Z, 0.5f);
    EXPECT_EQ(Player.VertexMarks, std::vector<uint8_t>(6, 0));

    Hold("W");
    Run();
    EXPECT_EQ(Player.Velocity.Y, 0.25f);
}

TEST_F(FrameStep, FrictionAfterContactUnlessBrakesOff) {
    for (bool BrakesOff : {false, true}) {
        SCOPED_TRACE(BrakesOff);
        SetUp();
        Player.Friction = 0;
        Player.Velocity = TVector3f{1, 1, 0};
        if (BrakesOff) Hold("T");
        EXPECT_TRUE(Run());
        if (BrakesOff) {
            EXPECT_NEAR(Player.Velocity.X, 1, 1e-6);
            EXPECT_NEAR(Player.Velocity.Z, -kGravity + kLift * 0.5, 1e-6);
        } else {
            EXPECT_EQ(Player.Velocity.X, 0.0f);
            EXPECT_EQ(Player.Velocity.Y, 0.0f);
            EXPECT_EQ(Player.Velocity.Z, 0.0f);
        }
    }
}

// Every mesh is tested in order, also after a hit, and each correction is
// applied before the next mesh is tested.
struct PassCase {
    const char* Name;
    std::vector<bool> Near;  // per mesh: the floor under the body, or one far away
    int Pushes;
};

void PrintTo(const PassCase& C, std::ostream* Os) { *Os << C.Name; }

class FrameStepPass : public FrameStep, public ::testing::WithParamInterface<PassCase> {};

TEST_P(FrameStepPass, EveryMeshTestedInOrder) {
    const PassCase& C = GetParam();
    Meshes.clear();
    for (bool Near : C.Near)
        Meshes.push_back(Near ? vxtest::MakeFloor(0)
                              : vxtest::MakeMesh({{90, 0, 0}, {110, 0, 0}, {100, 10, 0}},
                                                 {{0, 1, 2}}));
    Player.Gravity = TVector3f{};
    Player.Friction = 1;
    const bool Expected = C.Pushes > 0;
    EXPECT_EQ(Run(), Expected);
    EXPECT_EQ(Collided, Expected);

    double Z = 0.5;
    for (int i = 0; i < C.Pushes; ++i) Z += (1 - Z) / 6;  // the lowest vertex (Z - 1) lifted to 0, over n
    EXPECT_NEAR(Player.Position.Z, Z, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, FrameStepPass,
    ::testing::Values(PassCase{"None", {}, 0}, PassCase{"FarOnly", {false}, 0},
                      PassCase{"HitThenMiss", {true, false}, 1},
                      PassCase{"MissThenHit", {false, true}, 1},
                      PassCase{"TwoFloorsPushTwice", {true, true}, 2}),
    [](const ::testing::TestParamInfo<PassCase>& Info) { return std::string(Info.param.Name); });

TEST_F(FrameStep, CollidedIsResetBeforeThePass) {
    Meshes.clear();
    Collided = true;
    EXPECT_FALSE(Run());
    EXPECT_FALSE(Collided);
}

// With every player setting at its default of 0 the body does not move at
// all, whatever is held: speeds, impulse, gravity and probe length are 0.
TEST_F(FrameStep, AllSettingsZeroBodyStaysPut) {
    Player = TGLPlMsh{};
    vxtest::BuildOctahedron(Player, TVector3f{0, 0, 0.5f});
    Player.VertexMarks.assign(6, 1);
    Hold("WDA ");
    for (int Frame = 0; Frame < 3; ++Frame) {
        Run(45);
        EXPECT_FALSE(Collided);
        EXPECT_EQ(Player.Position.X, 0.0f);
        EXPECT_EQ(Player.Position.Y, 0.0f);
        EXPECT_EQ(Player.Position.Z, 0.5f);
        EXPECT_EQ(std::fabs(Player.Velocity.X) + std::fabs(Player.Velocity.Y) +
                      std::fabs(Player.Velocity.Z),
                  0.0f);
    }
}

// An unbound action (code 0) is never held, even if the table's entry 0 were
// set: every held action is unbound here, so all phases run plainly.
TEST_F(FrameStep, UnboundActionsAreNeverHeld) {
    Bindings = TKeyBindings{};
    KeyState[0] = true;
    Player.Velocity = TVector3f{1, 0, 0};
    EXPECT_TRUE(Run());                            // collision ran (CH_ClPON not held)
    EXPECT_NEAR(Player.Position.X, 1, 1e-6);       // Integrate ran (ST_INAIR not held)
    EXPECT_NEAR(Player.Velocity.X, 0.5, 1e-6);     // velocity kept (ST_NPNUL), friction applied
}

}  // namespace
