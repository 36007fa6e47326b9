// vxtool import MODEL OUTDIR [--scale S] [--up AXIS] [--lights FILE]
// [--data DIR] [--time-limit S] [--memory-limit MIB] [--no-bake]: writes a level folder
// from a model file (see tools/import/Import.h); progress on stderr, the
// summary as JSON on stdout.
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/base/error.h"
#include "tools/import/Import.h"
#include "tools/vxtool/Commands.h"
#include "tools/vxtool/Json.h"

namespace vx {

namespace tool {
namespace {

// Turns the command's arguments into import options, runs the importer and reports what it did.
// Bad options leave as UsageError before the import starts, and an import that fails leaves as
// VxError, so main picks the exit code for both. Progress, warnings and the start spot go to
// stderr as plain lines. The JSON summary is printed last, after the import has returned, so a
// failed run prints no summary.
std::string BundledData() {
    // Climbs from the source file to its folder, to tools and to the root:
    // /src/tools/vxtool/cmd_import.cpp gives /src/data. A relative __FILE__ gives a path relative
    // to the working directory.
    return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data").string();
}

import::UpAxis ParseUp(const std::string& text) {
    const bool negative = !text.empty() && text[0] == '-';
    // "-y" leaves "y" with sign -1, and "+z" leaves "z" with sign 1. A lone "-" leaves an empty
    // axis and a lone "+" stays as it is, so both end at the throw below.
    const std::string axis = negative ? text.substr(1) : (text.size() > 1 && text[0] == '+' ? text.substr(1) : text);
    const int sign = negative ? -1 : 1;
    if (axis == "x" || axis == "X") return {0, sign};
    if (axis == "y" || axis == "Y") return {1, sign};
    if (axis == "z" || axis == "Z") return {2, sign};
    throw UsageError("--up takes x, y or z, with an optional sign (-y)");
}

Json Vec3(const levelgen::Vec3& v) { return Json::array({v.X, v.Y, v.Z}); }

}  // namespace

int RunImport(const Args& args) {
    const ParsedArgs p = ParseArgs(args, {"--scale", "--up", "--lights", "--data", "--time-limit", "--memory-limit"},
                                     {"--no-bake"});
    if (p.Positional.size() != 2) throw UsageError("needs MODEL and OUTDIR");
    import::ImportOptions options;
    options.ModelPath = p.Positional[0];
    options.OutDir = p.Positional[1];
    options.DataDir = p.Has("--data") ? p.Value("--data") : BundledData();
    if (p.Has("--scale")) {
        options.Scale = ParseRealArg(p.Value("--scale"), "S");
        // Written as a negated comparison so that NaN is refused too: NaN > 0 is false. The second
        // test refuses infinity.
        if (!(*options.Scale > 0) || !std::isfinite(*options.Scale)) throw UsageError("--scale needs a positive number");
    }
    if (p.Has("--up")) options.Up = ParseUp(p.Value("--up"));
    if (p.Has("--lights")) options.LightsFile = p.Value("--lights");
    options.BakeLightmaps = !p.Flags.count("--no-bake");
    if (p.Has("--time-limit")) options.Limits.Seconds = double(ParseIntArg(p.Value("--time-limit"), "S", 1, 86400));
    // The option counts MiB and the limit counts bytes, hence the shift by 20: 64 becomes
    // 67108864. The largest value allowed, 1 << 20 MiB, becomes 2^40 bytes, which needs the 64-bit
    // type.
    if (p.Has("--memory-limit"))
        options.Limits.MemoryBytes = uint64_t(ParseIntArg(p.Value("--memory-limit"), "MIB", 64, 1 << 20)) << 20;

    import::ImportSummary s;
    try {
        s = import::ImportModel(options, [](const std::string& line) {
            std::fprintf(stderr, "vxtool import: %s\n", line.c_str());
        });
    } catch (const import::ImportError& e) {
        throw vx::VxError(e.what());
    }
    for (const std::string& w : s.Warnings) std::fprintf(stderr, "vxtool import: warning: %s\n", w.c_str());
    std::fprintf(stderr, "vxtool import: the ball starts at %g %g %g%s\n", s.Start.X, s.Start.Y, s.Start.Z,
                 s.StartRests ? ", on a floor" : " (no resting spot found)");

    Json out;
    out["Folder"] = s.Folder;
    out["Meshes"] = s.Meshes;
    out["Triangles"] = s.Triangles;
    out["Textures"] = s.Textures;
    out["Lights"] = s.Lights;
    out["LightSource"] = s.LightSource;
    out["Scale"] = s.Scale;
    // Indexing the literal gives one letter, so axis 2 with sign -1 prints "-z" and a positive
    // axis prints without a sign. The std::string is needed, as adding a char to a bare literal
    // would move the pointer instead. Axis must be 0 to 2.
    out["Up"] = std::string(s.Up.Sign < 0 ? "-" : "") + "xyz"[s.Up.Axis];
    out["Min"] = Vec3(s.Min);
    out["Max"] = Vec3(s.Max);
    out["Start"] = Vec3(s.Start);
    out["StartRests"] = s.StartRests;
    out["TexelSize"] = s.TexelSize;
    // The lighting written to VXcfg.txt (ENB_LGMP, ENB_SHDW, SET_SMPL,
    // SET_LRAD, ENB_AOCC), whether it bakes past the quick budget, and each
    // change from what the bundled configuration asks, with its reason.
    Json lighting;
    lighting["Lightmaps"] = s.Lighting.Lightmaps;
    lighting["Shadows"] = s.Lighting.Lighting.Shadows;
    lighting["Samples"] = s.Lighting.Lighting.SamplesPerSide;
    lighting["LightRadius"] = double(s.Lighting.Lighting.LightRadius);
    lighting["Occlusion"] = s.Lighting.Lighting.AmbientOcclusion;
    lighting["SlowBake"] = s.Lighting.SlowBake;
    out["Lighting"] = lighting;
    out["LightingSteps"] = s.Lighting.Steps;
    out["HiddenTriangleRemoval"] = s.HiddenTriangleRemoval;
    out["OpenMeshes"] = s.OpenMeshes;
    out["DroppedNonFinite"] = s.NonFiniteTriangles;
    out["DroppedFlat"] = s.FlatTriangles;
    out["SplitMeshes"] = s.SplitMeshes;
    out["Warnings"] = s.Warnings;
    out["ReaderPeakMiB"] = s.ReaderPeakMiB;
    out["PeakMiB"] = s.PeakMiB;
    out["LightmapFile"] = s.LightmapFileBaked;
    out["BakeSeconds"] = s.BakeSeconds;
    PrintJson(out);
    return 0;
}

}  // namespace tool

}  // namespace vx
