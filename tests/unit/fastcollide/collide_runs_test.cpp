// The player's collision response and the per-frame step with the meshes'
// collision indexes against the same with the scan: whole runs over many
// frames must leave the body in the same state, bit for bit, every frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "player/FrameStep.h"
#include "player/PlayerBody.h"
#include "player/PlayerCommand.h"
#include "tests/unit/fastcollide/FastCollideUtil.h"

namespace vx {

namespace {

using fctest::Random;

PlayerBody BundledBall() {
    PlayerBody Body;
    Body.LoadBody(std::string(VX_SOURCE_DIR) + "/data/meshes/boll.gms");
    Body.ReadSettings(std::string(VX_SOURCE_DIR) + "/data/VXcfg.txt");
    return Body;
}

void ExpectSameBody(const PlayerBody& A, const PlayerBody& B, const std::string& When) {
    EXPECT_EQ(std::memcmp(&A.Position, &B.Position, sizeof A.Position), 0)
        << When << ": position (" << A.Position.X << ", " << A.Position.Y << ", " << A.Position.Z
        << ") vs (" << B.Position.X << ", " << B.Position.Y << ", " << B.Position.Z << ")";
    EXPECT_EQ(std::memcmp(&A.Velocity, &B.Velocity, sizeof A.Velocity), 0) << When << ": velocity";
    EXPECT_EQ(A.VertexMarks, B.VertexMarks) << When << ": contact marks";
}

// Takes the indexes away (the scan runs) or gives them back.
struct IndexSwitch {
    Level& Scene;
    std::vector<std::shared_ptr<const MeshBVH>> Saved;
    explicit IndexSwitch(Level& S) : Scene(S) {
        for (const Mesh& M : Scene.Meshes) Saved.push_back(M.CollisionIndex);
    }
    void Use(bool On) {
        for (std::size_t i = 0; i < Scene.Meshes.size(); ++i)
            Scene.Meshes[i].CollisionIndex = On ? Saved[i] : nullptr;
    }
};

class StressRuns : public ::testing::TestWithParam<uint64_t> {
protected:
    void SetUp() override {
        Scene = fctest::StressScene(20000, GetParam());
        Scene.RemoveHiddenTriangles();
        Scene.BuildCollisionIndexes();
    }
    Level Scene;
};

// The body dropped at random spots of the level, sunk into floors, walls and
// furniture by varied amounts: one CollideWith per mesh.
TEST_P(StressRuns, CollideWithMatchesTheScanAnywhere) {
    IndexSwitch Switch(Scene);
    const PlayerBody Ball = BundledBall();
    Random R(GetParam());
    const float Size = Scene.Meshes[0].MaxX;  // the ground slab spans the level
    int Contacts = 0;
    for (int n = 0; n < 300; ++n) {
        PlayerBody Start = Ball;
        Start.Position = {float(R.Real(0, Size)), float(R.Real(0, Size)), float(R.Real(-2, 70))};
        Start.Velocity = {float(R.Real(-1, 1)), float(R.Real(-1, 1)), float(R.Real(-1, 1))};
        for (std::size_t m = 0; m < Scene.Meshes.size(); ++m) {
            PlayerBody A = Start, B = Start;
            Switch.Use(true);
            const bool HitA = A.CollideWith(Scene.Meshes[m]);
            Switch.Use(false);
            const bool HitB = B.CollideWith(Scene.Meshes[m]);
            EXPECT_EQ(HitA, HitB);
            ExpectSameBody(A, B, "spot " + std::to_string(n) + ", mesh " + std::to_string(m));
            Contacts += HitB;
            ASSERT_FALSE(HasFailure());
        }
    }
    Switch.Use(true);
    EXPECT_GT(Contacts, 50);
}

// Many frames of walking, jumping, turning and reversed gravity: the frame
// step with the indexes and with the scan, side by side.
TEST_P(StressRuns, FrameStepsMatchTheScanOverAWalk) {
    IndexSwitch Switch(Scene);
    PlayerBody A = BundledBall(), B = BundledBall();
    A.Position = B.Position = {28.5f, 28.5f, 24};
    bool CollidedA = false, CollidedB = false;
    PlayerCommand Command;
    float Heading = 30;
    Random R(GetParam() * 7 + 1);
    int Contacts = 0;
    for (int Frame = 0; Frame < 1500; ++Frame) {
        if (Frame % 40 == 0) {
            for (bool PlayerCommand::*Action :
                 {&PlayerCommand::Forward, &PlayerCommand::Left, &PlayerCommand::Right,
                  &PlayerCommand::Jump, &PlayerCommand::Back})
                Command.*Action = R.Int(0, 3) == 0;
            Command.Forward = R.Int(0, 2) != 0;
            Heading = float(Heading + R.Real(-90, 90));
        }
        if (Frame == 700 || Frame == 760) {  // gravity up for a while, then down again
            A.Gravity = {-A.Gravity.X, -A.Gravity.Y, -A.Gravity.Z};
            B.Gravity = A.Gravity;
        }
        Switch.Use(true);
        StepPlayer(A, CollidedA, Command, Heading, Scene.Meshes);
        Switch.Use(false);
        StepPlayer(B, CollidedB, Command, Heading, Scene.Meshes);
        EXPECT_EQ(CollidedA, CollidedB) << "frame " << Frame;
        ExpectSameBody(A, B, "frame " + std::to_string(Frame));
        Contacts += CollidedB;
        ASSERT_FALSE(HasFailure());
    }
    Switch.Use(true);
    EXPECT_GT(Contacts, 300);
}

INSTANTIATE_TEST_SUITE_P(Seeds, StressRuns, ::testing::Values(1u, 2u, 3u));

}  // namespace

}  // namespace vx
