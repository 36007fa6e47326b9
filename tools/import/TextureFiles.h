#pragma once
// Texture pictures of a model: where a texture path may lead, and decoding
// (PNG, JPEG, TGA, BMP and the other stb_image formats) with size limits.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "tools/import/Model.h"

namespace vx::import {

// Largest decoded texture: a side and the pixel count. Larger pictures are
// refused before their pixels are decoded.
constexpr uint32_t kMaxTextureSide = 16384;
constexpr uint64_t kMaxTexturePixels = uint64_t(64) << 20;
// Largest texture file read (compressed bytes).
constexpr std::size_t kMaxTextureFileBytes = std::size_t(256) << 20;

// The file a texture path of the model names, relative to the model's
// folder: backslashes count as separators; an absolute path, a drive letter,
// or a path that leads out of the folder (through "..", or a symbolic link
// whose target lies outside) gives nullopt, and so does a path to nothing.
// Why: the model is outside input, and its paths must not make the importer
// read files elsewhere on the machine.
struct ResolvedTexture {
    std::string Path;    // the file to read, when Problem is empty
    std::string Problem; // "missing", "leaves the model's folder"
};
ResolvedTexture ResolveTexturePath(const std::string& modelFolder, const std::string& pathInFile);

// True when file (absolute, or relative to the working directory) exists and
// lies inside folder, also after following symbolic links.
bool FileInsideFolder(const std::string& folder, const std::string& file);

// Decodes an encoded picture (a whole file's bytes) to RGB. Throws
// std::runtime_error with the reason (undecodable, too large).
ModelImage DecodeImage(const uint8_t* bytes, std::size_t size);

// Reads and decodes a texture file (at most kMaxTextureFileBytes).
ModelImage DecodeImageFile(const std::string& path);

}  // namespace vx::import
