// vxtool scene FILE [--lights FILE] [--config FILE] [--lightmaps DIR]
// [--lightmap-file FILE]: the level as startup loads it, without uploading
// anything; with --lights also whether its lightmap file fits.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "config/VideoSettings.h"
#include "platform/Bitmap.h"
#include "platform/Platform.h"
#include "platform/base/files.h"
#include "lighting/LightReach.h"
#include "lighting/LightmapLimits.h"
#include "lighting/Lights.h"
#include "lighting/MeshLightmaps.h"
#include "lighting/RayScene.h"
#include "scene/Level.h"
#include "world/LightmapCache.h"
#include "world/World.h"
#include "tools/vxtool/Commands.h"
#include "tools/vxtool/Json.h"
#include "tools/vxtool/LevelArgs.h"
#include "tools/vxtool/LightmapSheet.h"

namespace vx {

namespace tool {

// Loads a level with the configured hidden triangle removal and prints its counts, textures and
// meshes as one JSON object. With --lights it also looks up the state of the level's lightmap
// file, checks the bake limits and then bakes each mesh, counting texels and time. The bake runs
// whatever state the file is in, since that state is only reported. With --lightmaps the baked
// images of each mesh are also gathered into a sheet and saved. The JSON is printed at the very
// end, so an error on the way leaves stdout without it.
int RunScene(const Args& args) {
    const ParsedArgs p = ParseArgs(args, {"--lights", "--config", "--lightmaps", "--lightmap-file"});
    if (p.Positional.size() != 1) throw UsageError("needs exactly one FILE");
    if (p.Has("--lightmaps") && !p.Has("--lights")) throw UsageError("--lightmaps needs --lights");
    if (p.Has("--lightmap-file") && !p.Has("--lights"))
        throw UsageError("--lightmap-file needs --lights");
    const std::string& file = p.Positional[0];

    const VideoSettings video = ReadVideoSettingsArg(p);
    const HiddenTriangleRemoval removalMode = HiddenTriangleRemovalOf(video.HiddenTriangleRemoval);
    Level scene;
    const LevelCounts counts = LoadLevelForTool(scene, file, video);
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
        // TriangleCount above is what removal kept and this is what the file held, so their
        // difference is the number removed from this mesh. The per-mesh counts are read with the
        // same index as Meshes and must stay in step with it.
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
        // The program's bake limits, checked before anything is baked: a
        // level the program refuses is refused here too.
        // The level's lightmap file (beside the light list unless named):
        // whether a start with ENB_LMCF would read it (the fast paths).
        std::string lightmapFile = p.Has("--lightmap-file") ? p.Value("--lightmap-file") : "";
        if (lightmapFile.empty()) {
            // The path is mapped before it is split, so the search for the slash works on the
            // mapped form. A list at levels/a/lights.txt puts the lightmap file in levels/a/, and
            // a list without a slash puts it in the working directory.
            const std::string lightsPath = vx::MapPath(p.Value("--lights"));
            const std::size_t slash = lightsPath.find_last_of('/');
            lightmapFile = (slash == std::string::npos ? std::string() : lightsPath.substr(0, slash + 1)) +
                           kLightmapFileName;
        }
        // The inputs that, with the meshes and lights, make up the key the file is compared with.
        // They must be the values the bake below uses, or the reported state would describe some
        // other bake.
        LightmapBakeInputs bakeInputs;
        bakeInputs.TexelSize = video.LightmapTexelSize;
        bakeInputs.Lighting = video.Lighting;
        bakeInputs.RemovalMode = static_cast<int32_t>(removalMode);
        const LightmapFileState fileState =
            ReadLightmapFile(vx::MapPath(lightmapFile), LightmapKey(scene.Meshes, lights, bakeInputs),
                             TriangleCountsOf(scene), {});
        const LightingSettings& lighting = video.Lighting;
        std::unique_ptr<RayScene> rays;
        CheckLightmapLimits(scene, lights, video.LightmapTexelSize, kToolMaxLightmapSide,
                            kMaxLevelLightmapBytes, kMaxLightmapWork, lighting);

        const bool sheets = p.Has("--lightmaps");
        std::string dir;
        if (sheets) {
            dir = p.Value("--lightmaps");
            std::error_code ec;
            std::filesystem::create_directories(vx::MapPath(dir), ec);  // a failure shows at the save
        }
        LightmapSheet sheet;
        long long texels = 0;
        // Called by the bake with each image. Width is widened before the multiplication so that a
        // large image cannot overflow the product. Without --lightmaps an image is counted and not
        // kept, so memory does not grow with the level.
        auto sink = [&](int32_t, const vx::LightmapImage& image) {
            texels += static_cast<long long>(image.Width) * image.Height;
            if (sheets) sheet.Add(image);
        };
        // Sums the building of the ray tree and the baking of each mesh. Composing and saving the
        // sheets stays outside the timed spans, but adding an image to a sheet happens inside the
        // bake and is counted.
        std::chrono::steady_clock::duration baking{};
        if (lighting.CastsRays()) {  // the tree is part of the bake
            const auto start = std::chrono::steady_clock::now();
            rays = std::make_unique<RayScene>(scene.Meshes);
            baking += std::chrono::steady_clock::now() - start;
        }
        // Depends on the lights alone, so it is built once and shared by all meshes.
        const vx::lightmap::LightReach reach(lights);
        for (unsigned i = 0; i < scene.MeshCount; ++i) {
            const Mesh& mesh = scene.Meshes[i];
            const auto start = std::chrono::steady_clock::now();
            // The ray scene is null when the lighting settings cast no rays. The mesh index must
            // match the mesh's place in scene.Meshes, the list the ray scene was built from.
            BakeMeshLightmaps(mesh, int32_t(i), lights, video.LightmapTexelSize, lighting,
                              rays.get(), sink, &reach);
            baking += std::chrono::steady_clock::now() - start;
            if (sheets) {
                // One sheet per mesh, named by its index from 0: mesh0.bmp, mesh1.bmp and so on.
                // The sheet is cleared after each save, or the next file would also hold the
                // images of the meshes before it.
                vx::SaveBitmapFile(sheet.Compose(), dir + "/mesh" + std::to_string(i) + ".bmp");
                sheet.Clear();
            }
        }
        out["TexelCount"] = texels;
        out["BakeSeconds"] = std::chrono::duration<double>(baking).count();
        out["LightmapFile"] = LightmapFileStateName(fileState);
        out["LightmapFilePath"] = vx::MapPath(lightmapFile);
    }
    PrintJson(out);
    return 0;
}

}  // namespace tool

}  // namespace vx
