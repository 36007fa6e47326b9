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

}  // namespace vx
