#pragma once
#include "tools/levelgen/LevelBuilder.h"

namespace assets {

// The player body: a UV sphere of the given radius around the origin, with
// `bands` latitude bands and `segments` meridians; shared vertices (so the
// vertex normals average the faces around them), poles on the Z axis so that
// the lowest vertex is unique and its normal points straight down. Triangles
// counter-clockwise seen from outside. No texture coordinates; the block's
// normals flag is set (the body is shaded smoothly).
vx::levelgen::Mesh MakeBall(double radius, int bands, int segments);

}  // namespace assets
