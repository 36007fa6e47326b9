// vxtool stress --triangles N [--seed S] [--data DIR] OUTDIR: writes a stress
// level of about N triangles into OUTDIR (see tools/levelgen/StressLevel.h),
// ready for the program to start in.
#include <filesystem>
#include <stdexcept>

#include "platform/base/error.h"
#include "tools/levelgen/StressLevel.h"
#include "tools/vxtool/Commands.h"
#include "tools/vxtool/Json.h"

namespace vx {

namespace tool {
namespace {

// The bundled level's folder of this source tree (tools/vxtool/../../data).
std::string BundledData() {
    return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data").string();
}

}  // namespace

int RunStress(const Args& args) {
    const ParsedArgs p = ParseArgs(args, {"--triangles", "--seed", "--data"});
    if (p.Positional.size() != 1) throw UsageError("needs exactly one OUTDIR");
    if (!p.Has("--triangles")) throw UsageError("--triangles N is required");
    const long long triangles = ParseIntArg(p.Value("--triangles"), "N", 1, 50000000);
    const long long seed = p.Has("--seed") ? ParseIntArg(p.Value("--seed"), "S", 0, 0x7FFFFFFFFFFFFFFFll) : 1;
    const std::string data = p.Has("--data") ? p.Value("--data") : BundledData();

    const levelgen::stress::Level level = levelgen::stress::BuildLevel(triangles, uint64_t(seed));
    try {
        levelgen::stress::WriteLevelFolder(level, p.Positional[0], data);
    } catch (const std::exception& e) {
        throw vx::VxError(std::string(e.what()) + " (the bundled data folder: " + data + ")");
    }

    Json out;
    out["Folder"] = p.Positional[0];
    out["Triangles"] = level.Triangles;
    out["Meshes"] = level.Meshes.size();
    std::size_t largest = 0;
    for (const levelgen::Mesh& m : level.Meshes) largest = std::max(largest, m.Faces.size());
    out["LargestMesh"] = largest;
    out["Rooms"] = level.Rooms * level.Rooms;
    out["Cell"] = level.Cell;
    out["Lights"] = level.Lights.size();
    out["Start"] = Json::array({level.Start.X, level.Start.Y, level.Start.Z});
    PrintJson(out);
    return 0;
}

}  // namespace tool

}  // namespace vx
