#pragma once
// The frame gate and the frame-rate clock. Ticks are the platform's 32-bit
// millisecond count; differences are taken modulo 2^32 so they stay right
// across its wrap-around.
#include <cstdint>

namespace vx {

inline uint32_t TicksSince(uint32_t now, uint32_t then) { return now - then; }

// A frame is drawn only when strictly more than frameInterval milliseconds
// have passed since the last drawn one (any time at all when it is negative).
inline bool GateOpen(int32_t frameInterval, uint32_t elapsed) {
    return int64_t(frameInterval) < int64_t(elapsed);
}

// Milliseconds to wait before the gate opens (0 when it is open).
inline uint32_t MillisecondsUntilOpen(int32_t frameInterval, uint32_t elapsed) {
    if (GateOpen(frameInterval, elapsed)) return 0;
    return uint32_t(int64_t(frameInterval) + 1 - int64_t(elapsed));
}

// With ENB_FIXT the world keeps its pace whatever the drawing rate: one
// physics step for every step length of time passed, where the step length
// is the shortest time the gate leaves between two frames (frameInterval + 1
// milliseconds, at least 1). A frame on time runs one step, as without the
// setting; a late one runs the steps it owes, at most kMaxSteps, and a longer
// backlog (a stall, a hidden window) is dropped rather than caught up. The
// first frame runs one step. What is left over, less than a step, carries
// to the next frame; it is kept in milliseconds, so a changed interval
// applies from the next frame on.
struct FixedStepClock {
    static constexpr int kMaxSteps = 5;

    // The steps to run in a frame drawn elapsed milliseconds after the
    // last one, with the frame interval in force now.
    int StepsFor(uint32_t elapsed, int32_t frameInterval) {
        if (!started_) {
            started_ = true;
            return 1;
        }
        const uint64_t length = StepLength(frameInterval);
        owed_ += elapsed;
        uint64_t steps = owed_ / length;
        owed_ -= steps * length;
        if (steps > uint64_t(kMaxSteps)) steps = kMaxSteps;
        return int(steps);
    }

    static uint64_t StepLength(int32_t frameInterval) {
        return frameInterval < 0 ? 1 : uint64_t(int64_t(frameInterval) + 1);
    }

private:
    bool started_ = false;
    uint64_t owed_ = 0;  // milliseconds passed and not yet stepped (less than a step)
};

}  // namespace vx
