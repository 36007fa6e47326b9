/*
 * Adds up the lightmap texels that a scene's triangles need at a given texel size, and throws
 * VxError at the first limit exceeded. Each triangle's planned layout is tested against the side
 * limit, then joins a running total tested against the byte limit. The light count enters last,
 * once the total is complete.
 */
#include "scene/LightmapLimits.h"

#include <cstdio>
#include <string>

#include "platform/base/error.h"
#include "render/LightmapLayout.h"
#include "render/ligths.h"
#include "scene/Multimesh.h"

namespace vx {
namespace {

std::string Texels(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

// %g keeps fractions short: 0.5 prints as 0.5, where std::to_string would give 0.500000.
std::string Real(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

void CheckLightmapLimits(const TGLMultiMesh1& Scene, float TexelSize, int32_t MaxSide,
                         std::size_t LimitBytes, double MaxWork) {
    const std::string density = " (SET_KSJL " + Real(TexelSize) + " world units a texel)";
    double texels = 0;
    for (std::size_t m = 0; m < Scene.Meshes.size() && m < Scene.MeshCount; ++m) {
        const TGLMesh1& mesh = Scene.Meshes[m];
        for (int32_t t = 0; t < mesh.TriangleCount; ++t) {
            const TTriIndex& f = mesh.Faces[t];
            const lightmap::Layout lay = lightmap::PlanLayout(
                mesh.Vertices[f[0]], mesh.Vertices[f[1]], mesh.Vertices[f[2]], TexelSize);
            // A MaxSide of 0 or less turns this test off; a side equal to MaxSide passes.
            if (MaxSide > 0 && (lay.Width > MaxSide || lay.Height > MaxSide))
                throw VxError("Lightmap too large for OpenGL: triangle " + std::to_string(t + 1) +
                              " of mesh " + std::to_string(m + 1) + " needs " +
                              std::to_string(lay.Width) + " x " + std::to_string(lay.Height) +
                              " texels, and OpenGL takes at most " + std::to_string(MaxSide) +
                              " a side" + density);
            texels += double(lay.Width) * lay.Height;
            // Three bytes a texel: a 3 MiB limit (3145728 bytes) admits exactly 1024 x 1024
            // texels, and one more throws.
            if (texels * 3 > double(LimitBytes))
                throw VxError("Out of memory: the level's lightmaps need more than the " +
                              std::to_string(LimitBytes >> 20) +
                              " MiB they may take together" + density);
        }
    }
    // A null Lights counts as 0 lights, which makes the work product 0 whatever the texel total.
    const double lights = Scene.Lights ? double(lightmap::UsableLights(*Scene.Lights)) : 0;
    if (texels * lights > MaxWork)
        throw VxError("Lightmaps too slow to bake: " + Texels(texels) + " texels times " +
                      Texels(lights) + " lights is more than " + Texels(MaxWork) + density);
}

}  // namespace vx
