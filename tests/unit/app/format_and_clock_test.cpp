/*
 * Checks number formatting and frame timing against tables of hand-worked results. FormatFixed is
 * compared text for text, one parameterised test per row. The frame gate is tried on both sides of
 * its limit and across a wrap of the tick counter. The fixed-step clock is fed whole sequences of
 * frames, because its answer depends on the milliseconds left over from earlier frames.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "render/FormatFixed.h"
#include "app/FrameClock.h"

namespace vx {

namespace {

struct FormatCase {
    double x;
    // w is a minimum width, filled with spaces on the left, and d the digits after the point:
    // 3.14159 with w 5 and d 2 is four characters long, so one space goes in front.
    int w, d;
    const char* text;
};

class FormatFixedTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatFixedTest, GivesTheText) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(FormatFixed(c.x, c.w, c.d), c.text) << c.x << " W=" << c.w << " D=" << c.d;
}

const double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatFixedTest,
    ::testing::Values(
        FormatCase{90, 5, 2, "90.00"}, FormatCase{62.5, 7, 4, "62.5000"},
        FormatCase{3.14159, 5, 2, " 3.14"},
        // halves go away from zero (0.125 is exact in binary)
        FormatCase{0.125, 0, 2, "0.13"}, FormatCase{-0.125, 0, 2, "-0.13"},
        FormatCase{2.5, 0, 0, "3"}, FormatCase{0.5, 0, 0, "1"},
        // 1.005 is stored a little below the half: no rounding up
        FormatCase{1.005, 0, 2, "1.00"},
        // sign kept when the digits round to zero
        FormatCase{-0.001, 0, 2, "-0.00"},
        FormatCase{-3.5, 5, 2, "-3.50"}, FormatCase{3.5, 5, 2, " 3.50"},
        FormatCase{0, 5, 5, "0.00000"}, FormatCase{100, 5, 3, "100.000"},
        FormatCase{9.9999, 0, 2, "10.00"}, FormatCase{999.5, 0, 0, "1000"},
        FormatCase{7, 3, 0, "  7"}, FormatCase{1e20, 0, 1, "100000000000000000000.0"},
        // long text is never cut
        FormatCase{123456.789, 3, 1, "123456.8"},
        FormatCase{kInf, 7, 4, "   +Inf"}, FormatCase{-kInf, 0, 2, "-Inf"},
        FormatCase{std::nan(""), 5, 3, "  Nan"}));

// The wait is interval + 1 - elapsed, not below zero: 13 and 10 give 4. An interval of -1 must
// open at once, so it may not be compared as an unsigned number, and for INT32_MAX the + 1 does
// not fit in 32 signed bits.
TEST(FrameGate, OpensOnlyAfterMoreThanTheInterval) {
    struct Case {
        int32_t interval;
        uint32_t elapsed;
        bool open;
        uint32_t wait;
    } cases[] = {
        {13, 13, false, 1}, {13, 14, true, 0}, {13, 0, false, 14}, {13, 10, false, 4},
        {0, 0, false, 1},   {0, 1, true, 0},   {-1, 0, true, 0},   {INT32_MAX, UINT32_MAX, true, 0}, {INT32_MAX, 100, false, uint32_t(INT32_MAX) - 99},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vx::GateOpen(c.interval, c.elapsed), c.open) << c.interval << " " << c.elapsed;
        EXPECT_EQ(vx::MillisecondsUntilOpen(c.interval, c.elapsed), c.wait) << c.interval << " " << c.elapsed;
    }
}

TEST(FrameGate, ElapsedTimeSurvivesTheTickWrap) {
    // The last frame 10 ms before the 32-bit counter wraps, this one 5 ms after.
    const uint32_t last = UINT32_MAX - 9;
    // Unsigned subtraction wraps as the counter does: 5 - (2^32 - 10) is 15 modulo 2^32. At tick 2
    // the difference is 12, still within the interval of 13.
    const uint32_t now = 5;
    EXPECT_EQ(vx::TicksSince(now, last), 15u);
    EXPECT_TRUE(vx::GateOpen(13, vx::TicksSince(now, last)));
    EXPECT_FALSE(vx::GateOpen(13, vx::TicksSince(2, last)));
}


// ENB_FIXT: the steps each frame runs, frame after frame from the first,
// given the milliseconds since the frame before and the interval in force.
// The step length is the gate's shortest period, interval + 1 ms.
TEST(FixedStepClock, StepsForTheTimePassed) {
    struct Frame {
        uint32_t elapsed;
        int32_t interval;
        int steps;
    };
    // Left-over time can be followed by hand. With 14 ms steps, three frames of 20 ms leave 6,
    // then 12, then reach 32, which gives two steps and leaves 4. In "exactly the cap", 76 ms runs
    // five steps and keeps 6, without which the last 13 ms would give no step. Intervals below 0
    // count as 0, so the step length does not reach zero.
    struct Case {
        const char* name;
        std::vector<Frame> frames;
    } cases[] = {
        {"the first frame runs one step whatever came before",
         {{123456, 13, 1}, {14, 13, 1}}},
        {"on time: one step a frame", {{0, 13, 1}, {14, 13, 1}, {14, 13, 1}, {14, 13, 1}}},
        {"a little late: the spare milliseconds add up to a step",
         {{0, 13, 1}, {20, 13, 1}, {20, 13, 1}, {20, 13, 2}, {14, 13, 1}}},
        {"behind by 2.5 steps: two now, the half carried", {{0, 9, 1}, {25, 9, 2}, {15, 9, 2}}},
        {"a long stall is capped, its backlog dropped",
         {{0, 13, 1}, {5000, 13, FixedStepClock::kMaxSteps}, {14, 13, 1}}},
        {"exactly the cap", {{0, 13, 1}, {70, 13, 5}, {76, 13, 5}, {13, 13, 1}}},
        {"the interval grows: steps get longer", {{0, 13, 1}, {14, 13, 1}, {28, 27, 1}, {56, 27, 2}}},
        {"the interval shrinks: the time passed in the new steps",
         {{0, 13, 1}, {14, 13, 1}, {14, 6, 2}, {7, 6, 1}}},
        {"the left-over milliseconds carry across a change", {{0, 9, 1}, {15, 9, 1}, {5, 4, 2}}},
        {"interval 0 and below: a step a millisecond", {{0, 0, 1}, {3, 0, 3}, {2, -1, 2}, {0, -5, 0}}},
        {"the largest interval", {{0, INT32_MAX, 1}, {UINT32_MAX, INT32_MAX, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new clock for each case, since the first call is special and the remainder lives in
        // the object.
        FixedStepClock clock;
        for (std::size_t f = 0; f < c.frames.size(); ++f) {
            const Frame& frame = c.frames[f];
            EXPECT_EQ(clock.StepsFor(frame.elapsed, frame.interval), frame.steps) << "frame " << f;
        }
    }
}

}  // namespace

}  // namespace vx
