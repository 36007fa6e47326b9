// vxtool scene FILE [--lights FILE] [--config FILE] [--lightmaps DIR]: the
// level as startup loads it, without uploading anything.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "config/vid_cfg.h"
#include "platform/Bitmap.h"
#include "platform/Platform.h"
#include "platform/base/files.h"
#include "render/Lightmap.h"
#include "render/TextureGL.h"
#include "render/ligths.h"
#include "scene/Multimesh.h"
#include "tools/vxtool/Commands.h"
#include "tools/vxtool/Json.h"
#include "tools/vxtool/LightmapSheet.h"

namespace vxtool {
namespace {

// Reads and checks each texture as the program's loader does, keeps nothing:
// a file that is not an uncompressed 24-bit BMP gets the "Invalid Bitmap"
// text (stderr only) and the load goes on; a missing or short file throws.
void CheckTexture(TTextureGL&, const std::string& path, int32_t, int32_t) {
    if (!vx::LoadBMP24(path).Valid) vx::ShowPlainMessage("Invalid Bitmap", "Error");
}

}  // namespace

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

    TGLMultiMesh1 scene;
    scene.LoadFromFile(file, video.TextureMagFilter, video.TextureMinFilter, CheckTexture);
    std::vector<int32_t> loaded(scene.MeshCount);
    long long trianglesLoaded = 0;
    for (unsigned i = 0; i < scene.MeshCount; ++i) {
        loaded[i] = scene.Meshes[i].TriangleCount;
        trianglesLoaded += loaded[i];
    }
    scene.RemoveHiddenTriangles();
    long long trianglesKept = 0;
    for (unsigned i = 0; i < scene.MeshCount; ++i) trianglesKept += scene.Meshes[i].TriangleCount;

    Json out;
    out["MeshCount"] = scene.MeshCount;
    out["TextureCount"] = scene.TextureCount;
    out["TextureNames"] = scene.TextureNames;
    out["MeshTextureIndexes"] = scene.MeshTextureIndexes;
    out["TrianglesLoaded"] = trianglesLoaded;
    out["TrianglesKept"] = trianglesKept;
    Json meshes = Json::array();
    for (unsigned i = 0; i < scene.MeshCount; ++i) {
        const TGLMesh1& m = scene.Meshes[i];
        Json mj;
        mj["TriangleCount"] = m.TriangleCount;
        mj["TrianglesLoaded"] = loaded[i];
        mj["VertexCount"] = m.VertexCount;
        AddBounds(mj, m);
        meshes.push_back(std::move(mj));
    }
    out["Meshes"] = std::move(meshes);

    if (p.Has("--lights")) {
        // As at startup: coordinates scaled, then the light list, then the bake.
        for (unsigned i = 0; i < scene.MeshCount; ++i) scene.Meshes[i].ScaleTexCoords(0.015625f, 0.015625f);
        scene.Lights = std::make_unique<TGLligths>();
        scene.Lights->LoadFromFile(p.Value("--lights"));

        const bool sheets = p.Has("--lightmaps");
        std::string dir;
        if (sheets) {
            dir = p.Value("--lightmaps");
            std::error_code ec;
            std::filesystem::create_directories(vx::MapPath(dir), ec);  // a failure shows at the save
        }
        LightmapSheet sheet;
        long long texels = 0;
        auto sink = [&](int32_t, const vx::LightmapImage& image, TTextureGL&) {
            texels += static_cast<long long>(image.Width) * image.Height;
            if (sheets) sheet.Add(image);
        };
        std::chrono::steady_clock::duration baking{};
        for (unsigned i = 0; i < scene.MeshCount; ++i) {
            TGLMesh1& mesh = scene.Meshes[i];
            const auto start = std::chrono::steady_clock::now();
            mesh.BuildLightmaps(*scene.Lights, video.LightmapMagFilter, video.LightmapTexelSize,
                                video.LightmapMinFilter, sink);
            baking += std::chrono::steady_clock::now() - start;
            // Nothing of a mesh's bake is needed once it is counted and drawn.
            mesh.LightmapTextures = {};
            mesh.LightmapCoords = {};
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

}  // namespace vxtool
