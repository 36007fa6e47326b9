#pragma once
// Stress levels: deterministic levels of about a requested number of
// triangles, for measuring collision and hidden-triangle removal at scale.
// Used by "vxtool stress" (which writes a level folder the program starts
// in), by the benchmarks and by the equivalence tests.
//
// The level is a square of R x R rooms (128 world units a side, 64 high) on
// one ground slab. Every room has a ceiling slab, walls with doorways and
// lintels, pillars sunk into floor and ceiling, stacked crates, boxes sunk
// into the floor, a ramp and a crate turned by 30 degrees. Every solid is a
// closed convex mesh whose triangles run counter-clockwise seen from outside;
// every face is cut into cells of S x S world units (two triangles each): R
// grows with the request, and S is chosen so that the total comes close to
// it. Solids overlap and touch, so hidden-triangle removal has work; the
// ground slab is a single mesh and grows past 65,536 triangles for the large
// levels. Coordinates are multiples of 1/8 except on the turned crates, so
// grid lines and cell corners are exact floats. No two solids share a face
// plane facing the same way where they overlap (hidden-triangle removal
// would drop both faces and leave a hole): they only touch.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tools/levelgen/LevelBuilder.h"

namespace vx::levelgen::stress {

struct Level {
    std::vector<Mesh> Meshes;
    std::vector<Light> Lights;
    Vec3 Start;             // a free spot above the floor of the first room
    int Rooms = 1;          // per side
    double Cell = 1;        // world units per face cell (a multiple of 1/4)
    long long Triangles = 0;
};

// The level for about Triangles triangles (at least 1, else
// std::invalid_argument). Seed moves the furniture; the same arguments give
// the same level on every platform.
Level BuildLevel(long long Triangles, uint64_t Seed);

// One mesh block as the program reads it (textured, one white colour).
// Numbers get 9 significant digits, enough to tell any two floats apart
// (the turned crates' corners are not whole quarters).
void WriteBlock(std::ostream& Out, const Mesh& M);

// The scene file: one texture, then texture index 0 and the block of every mesh.
void WriteScene(std::ostream& Out, const Level& L, const std::string& TextureName);

// The light list ("ligths.txt").
void WriteLights(std::ostream& Out, const Level& L);

// Writes the level folder the program starts in: "gms files/VXktm1.gms" and
// its texture, "meshes/boll.gms", "ligths.txt", "VXcfg.txt", "font.bmp" and
// "ScrShts/". The ball, font, texture and settings are copied from the
// bundled data folder DataDir; the settings get the level's start spot and
// ENB_LMCF on (the lightmap file: "vxtool stress" bakes it after this).
// Throws std::runtime_error naming a file that cannot be read or written.
void WriteLevelFolder(const Level& L, const std::string& OutDir, const std::string& DataDir);

}  // namespace vx::levelgen::stress
