#pragma once

namespace vx {

// RoundToFloat: the one place where a double intermediate becomes a stored
// 32-bit float. Results of the geometry and mesh code are defined to the last
// bit, so the rounding must happen exactly where it is written.
//
// Why not a plain static_cast: GCC 12 at -O2 (its SLP vectorizer) has been
// seen to turn (double)(float)x back into x when neighbouring components are
// computed together, silently skipping the rounding. The empty asm makes the
// rounded float opaque to the optimiser, which costs nothing else.

inline float RoundToFloat(double v) {
    float r = static_cast<float>(v);
#if defined(__GNUC__) && defined(__x86_64__)
    __asm__("" : "+x"(r));
#elif defined(__GNUC__)
    __asm__("" : "+m"(r));
#else
    volatile float s = r;
    r = s;
#endif
    return r;
}

}  // namespace vx
