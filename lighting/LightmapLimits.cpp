#include "lighting/LightmapLimits.h"

#include <cstdio>
#include <string>

#include "platform/base/error.h"
#include "lighting/LightmapLayout.h"
#include "lighting/Lights.h"
#include "scene/Level.h"

namespace vx {

namespace {

std::string Texels(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

std::string Real(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

void CheckLightmapLimits(const Level& scene, const LightList& lights, float texelSize,
                         int32_t maxSide,
                         std::size_t limitBytes, double maxWork) {
    const std::string density = " (SET_KSJL " + Real(texelSize) + " world units a texel)";
    double texels = 0;
    for (std::size_t m = 0; m < scene.Meshes.size() && m < scene.MeshCount; ++m) {
        const Mesh& mesh = scene.Meshes[m];
        for (int32_t t = 0; t < mesh.TriangleCount; ++t) {
            const TriangleIndices& f = mesh.Faces[t];
            const lightmap::Layout lay = lightmap::PlanLayout(
                mesh.Vertices[f[0]], mesh.Vertices[f[1]], mesh.Vertices[f[2]], texelSize);
            if (maxSide > 0 && (lay.Width > maxSide || lay.Height > maxSide))
                throw VxError("Lightmap too large for OpenGL: triangle " + std::to_string(t + 1) +
                              " of mesh " + std::to_string(m + 1) + " needs " +
                              std::to_string(lay.Width) + " x " + std::to_string(lay.Height) +
                              " texels, and OpenGL takes at most " + std::to_string(maxSide) +
                              " a side" + density);
            texels += double(lay.Width) * lay.Height;
            if (texels * 3 > double(limitBytes))
                throw VxError("Out of memory: the level's lightmaps need more than the " +
                              std::to_string(limitBytes >> 20) +
                              " MiB they may take together" + density);
        }
    }
    const double lightCount = double(lightmap::UsableLights(lights));
    if (texels * lightCount > maxWork)
        throw VxError("Lightmaps too slow to bake: " + Texels(texels) + " texels times " +
                      Texels(lightCount) + " lights is more than " + Texels(maxWork) + density);
}

}  // namespace vx
