#pragma once
// Baking every lightmap of a mesh: the fast baker on all cores, the images
// handed over in triangle order on the calling thread.
#include <cstdint>
#include <functional>

#include "lighting/Lightmap.h"

namespace vx {

class LightList;
class Mesh;

// Receives triangle Triangle's finished lightmap. Called on the thread that
// called the bake, in triangle order, so it may use the OpenGL context (the
// program uploads there) or write files (the tools). The image is only
// valid during the call.
using LightmapSink = std::function<void(int32_t triangle, const LightmapImage& image)>;

// Bakes the lightmap of every triangle of Mesh (texelSize world units a
// texel) and hands each to Sink. The images are those of the straightforward
// baker, bit for bit. An error of triangle k (a lightmap too large) comes
// after Sink has seen triangles 0..k-1, as in a plain loop.
void BakeMeshLightmaps(const Mesh& mesh, const LightList& lights, float texelSize,
                       const LightmapSink& sink);

}  // namespace vx
