// Long random walks on the bundled level through the frame step the program
// and vxtool replay run (fuzz/WalkHarness.h): keys, mouse and gamepad at
// random from a fixed seed, the body's state checked after every frame.
// VX_RANDOM_WALK_FRAMES=N runs N frames instead of the default (the record
// of a run of 10^6 frames is in docs/reliability.md).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "fuzz/WalkHarness.h"
#include "tests/support/DataPath.h"

namespace vx {

namespace {

using fuzz::WalkFrame;

// The bundled level, loaded once for every test here; each test starts from
// the state startup leaves.
class RandomWalk : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        world_ = new World;
        fuzz::LoadWalkWorld(*world_, test::DataPath(""));
        start_ = new fuzz::WalkStart(*world_);
    }
    static void TearDownTestSuite() {
        delete start_;
        delete world_;
    }
    void SetUp() override { start_->Restore(*world_); }
    World& W() { return *world_; }

    static World* world_;
    static fuzz::WalkStart* start_;
};
World* RandomWalk::world_ = nullptr;
fuzz::WalkStart* RandomWalk::start_ = nullptr;

// Input as a player gives it, more or less: mostly walking and turning,
// jumps, now and then a pass through walls, a freeze, a stop, a respawn, a
// reversed gravity, the gamepad's sticks and buttons. Never a close.
std::vector<WalkFrame> RandomInput(uint32_t seed, long long frames) {
    std::mt19937 rng(seed);
    auto chance = [&rng](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const struct {
        uint16_t Key;
        double P;
    } held[] = {{fuzz::kWalkForward, 0.5},      {fuzz::kWalkBack, 0.15},  {fuzz::kWalkLeft, 0.2},
                {fuzz::kWalkRight, 0.2},        {fuzz::kWalkJump, 0.25},  {fuzz::kWalkNoCollision, 0.03},
                {fuzz::kWalkFreeze, 0.04},      {fuzz::kWalkStop, 0.04},  {fuzz::kWalkNoFriction, 0.05}};
    const uint8_t typed[] = {'R', 'R', 'R', 'G', ']', '[', '=', '-', '0', 'P', 'r', 'g'};
    std::vector<WalkFrame> out;
    long long total = 0;
    while (total < frames) {
        WalkFrame f;
        for (const auto& h : held)
            if (chance(h.P)) f.Held = uint16_t(f.Held | h.Key);
        if (chance(0.08)) f.Typed = typed[pick(0, 11)];
        if (chance(0.04)) f.Typed = 'R';  // back from a fall more often
        if (chance(0.6)) {
            f.MouseDX = int16_t(pick(-40, 40));
            f.MouseDY = int16_t(pick(-20, 20));
        } else if (chance(0.05)) {
            f.MouseDX = int16_t(pick(-2000, 2000));  // a flick
            f.MouseDY = int16_t(pick(-2000, 2000));
        }
        if (chance(0.2)) {
            f.Pad.LeftX = int16_t(pick(-32768, 32767));
            f.Pad.LeftY = int16_t(pick(-32768, 32767));
            f.Pad.RightX = int16_t(pick(-32768, 32767));
            f.Pad.RightY = int16_t(pick(-32768, 32767));
            // Every button but Start (quit).
            f.Pad.Buttons = uint32_t(pick(0, 0x7FFF)) & ~PadBit(PadButton::Start);
        }
        f.Repeat = uint16_t(pick(1, 60));
        total += f.Repeat;
        out.push_back(f);
    }
    return out;
}

long long FramesToRun() {
    const char* env = std::getenv("VX_RANDOM_WALK_FRAMES");
    if (env && *env) return std::atoll(env);
    // About a second without sanitizers, a few under AddressSanitizer.
    return 100000;
}

TEST_F(RandomWalk, ManyFramesOfRandomInputKeepTheBodyFinite) {
    const long long frames = FramesToRun();
    const fuzz::WalkOutcome out = fuzz::RunWalk(W(), RandomInput(20240611, frames), frames);
    EXPECT_EQ(out.Fault, "");
    EXPECT_EQ(out.Frames, frames);
    // The walk went places: it left the level through the floor (with no
    // collision held) and came back by respawning.
    EXPECT_GT(out.FramesOutside, 0);
    EXPECT_LT(out.FramesOutside, out.Frames);
    std::printf("random walk: %lld frames, %lld outside the level, escaped without passing "
                "through at frame %lld, longest walk %lld frames, highest speed %g\n",
                out.Frames, out.FramesOutside, out.EscapedFrame, out.LongestWalk,
                double(out.HighestSpeed));
}

// The body leaves the level without passing through walls: walking with
// no friction held adds the ground speed every frame without limit, and
// once the ball moves further in a frame than the collision probes reach it
// passes the wall (the physics as it is; docs/reliability.md).
TEST_F(RandomWalk, WalkingWithoutFrictionLeavesTheLevel) {
    WalkFrame settle, run;
    settle.Repeat = 60;  // land at the start
    run.Held = fuzz::kWalkForward | fuzz::kWalkNoFriction;
    run.Repeat = 200;
    const fuzz::WalkOutcome out = fuzz::RunWalk(W(), {settle, run});
    EXPECT_EQ(out.Fault, "");
    EXPECT_GE(out.EscapedFrame, 100);  // 127 on the development machine
    EXPECT_LE(out.EscapedFrame, 160);
    // Forward alone, as long, stays inside.
    start_->Restore(W());
    run.Held = fuzz::kWalkForward;
    run.Repeat = 2000;
    EXPECT_EQ(fuzz::RunWalk(W(), {settle, run}).EscapedFrame, -1);
}

// The checks catch the faults they are there for: a world that goes wrong
// in each way is reported at the frame it does, with what went wrong.
TEST_F(RandomWalk, ChecksReportAWorldGoingWrong) {
    const struct {
        const char* Name;
        void (*Break)(World&);
        uint16_t Held;
        const char* Expected;
    } cases[] = {
        {"NaN jump impulse", [](World& w) { w.Player.JumpImpulse.Z = NAN; }, fuzz::kWalkJump,
         "position not finite"},
        {"infinite speed", [](World& w) { w.Player.GroundSpeed = INFINITY; w.Player.AirSpeed = INFINITY; },
         fuzz::kWalkForward, "not finite"},
        {"NaN heading turning", [](World& w) { w.Input.MouseDegreesPerPixel = NAN; }, 0,
         "view angle not finite"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        start_->Restore(W());
        World broken = W();
        c.Break(broken);
        WalkFrame f;
        f.Held = c.Held;
        f.MouseDX = 5;
        f.Repeat = 300;
        const fuzz::WalkOutcome out = fuzz::RunWalk(broken, {f});
        EXPECT_NE(out.Fault.find(c.Expected), std::string::npos) << out.Fault;
        EXPECT_EQ(out.Fault.rfind("frame ", 0), 0u) << out.Fault;
    }
}

// Bytes to frames, as the fuzz target reads them: eight bytes a record.
TEST(WalkBytes, DecodeRecords) {
    const struct {
        std::vector<uint8_t> Bytes;
        std::size_t Records;
        uint16_t Held;
        uint8_t Typed;
        int16_t DX, DY;
        int16_t LeftX, RightY;
        uint32_t Buttons;
        uint16_t Repeat;
    } cases[] = {
        {{}, 0, 0, 0, 0, 0, 0, 0, 0, 1},
        {{1, 2, 3, 4, 5, 6, 7}, 0, 0, 0, 0, 0, 0, 0, 0, 1},  // a short tail is dropped
        {{0x21, 0x51, 0xFF, 0x02, 0x00, 0xF0, 0x81, 0x7F}, 1, 0x121, 'R', -4, 8, -32768, 32767,
         0x7F81, 1},
        {{0, 0x0E, 0, 0, 0x88, 0x88, 0, 0x80}, 1, 0, 0, 0, 0, 2184, 2184, 0, 16384},
        {{0, 0x02, 0, 0, 0, 0, 0, 0x80, 9, 9}, 1, 0, 0, 0, 0, -32768, -32768, 0, 4},
    };
    for (const auto& c : cases) {
        const std::vector<WalkFrame> f = fuzz::DecodeWalk(c.Bytes.data(), c.Bytes.size());
        ASSERT_EQ(f.size(), c.Records);
        if (c.Records == 0) continue;
        EXPECT_EQ(f[0].Held, c.Held);
        EXPECT_EQ(f[0].Typed, c.Typed);
        EXPECT_EQ(f[0].MouseDX, c.DX);
        EXPECT_EQ(f[0].MouseDY, c.DY);
        EXPECT_EQ(f[0].Pad.LeftX, c.LeftX);
        EXPECT_EQ(f[0].Pad.RightY, c.RightY);
        EXPECT_EQ(f[0].Pad.Buttons, c.Buttons);
        EXPECT_EQ(f[0].Repeat, c.Repeat);
    }
}

// The fuzz target's corpus, replayed through the same checks (the first
// 200 frames of each input: the corpus grows with every fuzzing run).
TEST_F(RandomWalk, FuzzCorpusPasses) {
    namespace fs = std::filesystem;
    const fs::path corpus = fs::path(VX_SOURCE_DIR) / "fuzz" / "corpus" / "walk";
    std::size_t inputs = 0;
    for (const auto& e : fs::directory_iterator(corpus)) {
        std::ifstream in(e.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        start_->Restore(W());
        const fuzz::WalkOutcome out = fuzz::RunWalk(W(), fuzz::DecodeWalk(bytes.data(), bytes.size()), 200);
        EXPECT_EQ(out.Fault, "") << e.path();
        ++inputs;
    }
    EXPECT_GT(inputs, 0u);
}

}  // namespace

}  // namespace vx
