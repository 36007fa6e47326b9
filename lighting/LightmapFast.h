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
                                          const Vec3f& p1, const Vec3f& p2,
                                          const Vec3f& p3, const Vec3f& normal,
                                          float texelSize);

}  // namespace lightmap

}  // namespace vx
