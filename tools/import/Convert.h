#pragma once
// From a model in its file's units and axes to level meshes in world units,
// Z up: the axis turn and the scale, triangles the program cannot use left
// out (non-finite corners, no area), meshes split to at most
// kMaxMeshTriangles, texture coordinates in world units (64 = one texture
// width, which the program's 1/64 scaling turns back exactly).
#include <cstddef>
#include <string>
#include <vector>

#include "tools/import/Model.h"
#include "tools/levelgen/LevelBuilder.h"

namespace vx::import {

// Triangles of one mesh block the importer writes at most.
constexpr std::size_t kMaxMeshTriangles = 65536;

// World units per metre: the eye sits 25 units above the floor (the ball's
// radius 10 plus the eye's 15), which is a 1.7 m person's eye height of 1.6 m.
constexpr double kWorldUnitsPerMetre = 25.0 / 1.6;

// A texture of the level: a picture and the file name it is written under.
struct LevelTexture {
    std::string FileName;  // at most 100 characters, no folder
    ModelImage Image;      // top row first
};

struct ConvertedLevel {
    std::vector<levelgen::Mesh> Meshes;
    std::vector<int> MeshTextures;  // texture index per mesh
    std::vector<LevelTexture> Textures;
    std::vector<levelgen::Vec3> ModelLights;  // the model's own lights, world units
    std::size_t NonFiniteTriangles = 0;  // left out: a corner not a finite number
    std::size_t FlatTriangles = 0;       // left out: no area
    std::size_t SplitMeshes = 0;         // meshes cut into blocks of kMaxMeshTriangles
    levelgen::Vec3 Min, Max;             // bounds of every kept corner
    std::size_t TriangleCount() const;
};

// The model point p in world units: turned so that up is +Z (a rotation, so
// triangles keep their winding), then scaled.
levelgen::Vec3 ToWorld(const std::array<float, 3>& p, const UpAxis& up, double scale);

// Converts; throws std::runtime_error when no triangle is left. Texture
// pictures move out of the model.
ConvertedLevel ConvertModel(Model& model, const UpAxis& up, double scale);

}  // namespace vx::import
