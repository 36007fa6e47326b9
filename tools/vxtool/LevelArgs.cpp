/*
 * Prepares the two inputs of a level command: settings first, then the level, whose hidden
 * triangle removal depends on those settings. The caller owns the Level and gets the load counts
 * back by value.
 */
#include "tools/vxtool/LevelArgs.h"

#include <cstdio>

#include "platform/Platform.h"
#include "platform/base/files.h"

namespace vx {

namespace tool {

VideoSettings ReadVideoSettingsArg(const ParsedArgs& p) {
    VideoSettings video;
    if (p.Has("--config")) {
        // Only prints the note; the load below still runs for a missing file and fills in the
        // defaults.
        if (!vx::FileExists(p.Value("--config")))
            std::fprintf(stderr,
                         "vxtool: note: %s does not exist; the video settings keep their defaults\n",
                         p.Value("--config").c_str());
        LoadVideoSettings(p.Value("--config"), video);  // texel size 8 when unset
    } else {
        // LoadVideoSettings is not called on this path, so its texel size default has to be set
        // here.
        video.LightmapTexelSize = 8;
    }
    return video;
}

LevelCounts LoadLevelForTool(Level& scene, const std::string& file, const VideoSettings& video) {
    const LevelCounts counts = LoadLevelFile(
        scene, file, Implementation::Fast, false,
        [](const std::string&) { ShowPlainMessage("Invalid Bitmap", "Error"); }, {},
        HiddenTriangleRemovalOf(video.HiddenTriangleRemoval), /*findClosedMeshes*/ true);
    scene.ReleaseTextureImages();
    return counts;
}

}  // namespace tool

}  // namespace vx
