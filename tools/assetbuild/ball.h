#pragma once
#include "tools/assetbuild/solids.h"

namespace assets {

// The player body: a UV sphere of the given radius around the origin, with
// `bands` latitude bands and `segments` meridians; shared vertices (so the
// vertex normals average the faces around them), poles on the Z axis so that
// the lowest vertex is unique and its normal points straight down. Triangles
// counter-clockwise seen from outside. No texture coordinates.
BuiltMesh MakeBall(double radius, int bands, int segments);

}  // namespace assets
