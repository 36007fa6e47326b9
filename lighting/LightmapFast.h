#pragma once
// Internal to the fast lightmap baker and its tests and benchmarks: the
// instruction-set variants of its texel loop. The rest of the program calls
// vx::BakeLightmapImageFast (render/Lightmap.h), which picks the best variant
// the processor runs.
#include <cstddef>
#include <string>
#include <vector>

#include "lighting/Lightmap.h"

namespace vx {

namespace lightmap {

// Names of the variants this processor runs, best first ("avx512", "avx2",
// "baseline"); the last one runs everywhere.
std::vector<std::string> FastKernelNames();

// BakeLightmapImageFast with the named variant. Throws std::invalid_argument
// for a name that FastKernelNames does not list.
LightmapImage BakeLightmapImageWithKernel(const std::string& kernel, const LightList& lights,
                                          const Vec3f& p1, const Vec3f& p2, const Vec3f& p3,
                                          const Vec3f& normal, float texelSize);

// Per axis, the least and greatest component of any texel's rounded point.
// Every point component is F(Col[x] + Row[y]) (double sum, rounded to
// float); both steps are monotone, so the extremes come from the extremes of
// Col and Row. Valid is false when a NaN makes them meaningless.
struct PointBounds {
    float Lo[3] = {0, 0, 0};
    float Hi[3] = {0, 0, 0};
    bool Valid = true;
};
PointBounds BoundsOfPoints(const double* colX, const double* colY, const double* colZ,
                           std::size_t W, const double* rowX, const double* rowY,
                           const double* rowZ, std::size_t H);

// True when the light adds 0 to every point within the bounds: its
// contribution at the least distance any of them can have, with the
// bakers' roundings, is not above 0.
bool OutOfReach(const PointBounds& b, const Vec3f& L, float Intensity, float Falloff);

}  // namespace lightmap

}  // namespace vx
