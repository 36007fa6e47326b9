// vxtool lightmap --lights FILE [--texel-size S] X1 Y1 Z1 X2 Y2 Z2 X3 Y3 Z3:
// the lightmap of one triangle, texel by texel.
#include "geometry/Geometry.h"
#include "lighting/Lightmap.h"
#include "lighting/Lights.h"
#include "tools/vxtool/Commands.h"
#include "tools/vxtool/Json.h"

namespace vx {

namespace tool {

int RunLightmap(const Args& args) {
    const ParsedArgs p = ParseArgs(args, {"--lights", "--texel-size"});
    if (!p.Has("--lights")) throw UsageError("--lights FILE is required");
    if (p.Positional.size() != 9) throw UsageError("needs the 9 corner coordinates");
    // Given as is: 0 is not replaced by 8 here, unlike SET_KSJL.
    const float texelSize =
        p.Has("--texel-size") ? static_cast<float>(ParseRealArg(p.Value("--texel-size"), "S")) : 8.0f;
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
    const vx::LightmapImage image =
        vx::BakeLightmapImageFast(lights, corner[0], corner[1], corner[2], normal, texelSize);

    Json out;
    out["Width"] = image.Width;
    out["Height"] = image.Height;
    out["Coords"] = Json::array();
    for (const TexCoord& c : image.Coords) out["Coords"].push_back(TexCoordJson(c));
    Json rows = Json::array();
    for (std::size_t y = 0; y < image.Height; ++y) {
        Json row = Json::array();
        for (std::size_t x = 0; x < image.Width; ++x)
            row.push_back(image.Texels[(y * image.Width + x) * 3]);
        rows.push_back(std::move(row));
    }
    out["Texels"] = std::move(rows);
    PrintJson(out);
    return 0;
}

}  // namespace tool

}  // namespace vx
