#pragma once
// Baking every lightmap of a mesh: the fast baker on all cores, the images
// handed over in triangle order on the calling thread.
#include <cstdint>
#include <functional>

#include "lighting/Lightmap.h"
#include "lighting/LightingSettings.h"

namespace vx {

namespace lightmap {
class LightReach;
}
class LightList;
class Mesh;
class RayScene;

// Receives triangle Triangle's finished lightmap. Called on the thread that
// called the bake, in triangle order, so it may use the OpenGL context (the
// program uploads there) or write files (the tools). The image is only
// valid during the call.
using LightmapSink = std::function<void(int32_t triangle, const LightmapImage& image)>;

// Bakes the lightmap of every triangle of Mesh (texelSize world units a
// texel) and hands each to Sink. The images are those of the straightforward
// baker, bit for bit. An error of triangle k (a lightmap too large) comes
// after Sink has seen triangles 0..k-1, as in a plain loop. Reach, an index
// of the same light list, may be given by a caller that bakes many meshes
// with one list; without it the bake makes its own.
void BakeMeshLightmaps(const Mesh& mesh, const LightList& lights, float texelSize,
                       const LightmapSink& sink, const lightmap::LightReach* reach = nullptr);

// The same with the lit bake (lighting/LightmapLit.h): Mesh is mesh
// MeshIndex of the level Scene was built from (Scene may be null when the
// settings cast no rays). The images are those of the straightforward lit
// baker, bit for bit; with plain settings, those of the plain bake.
void BakeMeshLightmaps(const Mesh& mesh, int32_t meshIndex, const LightList& lights,
                       float texelSize, const LightingSettings& settings, const RayScene* scene,
                       const LightmapSink& sink, const lightmap::LightReach* reach = nullptr);

}  // namespace vx
