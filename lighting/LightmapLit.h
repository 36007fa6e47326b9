#pragma once
// The lit bake: a triangle's lightmap with shadows, several samples a texel,
// lights with a size and ambient occlusion, as LightingSettings asks
// (lighting/LightmapSamples.h defines the value of a texel). With settings
// that ask for nothing beyond the plain bake it is BakeLightmapImageFast.
#include <cstdint>

#include "lighting/LightingSettings.h"
#include "lighting/Lightmap.h"

namespace vx {

class LightList;
class RayScene;

// The level around the triangle being baked: its kept triangles (built
// after hidden-triangle removal) and which of them the triangle is, so that
// a surface does not shadow itself. Scene may be null when the settings cast
// no rays. Reach, when given, indexes the light list (as BakeLightmapImageFast
// takes it): the same image, found sooner among many lights.
struct LitTriangle {
    const RayScene* Scene = nullptr;
    int32_t Mesh = -1;
    int32_t Triangle = -1;
    const lightmap::LightReach* Reach = nullptr;
};

// Bakes the lightmap of triangle p1 p2 p3 into Image (reusing its buffer):
// the same image as the straightforward lit baker (reference/Reference.h),
// bit for bit, skipping lights that face away or reach no texel and
// answering rays from the scene's tree. Safe to call from several threads.
// Throws std::invalid_argument when the settings cast rays and Scene is null.
void BakeLightmapImageLit(LightmapImage& image, const LightList& lights, const Vec3f& p1,
                          const Vec3f& p2, const Vec3f& p3, const Vec3f& normal, float texelSize,
                          const LightingSettings& settings, const LitTriangle& where);

}  // namespace vx
