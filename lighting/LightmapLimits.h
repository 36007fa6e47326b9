#pragma once
// Limits on the lightmaps of a level, checked before a single texel is baked:
// a level whose lightmaps cannot all be made ends startup with a clear
// message, not with a process killed for memory or a bake that never ends.
#include <cstddef>
#include <cstdint>

#include "lighting/LightingSettings.h"

namespace vx {

class Level;
class LightList;


// Bytes that all lightmap images of a level may take together (3 a texel):
// OpenGL keeps a copy of each, with its mipmaps.
constexpr std::size_t kMaxLevelLightmapBytes = std::size_t(3) << 29;  // 1.5 GiB
// Texels times lights that baking may take: each texel looks at every light.
constexpr double kMaxLightmapWork = 68719476736.0;  // 2^36

// Throws vx::VxError "Invalid lightmap setting: ..." for SET_SMPL outside
// 1..16 or a SET_LRAD that is negative or not a finite number.
void CheckLightingSettings(const LightingSettings& settings);

// Work of a lit bake: a light looked at by a sample is one unit, as in the
// plain bake (texels times lights); a ray costs about as much as kRayWork
// of them (measured on the bundled level).
constexpr double kRayWork = 64;

// Work units of one texel lit by LightsInReach lights: per sample, each
// light looked at (1) and its shadow rays, and the occlusion rays. Plain
// settings: the light count.
double LightmapWorkPerTexel(const LightingSettings& settings, double lightsInReach);

// Plans every triangle's lightmap size as baking will (texelSize world
// units a texel) and throws vx::VxError when
//  - a side needs more than maxSide texels, OpenGL's GL_MAX_TEXTURE_SIZE
//    (0 or less: no limit but the 16-bit one), naming mesh and triangle,
//  - all images together take more than limitBytes ("Out of memory: ..."),
//  - texels times lights exceed maxWork (plain settings), or, lit, the sum
//    over triangles of texels times LightmapWorkPerTexel with the lights in
//    front of the triangle and within reach of it,
// and checks the settings first (CheckLightingSettings).
// The 16-bit limit itself ("Lightmap too large: ...") is the planner's.
void CheckLightmapLimits(const Level& scene, const LightList& lights, float texelSize,
                         int32_t maxSide,
                         std::size_t limitBytes = kMaxLevelLightmapBytes,
                         double maxWork = kMaxLightmapWork,
                         const LightingSettings& lighting = {});

}  // namespace vx
