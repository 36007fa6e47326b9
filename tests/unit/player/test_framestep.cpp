// The per-frame physics step: order of the phases and the actions of the
// command.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "player/FrameStep.h"
#include "player/PlayerBody.h"
#include "player/PlayerCommand.h"
#include "tests/support/MeshBuilder.h"
#include "world/World.h"

namespace vx {

namespace {

// A command with the named actions on and every other one off.
PlayerCommand With(std::initializer_list<bool PlayerCommand::*> Actions) {
    PlayerCommand C;
    for (bool PlayerCommand::*A : Actions) C.*A = true;
    return C;
}

constexpr auto Forward = &PlayerCommand::Forward;
constexpr auto Back = &PlayerCommand::Back;
constexpr auto Left = &PlayerCommand::Left;
constexpr auto Right = &PlayerCommand::Right;
constexpr auto Jump = &PlayerCommand::Jump;
constexpr auto NoCollision = &PlayerCommand::NoCollision;
constexpr auto Freeze = &PlayerCommand::Freeze;
constexpr auto Stop = &PlayerCommand::Stop;
constexpr auto NoFriction = &PlayerCommand::NoFriction;

constexpr float kGravity = 0.125f;
constexpr double kLift = 0.5 / 6;  // first push-out of the sunk octahedron

class FrameStep : public ::testing::Test {
protected:
    void SetUp() override {
        Player = PlayerBody{};
        Collided = false;
        // Sunk 0.5 into the floor: only the lowest vertex's probe crosses it.
        vx::test::BuildOctahedron(Player, Vec3f{0, 0, 0.5f});
        Player.ProbeDepth = 1;
        Player.Elasticity = 0.5f;
        Player.PushOut = 1;
        Player.Friction = 0.5f;
        Player.GroundSpeed = 0.5f;
        Player.AirSpeed = 0.25f;
        Player.Gravity = Vec3f{0, 0, kGravity};
        Player.JumpImpulse = Vec3f{0, 0, 2};
        Command = PlayerCommand{};
    }
    // Turns the named actions on from now on (the others stay as they are).
    void Hold(std::initializer_list<bool PlayerCommand::*> Actions) {
        for (bool PlayerCommand::*A : Actions) Command.*A = true;
    }
    bool Run(float Heading = 0) {
        return StepPlayer(Player, Collided, Command, Heading, Meshes);
    }

