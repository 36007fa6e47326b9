#pragma once
// How the baker lights a texel beyond the plain sum of its lights: shadows,
// several samples a texel, lights with a size, ambient occlusion. Read from
// the video settings (config/VideoSettings.h); every member at its default
// is the plain bake, whose images stay what they have always been.
#include <cstdint>

namespace vx {

struct LightingSettings {
    // ENB_SHDW: a light reaches a sample point only when the segment between
    // them crosses no kept triangle of the level other than the sample's own.
    bool Shadows = false;
    // SET_SMPL: N x N sample points a texel, averaged; 1 is the texel's own
    // point. 1..kMaxSamplesPerSide.
    int32_t SamplesPerSide = 1;
    // SET_LRAD: lights are spheres of this radius (world units). With
    // shadows, a sample gets the share of a fixed set of points on the sphere
    // that it sees; 0 makes every light a point.
    float LightRadius = 0;
    // ENB_AOCC: the ambient term is scaled by the share of a fixed set of
    // rays over the surface (kOcclusionReach long) that meet nothing.
    bool AmbientOcclusion = false;

    static constexpr int32_t kMaxSamplesPerSide = 16;

    // Nothing beyond the plain bake: the images of the plain baker. (A light
    // radius alone changes nothing: without shadows every point of a light
    // is seen.)
    bool IsPlain() const { return !Shadows && SamplesPerSide == 1 && !AmbientOcclusion; }
    // Shadows or ambient occlusion: the bake needs the level's triangles.
    bool CastsRays() const { return Shadows || AmbientOcclusion; }
};

}  // namespace vx
