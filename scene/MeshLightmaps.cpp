#include "render/Lightmap.h"
#include "render/LightmapParallel.h"
#include "render/ligths.h"
#include "scene/Mesh.h"

namespace {

// Triangle i's baked image: its coordinates and texture size kept, then the
// sink called.
void TakeLightmap(TGLMesh1& Mesh, std::size_t i, const vx::LightmapImage& Image,
                  const TGLMesh1::LightmapSink& Sink) {
    for (int k = 0; k < 3; ++k) Mesh.LightmapCoords[i][k] = Image.Coords[k];
    TTextureGL& texture = Mesh.LightmapTextures[i];
    texture.Width = Image.Width;
    texture.Height = Image.Height;
    if (Sink) Sink(static_cast<int32_t>(i), Image, texture);
}

}  // namespace

// The filters are the sink's business (it uploads); they are part of the
// signature so that every caller names them where it bakes.
//
// Triangles are baked on worker threads with the fast baker (the same images
// as the straightforward one, bit for bit) and handed to the sink here, on
// the calling thread, in triangle order: the sink may use the OpenGL context.
// An error of triangle k (a lightmap too large) comes after the sink has seen
// triangles 0..k-1, as in a plain loop.
void TGLMesh1::BuildLightmaps(const TGLligths& Lights, [[maybe_unused]] int32_t MagFilter,
                              float TexelSize, [[maybe_unused]] int32_t MinFilter,
                              const LightmapSink& Sink) {
    const std::size_t n = TriangleCount > 0 ? std::size_t(TriangleCount) : 0;
    LightmapTextures.assign(n, TTextureGL{});
    LightmapCoords.assign(n, TLightmapCoords{});
    vx::BakeInOrder(
        n,
        [&](std::size_t i, vx::LightmapImage& image) {
            const TTriIndex& f = Faces[i];
            vx::BakeLightmapImageFast(image, Lights, Vertices[f[0]], Vertices[f[1]],
                                      Vertices[f[2]], FaceNormals[i], TexelSize);
        },
        [&](std::size_t i, vx::LightmapImage& image) { TakeLightmap(*this, i, image, Sink); });
}

void TGLMesh1::BuildLightmapsStraightforward(const TGLligths& Lights,
                                             [[maybe_unused]] int32_t MagFilter, float TexelSize,
                                             [[maybe_unused]] int32_t MinFilter,
                                             const LightmapSink& Sink) {
    const std::size_t n = TriangleCount > 0 ? std::size_t(TriangleCount) : 0;
    LightmapTextures.assign(n, TTextureGL{});
    LightmapCoords.assign(n, TLightmapCoords{});
    for (std::size_t i = 0; i < n; ++i) {
        const TTriIndex& f = Faces[i];
        const vx::LightmapImage image = vx::BakeLightmapImage(
            Lights, Vertices[f[0]], Vertices[f[1]], Vertices[f[2]], FaceNormals[i], TexelSize);
        TakeLightmap(*this, i, image, Sink);
    }
}
