// vxtool scene FILE [--lights FILE] [--config FILE] [--lightmaps DIR]: the
// level as startup loads it, without uploading anything.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "config/VideoSettings.h"
#include "platform/Bitmap.h"
#include "platform/Platform.h"
#include "platform/base/files.h"
#include "lighting/Lights.h"
#include "lighting/MeshLightmaps.h"
#include "scene/Level.h"
#include "world/World.h"
#include "tools/vxtool/Commands.h"
#include "tools/vxtool/Json.h"
#include "tools/vxtool/LightmapSheet.h"

namespace vx {

namespace tool {

int RunScene(const Args& args) {
    const ParsedArgs p = ParseArgs(args, {"--lights", "--config", "--lightmaps"});
    if (p.Positional.size() != 1) throw UsageError("needs exactly one FILE");
    if (p.Has("--lightmaps") && !p.Has("--lights")) throw UsageError("--lightmaps needs --lights");
    const std::string& file = p.Positional[0];

    VideoSettings video;
    if (p.Has("--config")) {
        if (!vx::FileExists(p.Value("--config")))
            std::fprintf(stderr, "vxtool: note: %s does not exist; the video settings keep their defaults\n",
                         p.Value("--config").c_str());
        LoadVideoSettings(p.Value("--config"), video);  // texel size 8 when unset
    } else {
        video.LightmapTexelSize = 8;
    }

    // The level as startup loads it (texture-coordinate scaling included,
    // hidden triangles removed in the configuration's mode), without
    // collision indexes, which nothing here walks; a texture that is not a
    // 24-bit BMP gets the "Invalid Bitmap" text (stderr only).
    const HiddenTriangleRemoval removalMode = HiddenTriangleRemovalOf(video.HiddenTriangleRemoval);
    Level scene;
    const LevelCounts counts = LoadLevelFile(
        scene, file, Implementation::Fast, false,
        [](const std::string&) { ShowPlainMessage("Invalid Bitmap", "Error"); }, {}, removalMode,
        /*findClosedMeshes*/ true);
    scene.ReleaseTextureImages();
    const long long trianglesLoaded = counts.Loaded;
    const long long trianglesKept = counts.Kept;

    Json out;
    out["MeshCount"] = scene.MeshCount;
    out["TextureCount"] = scene.TextureCount;
    out["TextureNames"] = scene.TextureNames;
    out["MeshTextureIndexes"] = scene.MeshTextureIndexes;
    out["TrianglesLoaded"] = trianglesLoaded;
    out["TrianglesKept"] = trianglesKept;
    out["HiddenTriangleRemoval"] = static_cast<int>(removalMode);
    Json meshes = Json::array();
    for (unsigned i = 0; i < scene.MeshCount; ++i) {
        const Mesh& m = scene.Meshes[i];
        Json mj;
        mj["TriangleCount"] = m.TriangleCount;
        mj["TrianglesLoaded"] = counts.LoadedPerMesh[i];
        mj["VertexCount"] = m.VertexCount;
        mj["Closed"] = bool(counts.ClosedPerMesh[i]);  // as read, before removal
        AddBounds(mj, m);
        meshes.push_back(std::move(mj));
    }
    out["Meshes"] = std::move(meshes);

    if (p.Has("--lights")) {
        LightList lights;
        lights.LoadFromFile(p.Value("--lights"));

        const bool sheets = p.Has("--lightmaps");
        std::string dir;
        if (sheets) {
            dir = p.Value("--lightmaps");
            std::error_code ec;
            std::filesystem::create_directories(vx::MapPath(dir), ec);  // a failure shows at the save
        }
        LightmapSheet sheet;
        long long texels = 0;
        auto sink = [&](int32_t, const vx::LightmapImage& image) {
            texels += static_cast<long long>(image.Width) * image.Height;
            if (sheets) sheet.Add(image);
        };
        std::chrono::steady_clock::duration baking{};
        for (unsigned i = 0; i < scene.MeshCount; ++i) {
            const Mesh& mesh = scene.Meshes[i];
            const auto start = std::chrono::steady_clock::now();
            BakeMeshLightmaps(mesh, lights, video.LightmapTexelSize, sink);
            baking += std::chrono::steady_clock::now() - start;
            if (sheets) {
                vx::SaveBitmapFile(sheet.Compose(), dir + "/mesh" + std::to_string(i) + ".bmp");
                sheet.Clear();
            }
        }
        out["TexelCount"] = texels;
        out["BakeSeconds"] = std::chrono::duration<double>(baking).count();
    }
    PrintJson(out);
    return 0;
}

}  // namespace tool

}  // namespace vx
