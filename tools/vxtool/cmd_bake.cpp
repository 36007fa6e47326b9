// vxtool bake [DIR]: bakes the lightmaps of the level folder DIR (the working
// directory without it) and writes its lightmap file, the file a start with
// ENB_LMCF reads instead of baking.
#include "app/StartupProgress.h"
#include "tools/vxtool/Commands.h"
#include "tools/vxtool/Json.h"
#include "world/LightmapCache.h"

namespace vx {

namespace tool {

int RunBake(const Args& args) {
    const ParsedArgs p = ParseArgs(args, {});
    if (p.Positional.size() > 1) throw UsageError("takes at most one DIR");
    const std::string folder = p.Positional.empty() ? "." : p.Positional[0];
    StartupProgress progressLine;  // on stderr
    const LightmapFileReport report = BakeLightmapFile(
        folder, [&](const char* stage, long long done, long long total) {
            progressLine(stage, done, total);
        });
    Json out;
    out["Folder"] = folder;
    out["LightmapFile"] = report.Path;
    out["Before"] = LightmapFileStateName(report.Before);
    out["Triangles"] = report.Triangles;
    out["TexelCount"] = report.Texels;
    out["Bytes"] = report.Bytes;
    out["BakeSeconds"] = report.BakeSeconds;
    PrintJson(out);
    return 0;
}

}  // namespace tool

}  // namespace vx
