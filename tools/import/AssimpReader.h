#pragma once
// Reads a model file with Assimp into a Model: triangulated, one ModelMesh
// per (node, material), node transforms applied, textures decoded. Meant to
// run inside the child process of ReadModelGuarded (Import.h): the library
// parses outside input and has crashed on crafted files before.
#include <string>

#include "tools/import/Model.h"

namespace vx::import {

// Triangles the importer takes from one model in all (after instancing):
// the level's own limit is about 50 million.
constexpr uint64_t kMaxModelTriangles = 50'000'000;

// Throws std::runtime_error with the reason when the file cannot be read, has
// no triangles or passes a limit. Files the model refers to (materials,
// buffers, textures) are opened only inside the model's folder; a texture that
// is missing, refused or does not decode becomes a warning and the material's
// flat colour.
Model ReadModelWithAssimp(const std::string& path);

}  // namespace vx::import
