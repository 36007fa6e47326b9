// The straightforward lightmap baker: texel by texel, light by light, as
// plainly as the lighting is defined.
#include <vector>

#include "geometry/Geometry.h"
#include "geometry/Round.h"
#include "lighting/LightmapLayout.h"
#include "lighting/Lights.h"
#include "reference/Reference.h"
#include "scene/Mesh.h"

namespace vx {

using lightmap::kAmbient;
using lightmap::kMargin;

LightmapImage BakeLightmapImage(const LightList& Lights, const Vec3f& P1, const Vec3f& P2,
                                const Vec3f& P3, const Vec3f& Normal, float TexelSize) {
    const lightmap::Layout lay = lightmap::PlanLayout(P1, P2, P3, TexelSize);
    const Vec3f& X = lay.X;
    const Vec3f& D = lay.D;
    const Vec3f& F = lay.F;
    const float Base = lay.Base;
    const float Hgt = lay.Hgt;
    LightmapImage img;
    img.Width = lay.Width;
    img.Height = lay.Height;
    for (int k = 0; k < 3; ++k) img.Coords[k] = lay.Coords[k];

    // Which lights face the triangle does not depend on the texel.
    const std::size_t lightCount = lightmap::UsableLights(Lights);
    std::vector<bool> inFront(lightCount);
    for (std::size_t j = 0; j < lightCount; ++j)
        inFront[j] = lightmap::LightInFront(P1, Normal, Lights.Positions[j]);

    const std::size_t W = img.Width, H = img.Height;
    img.Texels.assign(W * H * 3, 0);
    // Column by column; the image itself is row-major.
    for (std::size_t x = 0; x < W; ++x) {
        const float u = RoundToFloat((double(x) - kMargin) / Base);
        for (std::size_t y = 0; y < H; ++y) {
            // The point at the texel's index, not its centre.
            const float v = RoundToFloat((double(y) - kMargin) / Hgt);
            const Vec3f Q{RoundToFloat(X.X + double(D.X) * u + double(F.X) * v),
                              RoundToFloat(X.Y + double(D.Y) * u + double(F.Y) * v),
                              RoundToFloat(X.Z + double(D.Z) * u + double(F.Z) * v)};
            float Value = float(kAmbient);
            for (std::size_t j = 0; j < lightCount; ++j) {
                float C = 0;
                if (inFront[j]) {
                    const Vec3f& L = Lights.Positions[j];
                    const LightParams& lp = Lights.Params[j];
                    const float dist = Distance3(Q.X, Q.Y, Q.Z, L.X, L.Y, L.Z);
                    C = RoundToFloat(double(lp.Intensity) - double(dist) * lp.Falloff);
                    if (!(C >= 0)) C = 0;
                    if (C > 255) C = 255;
                }
                Value = RoundToFloat(double(Value) + C);
                if (Value < kAmbient) Value = float(kAmbient);
                if (Value > 255) Value = 255;
            }
            const uint8_t b = static_cast<uint8_t>(Value);  // toward zero, 60..255
            uint8_t* t = &img.Texels[(y * W + x) * 3];
            t[0] = t[1] = t[2] = b;
        }
    }
    return img;
}

void BakeMeshLightmapsStraightforward(const Mesh& mesh, const LightList& lights, float texelSize,
                                      const LightmapSink& sink) {
    const std::size_t n = mesh.TriangleCount > 0 ? std::size_t(mesh.TriangleCount) : 0;
    for (std::size_t i = 0; i < n; ++i) {
        const TriangleIndices& f = mesh.Faces[i];
        const LightmapImage image =
            BakeLightmapImage(lights, mesh.Vertices[f[0]], mesh.Vertices[f[1]],
                              mesh.Vertices[f[2]], mesh.FaceNormals[i], texelSize);
        if (sink) sink(static_cast<int32_t>(i), image);
    }
}

}  // namespace vx
