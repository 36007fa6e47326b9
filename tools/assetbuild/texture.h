#pragma once
#include "tools/assetbuild/bmp.h"

namespace assets {

// The level's one surface texture: warm sandstone ashlar, eight courses of
// blocks in running bond with mortar joints, bevelled edges, per-block tone
// and tileable grain. size must be a multiple of 32; the picture tiles
// seamlessly. Row 0 is the top of the picture. Deterministic.
Image MakeStoneTexture(int size);

// Small deterministic hash noise in [0, 1).
double Hash01(unsigned x, unsigned y, unsigned seed);

}  // namespace assets
