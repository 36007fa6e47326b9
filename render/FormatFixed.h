#pragma once
#include <string>

namespace vx {

// The text of X with exactly D decimals (halves rounded away from zero, on the
// exact binary value), a "-" for negative X even when the digits round to
// zero, right-aligned with spaces in at least W characters (never cut).
// Infinities give "+Inf" / "-Inf", NaN gives "Nan".
std::string FormatFixed(double x, int w, int d);

}  // namespace vx
