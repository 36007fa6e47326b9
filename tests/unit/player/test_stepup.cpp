// Climbing steps (set_stp): the bundled ball (radius 10) with the bundled
// physics walks north into one obstacle per case through the frame step. A
// step up to the step height is climbed; anything else (a higher step, a
// wall, a ledge without room above, a wall hanging over a gap, ramps walkable
// or not, a step down) goes exactly as without the setting, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "player/FrameStep.h"
#include "player/PlayerBody.h"
#include "player/PlayerCommand.h"
#include "player/StepUp.h"
#include "tests/support/DataPath.h"
#include "tests/support/MeshBuilder.h"

namespace vx {

namespace {

constexpr float kStepHeight = 18;
constexpr float kFace = 40;       // every obstacle's south face, y = 40
constexpr int kWalkFrames = 120;  // about 290 units at the walking pace

// A closed convex mesh from corners and triangles, each triangle wound so
// that its normal points away from the corners' centroid.
Mesh ConvexMesh(const std::vector<Vec3f>& v, std::vector<vx::test::Tri> tris) {
    Vec3f c;
    for (const Vec3f& p : v) c = {c.X + p.X / v.size(), c.Y + p.Y / v.size(), c.Z + p.Z / v.size()};
    for (vx::test::Tri& t : tris) {
        const Vec3f &a = v[t[0]], &b = v[t[1]], &d = v[t[2]];
        const double ux = b.X - a.X, uy = b.Y - a.Y, uz = b.Z - a.Z;
        const double wx = d.X - a.X, wy = d.Y - a.Y, wz = d.Z - a.Z;
        const double nx = uy * wz - uz * wy, ny = uz * wx - ux * wz, nz = ux * wy - uy * wx;
        if (nx * (a.X - c.X) + ny * (a.Y - c.Y) + nz * (a.Z - c.Z) < 0) std::swap(t[1], t[2]);
    }
    return vx::test::MakeMesh(v, tris);
}

// A wedge across the walk, x -200..200: its sloped top rises from z0 at y0
// to z1 at y1, its back (y1) is vertical, its bottom at z = -1.
Mesh Wedge(float y0, float y1, float z0, float z1) {
    const std::vector<Vec3f> v = {{-200, y0, -1}, {200, y0, -1}, {-200, y1, -1},
                                  {200, y1, -1}, {-200, y1, z1}, {200, y1, z1},
                                  {-200, y0, z0}, {200, y0, z0}};
    return ConvexMesh(v, {{0, 1, 3}, {0, 3, 2}, {2, 3, 5}, {2, 5, 4}, {6, 7, 5}, {6, 5, 4},
                          {0, 1, 7}, {0, 7, 6}, {0, 2, 4}, {0, 4, 6}, {1, 3, 5}, {1, 5, 7}});
}

// A box across the walk from y0 to y1 and z0 to z1.
Mesh Across(float y0, float y1, float z0, float z1) {
    return vx::test::MakeCube({-200, y0, z0}, {200, y1, z1});
}

Mesh Floor() { return vx::test::MakeCube({-200, -200, -16}, {200, 600, 0}); }

PlayerBody Ball(float stepHeight) {
    PlayerBody ball;
    ball.LoadBody(test::DataPath("meshes/boll.gms"));
    ball.ReadSettings(test::DataPath("VXcfg.txt"));
    ball.StepHeight = stepHeight;
    return ball;
}

// The ball dropped at (0, y, z), left 60 frames to settle, then walked north
// (heading 0) for kWalkFrames: its centre after each walking frame.
std::vector<Vec3f> Walk(const std::vector<Mesh>& level, float stepHeight, float y = 0, float z = 12) {
    PlayerBody ball = Ball(stepHeight);
    ball.Position = {0, y, z};
    bool collided = false;
    for (int f = 0; f < 60; ++f) StepPlayer(ball, collided, PlayerCommand{}, 0, level);
    PlayerCommand forward;
    forward.Forward = true;
    std::vector<Vec3f> path;
    for (int f = 0; f < kWalkFrames; ++f) {
        StepPlayer(ball, collided, forward, 0, level);
        path.push_back(ball.Position);
    }
    return path;
}

enum class Outcome {
    Climbs,      // ends on the obstacle's top, well past its face
    SameAsOff,   // every position as with set_stp 0, bit for bit
};

struct StepCase {
    const char* Name;
    std::vector<Mesh> Obstacles;  // besides the floor
    float StepHeight;
    Outcome Expected;
    float Top = 0;         // Climbs: the top it ends on
    bool Stopped = false;  // SameAsOff: the centre never passes the face
    float StartY = 0, StartZ = 12;
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.Name; }

class StepClimbing : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepClimbing, Walk) {
    const StepCase& c = GetParam();
    std::vector<Mesh> level{Floor()};
    level.insert(level.end(), c.Obstacles.begin(), c.Obstacles.end());
    const std::vector<Vec3f> path = Walk(level, c.StepHeight, c.StartY, c.StartZ);
    const Vec3f& end = path.back();
    if (c.Expected == Outcome::Climbs) {
        EXPECT_GT(end.Y, kFace + 100) << "walks on over the top";
        // At rest on the top: it sinks about 0.4 into a floor.
        EXPECT_NEAR(end.Z, c.Top + 9.6f, 0.5f);
        // Never into the step: from the face on, the centre is above the top.
        for (const Vec3f& p : path) {
            if (p.Y > kFace) {
                EXPECT_GT(p.Z, c.Top + 9) << "at y " << p.Y;
            }
        }
        return;
    }
    const std::vector<Vec3f> off = Walk(level, 0, c.StartY, c.StartZ);
    ASSERT_EQ(path.size(), off.size());
    for (std::size_t f = 0; f < path.size(); ++f) {
        EXPECT_EQ(path[f].X, off[f].X) << "frame " << f;
        EXPECT_EQ(path[f].Y, off[f].Y) << "frame " << f;
        EXPECT_EQ(path[f].Z, off[f].Z) << "frame " << f;
    }
    if (c.Stopped) {
        float furthest = -1e9f;
        for (const Vec3f& p : path) furthest = std::max(furthest, p.Y);
        EXPECT_LT(furthest, kFace) << "the ball is stopped at the face";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StepClimbing,
    ::testing::Values(
        // The ball rests about 0.4 deep, so a top of 17 lies 17.4 above its lowest point.
        StepCase{"StepJustUnderTheHeight", {Across(kFace, 400, 0, 17)}, kStepHeight, Outcome::Climbs, 17},
        StepCase{"LowStep", {Across(kFace, 400, 0, 8)}, kStepHeight, Outcome::Climbs, 8},
        // Starting from rest against the face, pressed into it by the first steps.
        StepCase{"StepFromStandingAgainstIt", {Across(kFace, 400, 0, 17)}, kStepHeight, Outcome::Climbs, 17, false,
                 kFace - 9},
        StepCase{"StepJustOverTheHeight", {Across(kFace, 400, 0, 18.5f)}, kStepHeight, Outcome::SameAsOff, 0, true},
        StepCase{"StepWithoutTheSetting", {Across(kFace, 400, 0, 17)}, 0, Outcome::SameAsOff, 0, true},
        StepCase{"Wall", {Across(kFace, 60, 0, 200)}, kStepHeight, Outcome::SameAsOff, 0, true},
        // Room above the step for 15 of the ball's 20.
        StepCase{"StepUnderALowCeiling", {Across(kFace, 400, 0, 17), Across(kFace - 20, 400, 32, 60)},
                 kStepHeight, Outcome::SameAsOff, 0, true},
        // A wall hanging down to 12 above the floor: its underside is no ledge.
        StepCase{"WallOverAGap", {Across(kFace, 60, 12, 200)}, kStepHeight, Outcome::SameAsOff, 0, true},
        // Ramps, walkable (14 degrees) or steep (60 degrees, rising 40: more than
        // the step height), are never taken for steps: the ball goes up them
        // only as far as it did before.
        StepCase{"WalkableRamp", {Wedge(kFace, 240, 0, 50)}, kStepHeight, Outcome::SameAsOff},
        StepCase{"SteepRamp", {Wedge(kFace, kFace + 23, 0, 40)}, kStepHeight, Outcome::SameAsOff},
        // Walking off a step's top onto the floor beyond.
        StepCase{"StepDown", {Across(-200, kFace, 0, 17)}, kStepHeight, Outcome::SameAsOff, 0, false, 0, 29}),
    [](const ::testing::TestParamInfo<StepCase>& param) { return std::string(param.param.Name); });

// A climbing run does the same thing every time, and only in frames that lift
// the body does it differ from a run without the setting.
TEST(StepClimbingRuns, AreRepeatable) {
    const std::vector<Mesh> level{Floor(), Across(kFace, 400, 0, 17)};
    const std::vector<Vec3f> a = Walk(level, kStepHeight), b = Walk(level, kStepHeight);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t f = 0; f < a.size(); ++f) {
        EXPECT_EQ(a[f].Y, b[f].Y) << "frame " << f;
        EXPECT_EQ(a[f].Z, b[f].Z) << "frame " << f;
    }
}

// The walking direction of the movement keys: the steps' own angles.
TEST(WalkDirection, FollowsTheKeysAndTheHeading) {
    struct Case {
        const char* Name;
        bool F, B, L, R;
        float Heading;
        bool Walks;
        double X, Y;
    };
    const double h = std::sqrt(0.5);
    for (const Case& c : {Case{"None", false, false, false, false, 0, false, 0, 0},
                          Case{"Forward", true, false, false, false, 0, true, 0, 1},
                          Case{"ForwardEast", true, false, false, false, 90, true, 1, 0},
                          Case{"Back", false, true, false, false, 0, true, 0, -1},
                          Case{"Left", false, false, true, false, 0, true, -1, 0},
                          Case{"ForwardRight", true, false, false, true, 0, true, h, h},
                          Case{"ForwardBackCancel", true, true, false, false, 30, false, 0, 0},
                          Case{"AllFourCancel", true, true, true, true, 30, false, 0, 0}}) {
        SCOPED_TRACE(c.Name);
        double x = 7, y = 7;
        EXPECT_EQ(WalkDirection(c.F, c.B, c.L, c.R, c.Heading, x, y), c.Walks);
        if (!c.Walks) continue;
        EXPECT_NEAR(x, c.X, 1e-12);
        EXPECT_NEAR(y, c.Y, 1e-12);
    }
}

}  // namespace

}  // namespace vx
