#include "tools/import/ModelFormats.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace vx::import {

namespace {

// Formats with a maintained Assimp importer that architectural and game
// levels are commonly exported in. Others are refused rather than handed to
// the library's less exercised readers.
constexpr const char* kExtensions[] = {".obj", ".gltf", ".glb", ".fbx", ".dae",
                                       ".3ds", ".ply",  ".stl"};

}  // namespace

bool IsSupportedModelFile(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return std::find_if(std::begin(kExtensions), std::end(kExtensions),
                        [&](const char* e) { return ext == e; }) != std::end(kExtensions);
}

const char* SupportedModelExtensions() {
    return ".obj (with .mtl), .gltf, .glb, .fbx, .dae, .3ds, .ply, .stl";
}

}  // namespace vx::import
