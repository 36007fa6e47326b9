// vxtool lightmap --lights FILE [--texel-size S] X1 Y1 Z1 X2 Y2 Z2 X3 Y3 Z3:
// the lightmap of one triangle, texel by texel.
// vxtool lightmap --scene SCENE --mesh M --triangle T [--lights FILE]
// [--config FILE] [--texel-size S]: the lightmap of a kept triangle of a
// level, lit as the configuration says (its other triangles cast shadows
// when ENB_SHDW is on).
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "config/VideoSettings.h"
#include "geometry/Geometry.h"
#include "lighting/Lightmap.h"
#include "lighting/LightmapLimits.h"
#include "lighting/LightmapLit.h"
#include "lighting/Lights.h"
#include "lighting/RayScene.h"
#include "platform/base/error.h"
#include "tools/vxtool/Commands.h"
#include "tools/vxtool/Json.h"
#include "tools/vxtool/LevelArgs.h"

namespace vx {

namespace tool {

namespace {

// Written as it goes, row by row: the same text as the JSON object
// {"Width", "Height", "Coords", "Texels"} printed whole, without holding a
// JSON value per texel.
void PrintImage(const LightmapImage& image) {
    Json head;
    head["Width"] = image.Width;
    head["Height"] = image.Height;
    head["Coords"] = Json::array();
    for (const TexCoord& c : image.Coords) head["Coords"].push_back(TexCoordJson(c));
    std::string text = head.dump();
    text.pop_back();  // the closing brace: the texels follow
    text += ",\"Texels\":[";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::string row;
    for (std::size_t y = 0; y < image.Height; ++y) {
        row.assign(y == 0 ? "[" : ",[");
        for (std::size_t x = 0; x < image.Width; ++x) {
            if (x > 0) row += ',';
            row += std::to_string(unsigned(image.Texels[(y * image.Width + x) * 3]));
        }
        row += ']';
        std::fwrite(row.data(), 1, row.size(), stdout);
    }
    std::fputs("]}\n", stdout);
    std::fflush(stdout);
}

// The lightmap limits of the program (CheckLightmapLimits) on the level, with
// the largest side the program's OpenGL takes (kToolMaxLightmapSide): a
// lightmap the program would refuse is refused before a texel is baked.
void CheckLimits(const Level& scene, const LightList& lights, float texelSize,
                 const LightingSettings& lighting) {
    CheckLightmapLimits(scene, lights, texelSize, kToolMaxLightmapSide, kMaxLevelLightmapBytes,
                        kMaxLightmapWork, lighting);
}

// Given as is: 0 is not replaced by 8 here, unlike SET_KSJL. A size the
// program refuses in SET_KSJL (negative, infinite) is refused with the same
// text, and so is "nan", which no bake can use.
float TexelSizeArg(const ParsedArgs& p, float otherwise) {
    if (!p.Has("--texel-size")) return otherwise;
    const double size = ParseRealArg(p.Value("--texel-size"), "S");
    if (std::isnan(size)) throw UsageError("S is not a number: \"" + p.Value("--texel-size") + "\"");
    CheckLightmapTexelSize(size, "--texel-size");
    return static_cast<float>(size);
}

int RunCorners(const ParsedArgs& p) {
    if (!p.Has("--lights")) throw UsageError("--lights FILE is required");
    if (p.Positional.size() != 9) throw UsageError("needs the 9 corner coordinates");
    const float texelSize = TexelSizeArg(p, 8.0f);
    Vec3f corner[3];
    for (int k = 0; k < 3; ++k) {
        const std::string name = std::to_string(k + 1);
        corner[k].X = static_cast<float>(ParseRealArg(p.Positional[k * 3 + 0], "X" + name));
        corner[k].Y = static_cast<float>(ParseRealArg(p.Positional[k * 3 + 1], "Y" + name));
        corner[k].Z = static_cast<float>(ParseRealArg(p.Positional[k * 3 + 2], "Z" + name));
    }

    LightList lights;
    lights.LoadFromFile(p.Value("--lights"));
    const Vec3f normal = TriangleNormal(corner[0], corner[1], corner[2]);
    // The triangle as a level of one mesh, for the limits.
    Level one;
    one.MeshCount = 1;
    one.Meshes.resize(1);
    Mesh& mesh = one.Meshes[0];
    mesh.Vertices.assign(corner, corner + 3);
    mesh.VertexCount = 3;
    mesh.Faces.push_back(TriangleIndices{0, 1, 2});
    mesh.FaceNormals.push_back(normal);
    mesh.TriangleCount = 1;
    CheckLimits(one, lights, texelSize, LightingSettings{});
    PrintImage(
        vx::BakeLightmapImageFast(lights, corner[0], corner[1], corner[2], normal, texelSize));
    return 0;
}

// Lights from --lights or the working directory's "ligths.txt", settings
// from --config or nothing (the defaults), as the program reads them.
int RunInScene(const ParsedArgs& p) {
    if (!p.Positional.empty())
        throw UsageError("--scene takes no corner coordinates (name the triangle with --mesh and --triangle)");
    if (!p.Has("--mesh") || !p.Has("--triangle"))
        throw UsageError("--scene needs --mesh M and --triangle T");
    const long long meshIndex = ParseIntArg(p.Value("--mesh"), "M", 0, 65535);
    const long long triangle = ParseIntArg(p.Value("--triangle"), "T", 0, 2147483647);

    const VideoSettings video = ReadVideoSettingsArg(p);
    const LightingSettings& lighting = video.Lighting;
    CheckLightingSettings(lighting);
    Level scene;
    LoadLevelForTool(scene, p.Value("--scene"), video);
    if (meshIndex >= static_cast<long long>(scene.Meshes.size()))
        throw VxError("vxtool lightmap: no mesh " + std::to_string(meshIndex) + " (the level has " +
                      std::to_string(scene.Meshes.size()) + " meshes, counted from 0)");
    const Mesh& mesh = scene.Meshes[meshIndex];
    if (triangle >= mesh.TriangleCount)
        throw VxError("vxtool lightmap: no triangle " + std::to_string(triangle) + " in mesh " +
                      std::to_string(meshIndex) + " (it keeps " +
                      std::to_string(mesh.TriangleCount) + " triangles, counted from 0)");

    LightList lights;
    lights.LoadFromFile(p.Has("--lights") ? p.Value("--lights") : "ligths.txt");
    const float texelSize = TexelSizeArg(p, video.LightmapTexelSize);
    CheckLimits(scene, lights, texelSize, lighting);

    std::unique_ptr<RayScene> rays;
    if (lighting.CastsRays())
        rays = std::make_unique<RayScene>(scene.Meshes);
    const TriangleIndices& f = mesh.Faces[triangle];
    LightmapImage image;
    BakeLightmapImageLit(image, lights, mesh.Vertices[f[0]], mesh.Vertices[f[1]],
                         mesh.Vertices[f[2]], mesh.FaceNormals[triangle], texelSize, lighting,
                         LitTriangle{rays.get(), int32_t(meshIndex), int32_t(triangle)});
    PrintImage(image);
    return 0;
}

}  // namespace

int RunLightmap(const Args& args) {
    const ParsedArgs p = ParseArgs(
        args, {"--lights", "--texel-size", "--scene", "--mesh", "--triangle", "--config"});
    if (p.Has("--scene")) return RunInScene(p);
    for (const char* option : {"--mesh", "--triangle", "--config"})
        if (p.Has(option)) throw UsageError(std::string(option) + " needs --scene");
    return RunCorners(p);
}

}  // namespace tool

}  // namespace vx
