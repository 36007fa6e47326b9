// vxtool stress --triangles N [--seed S] [--data DIR] [--no-bake] OUTDIR:
// writes a stress level of about N triangles into OUTDIR (see
// tools/levelgen/StressLevel.h), ready for the program to start in, and
// bakes its lightmap file (world/LightmapCache.h) unless --no-bake.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <stdexcept>

#include "platform/base/error.h"
#include "platform/base/files.h"
#include "tools/levelgen/StressLevel.h"
#include "tools/vxtool/Commands.h"
#include "tools/vxtool/Json.h"
#include "app/StartupProgress.h"
#include "world/LightmapCache.h"

namespace vx {

namespace tool {
namespace {

// The bundled level's folder of this source tree (tools/vxtool/../../data).
// A build that names its sources relative to the build folder (as ccache's
// base_dir makes it) gives a relative path: taken from vxtool's own folder,
// the build folder, where it names the source tree's data folder.
std::string BundledData() {
    const std::filesystem::path data =
        std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data";
    if (data.is_relative()) {
        std::error_code ec;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        if (!ec && std::filesystem::is_regular_file(self.parent_path() / data / "VXcfg.txt", ec))
            return (self.parent_path() / data).string();
    }
    return data.string();
}

// Opens a data file as the program opens its files (OpenForReading: a
// missing file, a folder, FIFO or device is the program's I/O error) and
// refuses one larger than a data file the program reads may be.
void CheckDataFile(const std::string& path) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(vx::OpenForReading(path), &std::fclose);
    if (std::fseek(f.get(), 0, SEEK_END) != 0) return;
    const long size = std::ftell(f.get());
    if (size > 0 && static_cast<unsigned long>(size) > vx::kMaxArrayBytes)
        throw vx::VxError("Out of memory: " + path + " is " + std::to_string(size) +
                              " bytes long, more than the " +
                              std::to_string(vx::kMaxArrayBytes >> 20) +
                              " MiB a data file may have",
                          0, vx::ErrorContext{vx::MapPath(path), 0, "", "", false});
}

}  // namespace

int RunStress(const Args& args) {
    const ParsedArgs p = ParseArgs(args, {"--triangles", "--seed", "--data"}, {"--no-bake"});
    if (p.Positional.size() != 1) throw UsageError("needs exactly one OUTDIR");
    if (!p.Has("--triangles")) throw UsageError("--triangles N is required");
    const long long triangles = ParseIntArg(p.Value("--triangles"), "N", 1, 50000000);
    const long long seed = p.Has("--seed") ? ParseIntArg(p.Value("--seed"), "S", 0, 0x7FFFFFFFFFFFFFFFll) : 1;
    const std::string data = p.Has("--data") ? p.Value("--data") : BundledData();

    // The files copied from DIR, checked as the program opens its files: each
    // must be a regular file (a FIFO would hang the copy, a device never end)
    // of a size the program reads.
    for (const char* name : {"meshes/boll.gms", "font.bmp", "gms files/sandstone.bmp", "VXcfg.txt"})
        CheckDataFile(data + "/" + name);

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
    if (!p.Flags.count("--no-bake")) {
        // A level the program would refuse to bake (its limits) is still
        // written; it has no lightmap file then.
        StartupProgress progressLine;  // on stderr
        try {
            const LightmapFileReport report = BakeLightmapFile(
                p.Positional[0], [&](const char* stage, long long done, long long total) {
                    progressLine(stage, done, total);
                });
            out["LightmapFile"] = report.Path;
            out["BakeSeconds"] = report.BakeSeconds;
        } catch (const vx::VxError& e) {
            std::fprintf(stderr, "vxtool stress: note: no lightmap file: %s\n", e.what());
            out["LightmapFileError"] = e.what();
        }
    }
    PrintJson(out);
    return 0;
}

}  // namespace tool

}  // namespace vx
