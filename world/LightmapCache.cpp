#include "world/LightmapCache.h"

#include <chrono>
#include <cstdio>

#include "lighting/LightmapLimits.h"
#include "platform/base/error.h"
#include "platform/base/files.h"

namespace vx {

Sha256Digest LightmapKeyOf(const World& w) {
    LightmapBakeInputs inputs;
    inputs.TexelSize = w.Video.LightmapTexelSize;
    inputs.Lighting = w.Video.Lighting;
    inputs.RemovalMode = static_cast<int32_t>(HiddenTriangleRemovalOf(w.Video.HiddenTriangleRemoval));
    inputs.Implementation = w.Paths == Implementation::Straightforward ? 1 : 0;
    return LightmapKey(w.Scene.Meshes, w.Lights, inputs);
}

std::vector<int32_t> TriangleCountsOf(const Level& scene) {
    std::vector<int32_t> counts;
    counts.reserve(scene.Meshes.size());
    for (const Mesh& mesh : scene.Meshes) counts.push_back(mesh.TriangleCount);
    return counts;
}

namespace {

// Bakes into the sink and into the writer, image by image.
void BakeAndWrite(const World& w, const LevelLightmapSink& sink, const ProgressFn& progress,
                  LightmapFileWriter& writer) {
    BakeLightmaps(
        w,
        [&](std::size_t mesh, std::size_t triangle, const LightmapImage& image) {
            writer.Add(image);
            if (sink) sink(mesh, triangle, image);
        },
        progress);
}

}  // namespace

LightmapFileState BakeOrReadLightmaps(const World& w, const LevelLightmapSink& sink,
                                      const ProgressFn& progress, const std::string& filePath) {
    if (!w.Video.LightmapFile) {
        BakeLightmaps(w, sink, progress);
        return LightmapFileState::Missing;
    }
    const std::string path = MapPath(filePath);
    if (progress) progress("reading the lightmap file", 0, 1);
    const Sha256Digest key = LightmapKeyOf(w);
    const std::vector<int32_t> counts = TriangleCountsOf(w.Scene);
    const LightmapFileState state = ReadLightmapFile(path, key, counts, sink);
    if (progress) progress("reading the lightmap file", 1, 1);
    if (state == LightmapFileState::Valid) return state;

    LightmapFileWriter writer(path, key, counts);
    BakeAndWrite(w, sink, progress, writer);
    const std::string why = writer.Finish();
    if (!why.empty())
        std::fprintf(stderr,
                     "note: the lightmaps were not kept in %s (%s); the next start bakes them "
                     "again\n",
                     path.c_str(), why.c_str());
    return state;
}

LightmapFileReport BakeLightmapFile(const std::string& folder, const ProgressFn& progress) {
    const std::string base = folder.empty() ? std::string() : folder + "/";
    World w;
    w.Scene.DecodeTextures = false;  // the bake never looks at them
    LoadVideoSettings(base + kConfigFile, w.Video);  // texel size 8 when unset
    LoadLevelFile(w.Scene, base + kSceneFile, Implementation::Fast, false, {}, progress,
                  HiddenTriangleRemovalOf(w.Video.HiddenTriangleRemoval));
    w.Scene.ReleaseTextureImages();
    w.Lights.LoadFromFile(base + kLightsFile);
    CheckLightmapLimits(w.Scene, w.Lights, w.Video.LightmapTexelSize, kOfflineMaxLightmapSide,
                        kMaxLevelLightmapBytes, kMaxLightmapWork, w.Video.Lighting);

    LightmapFileReport report;
    report.Path = MapPath(base + kLightmapFileName);
    const Sha256Digest key = LightmapKeyOf(w);
    const std::vector<int32_t> counts = TriangleCountsOf(w.Scene);
    report.Before = ReadLightmapFile(report.Path, key, counts, {});

    const auto start = std::chrono::steady_clock::now();
    LightmapFileWriter writer(report.Path, key, counts);
    BakeAndWrite(
        w,
        [&](std::size_t, std::size_t, const LightmapImage& image) {
            ++report.Triangles;
            report.Texels += static_cast<long long>(image.Width) * image.Height;
        },
        progress, writer);
    const std::string why = writer.Finish();
    if (!why.empty())
        throw VxError("Cannot create file " + report.Path, 0,
                      ErrorContext{report.Path, 0, "", why, false});
    report.Bytes = writer.Bytes();
    report.BakeSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return report;
}

}  // namespace vx
