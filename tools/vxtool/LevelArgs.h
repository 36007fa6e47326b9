#pragma once
// What the commands that work on a whole level share: the video settings
// of --config and the level as startup loads it.
#include <cstdint>
#include <string>

#include "config/VideoSettings.h"
#include "scene/Level.h"
#include "tools/vxtool/Commands.h"
#include "world/World.h"

namespace vx {

namespace tool {

// The largest lightmap side the commands that bake take: what the program's
// OpenGL takes here (GL_MAX_TEXTURE_SIZE, 16,384 with Mesa), so that vxtool
// refuses what the program refuses ("Lightmap too large for OpenGL: ...").
constexpr int32_t kToolMaxLightmapSide = 16384;

// The video settings of --config FILE (a missing file is a note on stderr
// and leaves the defaults, as the program does); without the option the
// defaults with texel size 8.
VideoSettings ReadVideoSettingsArg(const ParsedArgs& p);

// Scene FILE as startup loads it: texture coordinates scaled, hidden
// triangles removed in the settings' mode, no collision indexes (nothing
// here walks), texture images released. A texture that is not a 24-bit BMP
// gets the "Invalid Bitmap" text (stderr only).
LevelCounts LoadLevelForTool(Level& scene, const std::string& file, const VideoSettings& video);

}  // namespace tool

}  // namespace vx
