// The VX_FRAME_STATS line: startup, first frame, frame rate and the worst
// time between two frames drawn one after the other.
#include <gtest/gtest.h>

#include <string>

#include "app/FrameStats.h"

namespace vx {

namespace {

// The rate divides the gaps, not the frames, by the time from first to last frame: 3 / 0.082 s =
// 36.59. The gaps are 16, 50 and 16 ms, so the worst is 50 and the median 16.
TEST(FrameStats, PrintsTheRateAndTheWorstFrame) {
    FrameStats stats;
    stats.Start(1000);
    stats.StartupDone(1100);
    for (uint32_t tick : {1100u, 1116u, 1166u, 1182u}) stats.FrameDrawn(tick, tick);
    ::testing::internal::CaptureStderr();
    stats.Print(1182);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vxengine: startup 100 ms, first frame shown at 100 ms; 4 frames in 0.082 s: "
              "36.59 frames per second; worst frame 50 ms; median frame 16 ms\n");
}

// The share is taken from the sums over both frames, (30 + 0) of (40 + 40) = 37.5%. The line ends
// with it only when chunks were reported; the other tests here expect no such part.
TEST(FrameStats, PrintsTheShareOfChunksDrawnOverAllFrames) {
    FrameStats stats;
    stats.Start(0);
    stats.StartupDone(10);
    stats.FrameDrawn(10, 10);
    stats.ChunksDrawn(30, 40);
    stats.FrameDrawn(20, 20);
    stats.ChunksDrawn(0, 40);
    ::testing::internal::CaptureStderr();
    stats.Print(20);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vxengine: startup 10 ms, first frame shown at 10 ms; 2 frames in 0.010 s: "
              "100.00 frames per second; worst frame 10 ms; median frame 10 ms; 37.5% of chunks drawn\n");
}

TEST(FrameStats, OneFrameHasNoWorstFrame) {
    FrameStats stats;
    stats.Start(0);
    stats.StartupDone(40);
    // The second argument is the time the frame was shown, which the startup text uses (45 ms).
    // With a single frame there is no gap to divide by, and rate, worst and median must print as
    // zero.
    stats.FrameDrawn(40, 45);
    ::testing::internal::CaptureStderr();
    stats.Print(40);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vxengine: startup 40 ms, first frame shown at 45 ms; 1 frames in 0.000 s: "
              "0.00 frames per second; worst frame 0 ms; median frame 0 ms\n");
}

// VX_FRAME_STATS_EVERY: each period counts its own frames, from the last
// frame of the period before, and the whole run's line stays as it was.
TEST(FrameStats, PeriodsCountTheirOwnFrames) {
    // Both objects get the same frames, so restarting one must not disturb the other.
    FrameStats whole, period;
    whole.Start(0);
    period.Start(0);
    whole.StartupDone(100);
    auto draw = [&](uint32_t tick) {
        whole.FrameDrawn(tick, tick);
        period.FrameDrawn(tick, tick);
    };
    for (uint32_t tick : {100u, 110u, 120u, 170u}) draw(tick);
    ::testing::internal::CaptureStderr();
    // Four frames were drawn but three are counted: the one at 100 has no frame before it and only
    // starts the time, giving 3 / 0.070 s = 42.86. The extra text goes at the end of the line.
    period.PrintPeriod(1000, "; OpenGL errors 0");
    // Starting from tick 170 makes the gap to 190 belong to the new period, so all three of its
    // frames count: 3 / 0.060 s = 50.
    period.StartPeriod(170);
    for (uint32_t tick : {190u, 210u, 230u}) draw(tick);
    period.PrintPeriod(2000);
    // The whole run has seven frames and six gaps, 6 / 0.130 s = 46.15. Sorted, the gaps are 10,
    // 10, 20, 20, 20 and 50, hence the median of 20.
    whole.Print(230);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "vxengine: period ending at 1.0 s: 3 frames in 0.070 s: 42.86 frames per second; "
              "worst frame 50 ms; median frame 10 ms; OpenGL errors 0\n"
              "vxengine: period ending at 2.0 s: 3 frames in 0.060 s: 50.00 frames per second; "
              "worst frame 20 ms; median frame 20 ms\n"
              "vxengine: startup 100 ms, first frame shown at 100 ms; 7 frames in 0.130 s: "
              "46.15 frames per second; worst frame 50 ms; median frame 20 ms\n");
}

}  // namespace

}  // namespace vx
