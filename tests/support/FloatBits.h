#pragma once
// Floats compared bit for bit: NaN equals the same NaN, 0 differs from -0.
#include <cstdint>
#include <cstring>

namespace vx {

namespace test {

inline uint32_t Bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

inline bool SameBits(float a, float b) { return Bits(a) == Bits(b); }

}  // namespace test

}  // namespace vx
