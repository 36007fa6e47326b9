#pragma once
// The bundled default level: four rooms joined in a loop by four corridors.
// All numbers are world units, Z up, +Y is "north" (the view direction at
// Heading 0), +X "east".
#include <string>
#include <vector>

#include "tools/assetbuild/solids.h"

namespace assets {

struct PointLight {
    Vec3 Position;
    double Intensity = 0;  // 0..255 scale at distance 0
    double Falloff = 0;    // drop per world unit
    std::string Note;      // written after the five numbers (the reader skips it)
};

struct Level {
    std::vector<Solid> Solids;  // one scene mesh each, in file order
    std::vector<PointLight> Lights;
};

// Builds the level description. Deterministic.
Level BuildDefaultLevel();

}  // namespace assets
