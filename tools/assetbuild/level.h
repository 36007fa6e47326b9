#pragma once
// The bundled default level: four rooms joined in a loop by four corridors.
// All numbers are world units, Z up, +Y is "north" (the view direction at
// Heading 0), +X "east".
#include <vector>

#include "tools/levelgen/LevelBuilder.h"

namespace assets {

// The level builder's vocabulary, which the asset builder speaks throughout.
using vx::levelgen::CutPlanes;
using vx::levelgen::Light;
using vx::levelgen::Mesh;
using vx::levelgen::Vec3;

// What a solid is, for previews and for the choice of cutting planes.
enum class SolidRole {
    Floor,      // floor slab
    Ceiling,    // ceiling slab (left out of the top-down plan)
    Wall,       // wall, wall piece beside a doorway, lintel over one
    Furniture,  // pillars, crates, steps, ramps, platforms
};

struct LevelSolid {
    vx::levelgen::Solid Shape;
    SolidRole Role = SolidRole::Wall;
};

struct Level {
    std::vector<LevelSolid> Solids;  // one scene mesh each, in file order
    std::vector<Light> Lights;       // each with a note naming where it hangs
};

// Builds the level description. Deterministic.
Level BuildDefaultLevel();

// Cutting planes for each solid: the solid's own bounds, multiples of
// gridStep strictly inside, and the bounds of every touching solid that lie
// strictly inside. A structural solid (floor, ceiling, wall) takes planes
// only from other structural solids, so furniture does not fragment the big
// slabs; furniture takes planes from everything it touches. A ramp's height
// axis is never cut.
std::vector<CutPlanes> ComputeCuts(const std::vector<LevelSolid>& solids, double gridStep);

}  // namespace assets
