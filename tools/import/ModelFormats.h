#pragma once
// The model formats "vxtool import" accepts, by file-name extension.
#include <string>

namespace vx::import {

// True when the extension (with its dot, any case) names a supported format.
bool IsSupportedModelFile(const std::string& path);

// The supported extensions, for messages: ".obj, .gltf, ...".
const char* SupportedModelExtensions();

}  // namespace vx::import