    PlayerBody Player;
    bool Collided = false;
    PlayerCommand Command;
    std::vector<Mesh> Meshes{vx::test::MakeFloor(0)};
};

struct MoveCase {
    const char* Name;
    PlayerCommand Command;
    bool CollidedBefore;
    float Heading;
    float DX, DY;
};

void PrintTo(const MoveCase& C, std::ostream* Os) { *Os << C.Name; }

class FrameStepMove : public FrameStep, public ::testing::WithParamInterface<MoveCase> {};

// No meshes, so no friction: X and Y of the velocity show only the steps.
TEST_P(FrameStepMove, MovementStepsWithPreviousContactAndMinusHeading) {
    const MoveCase& C = GetParam();
    Meshes.clear();
    Collided = C.CollidedBefore;
    Command = C.Command;
    EXPECT_FALSE(Run(C.Heading));
    EXPECT_FALSE(Collided);
    EXPECT_NEAR(Player.Velocity.X, C.DX, 1e-6);
    EXPECT_NEAR(Player.Velocity.Y, C.DY, 1e-6);
    EXPECT_EQ(Player.Velocity.Z, -kGravity);
}

const float kS30 = 0.5f, kC30 = static_cast<float>(std::sqrt(3.0) / 2);

INSTANTIATE_TEST_SUITE_P(
    Keys, FrameStepMove,
    ::testing::Values(
        MoveCase{"NoKey", With({}), true, 0, 0, 0},
        MoveCase{"ForwardInAir", With({Forward}), false, 0, 0, 0.25f},
        MoveCase{"ForwardOnGround", With({Forward}), true, 0, 0, 0.5f},
        MoveCase{"ForwardHeading30", With({Forward}), true, 30, 0.5f * kS30, 0.5f * kC30},
        MoveCase{"BackHeading30", With({Back}), false, 30, -0.25f * kS30, -0.25f * kC30},
        MoveCase{"LeftHeading30", With({Left}), true, 30, -0.5f * kC30, 0.5f * kS30},
        MoveCase{"RightHeading90", With({Right}), true, 90, 0, -0.5f},
        MoveCase{"ForwardAndRight", With({Forward, Right}), true, 0, 0.5f, 0.5f},
        MoveCase{"ForwardAndBack", With({Forward, Back}), true, 30, 0, 0}),
    [](const ::testing::TestParamInfo<MoveCase>& Info) { return std::string(Info.param.Name); });

// Opposite steps both apply: the result is forward then back, to the bit, and
// the two cosine residues do not cancel.
TEST_F(FrameStep, OppositeKeysApplyBothSteps) {
    Meshes.clear();
    Collided = true;
    Hold({Forward, Back});
    PlayerBody Expected = Player;
    Expected.StepForward(true, -0.0f);
    Expected.StepBack(true, -0.0f);
    Run(0);
    EXPECT_EQ(Player.Velocity.X, Expected.Velocity.X);
    EXPECT_EQ(Player.Velocity.Y, Expected.Velocity.Y);
    EXPECT_NE(Player.Velocity.X, 0.0f);
}

// Contact test alone: no Integrate (Freeze) and no collision (NoCollision), so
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
    Hold({Freeze, NoCollision});
    if (C.JumpHeld) Hold({Jump});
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

TEST_F(FrameStep, HeldJumpJumpsOncePerContact) {
    Player.VertexMarks.assign(6, 0);
    Player.Gravity = Vec3f{};
    Hold({Jump});
    Run();  // lands: the lowest vertex is marked by this pass
    ASSERT_EQ(Player.VertexMarks[5], 1);
    const float Before = Player.Velocity.Z;
    Hold({NoCollision});  // no further contact
    Run();  // the contact of the last frame: jump, mark consumed
    EXPECT_EQ(Player.Velocity.Z, Before + 2.0f);
    Run();  // no new contact: no second jump
    EXPECT_EQ(Player.Velocity.Z, Before + 2.0f);
}

// Stop acts after the steps and the jump and before Integrate.
TEST_F(FrameStep, StopZeroesVelocityAfterMovementAndJumpBeforeIntegrate) {
    Player.Velocity = Vec3f{3, 3, 3};
    Player.VertexMarks.assign(6, 1);
    Hold({Forward, Right, Jump, Stop, NoCollision});
    Run();
    EXPECT_EQ(Player.Velocity.X, 0.0f);
    EXPECT_EQ(Player.Velocity.Y, 0.0f);
    EXPECT_EQ(Player.Velocity.Z, -kGravity);  // gravity of this frame's Integrate
    EXPECT_EQ(Player.Position.X, 0.0f);
    EXPECT_EQ(Player.Position.Y, 0.0f);
    EXPECT_EQ(Player.Position.Z, 0.5f);
    EXPECT_EQ(Player.VertexMarks[5], 0);  // jump test consumed, Integrate cleared
}

// Freeze: neither velocity nor gravity moves the body, but the collision
// pass still runs and friction follows the contact.
TEST_F(FrameStep, InAirSkipsIntegrateButCollides) {
    Player.Velocity = Vec3f{1, 0, 0};
    Hold({Freeze});
    EXPECT_TRUE(Run());
    EXPECT_TRUE(Collided);
    EXPECT_NEAR(Player.Position.X, 0, 1e-6);
    EXPECT_NEAR(Player.Position.Z, 0.5 + kLift, 1e-6);
    EXPECT_NEAR(Player.Velocity.X, 0.5, 1e-6);
    EXPECT_NEAR(Player.Velocity.Z, kLift * 0.5 * 0.5, 1e-6);
    EXPECT_EQ(Player.VertexMarks[5], 1);
}

// NoCollision: no mesh is tested, Collided is false, friction is skipped, no
// vertex is marked, and the next frame steps with the air speed.
TEST_F(FrameStep, CollisionOffLeavesNoContact) {
    Collided = true;
    Player.VertexMarks.assign(6, 3);
    Hold({NoCollision});
    EXPECT_FALSE(Run());
    EXPECT_FALSE(Collided);
    EXPECT_EQ(Player.Velocity.Z, -kGravity);
    EXPECT_EQ(Player.Position.Z, 0.5f);
    EXPECT_EQ(Player.VertexMarks, std::vector<uint8_t>(6, 0));

    Hold({Forward});
    Run();
    EXPECT_EQ(Player.Velocity.Y, 0.25f);
}

TEST_F(FrameStep, FrictionAfterContactUnlessBrakesOff) {
    for (bool BrakesOff : {false, true}) {
        SCOPED_TRACE(BrakesOff);
        SetUp();
        Player.Friction = 0;
        Player.Velocity = Vec3f{1, 1, 0};
        if (BrakesOff) Hold({NoFriction});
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
        Meshes.push_back(Near ? vx::test::MakeFloor(0)
                              : vx::test::MakeMesh({{90, 0, 0}, {110, 0, 0}, {100, 10, 0}},
                                                 {{0, 1, 2}}));
    Player.Gravity = Vec3f{};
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
    Player = PlayerBody{};
    vx::test::BuildOctahedron(Player, Vec3f{0, 0, 0.5f});
    Player.VertexMarks.assign(6, 1);
    Hold({Forward, Right, Left, Jump});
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
// set: every held action is unbound here, so the command is empty and all
// phases run plainly. (The key-to-command table is in test_command.cpp.)
TEST_F(FrameStep, UnboundActionsAreNeverHeld) {
    std::array<bool, 256> KeyState{};
    KeyState[0] = true;
    Command = CommandFromKeys(KeyState, KeyBindings{});
    Player.Velocity = Vec3f{1, 0, 0};
    EXPECT_TRUE(Run());                            // collision ran (NoCollision not held)
    EXPECT_NEAR(Player.Position.X, 1, 1e-6);       // Integrate ran (Freeze not held)
    EXPECT_NEAR(Player.Velocity.X, 0.5, 1e-6);     // velocity kept (Stop), friction applied
}

}  // namespace

}  // namespace vx
