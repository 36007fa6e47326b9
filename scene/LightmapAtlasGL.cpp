// Upload and drawing of the lightmap atlas, through the GL seam.
#include "render/GlApi.h"
#include "scene/LightmapAtlas.h"
#include "scene/Mesh.h"
#include "scene/Multimesh.h"

namespace vx {

void SceneLightmapAtlas::Upload(const GlApi& gl, int32_t MagFilter, int32_t MinFilter) {
    pageTextures_.assign(pages_.size(), TTextureGL{});
    for (std::size_t p = 0; p < pages_.size(); ++p) {
        // Page sides are powers of two up to 32768 (lightmap sides are 16-bit).
        TTextureGL& t = pageTextures_[p];
        t.Width = static_cast<uint16_t>(pages_[p].Width);
        t.Height = static_cast<uint16_t>(pages_[p].Height);
        t.UploadRGB(gl, pages_[p].Texels.data(), t.Width, t.Height, MagFilter, MinFilter);
        pages_[p].Texels.clear();
        pages_[p].Texels.shrink_to_fit();
    }
}

namespace {

// One triangle's corners as the per-triangle drawing sends them, with the
// lightmap coordinates given (or none).
void SendTriangle(const GlApi& gl, const TGLMesh1& m, int32_t i, bool texCoords0,
                  const TLightmapCoords* lightmap) {
    gl.Normal3fv(&m.FaceNormals[std::size_t(i)].X);
    for (int k = 0; k < 3; ++k) {
        const int32_t v = m.Faces[std::size_t(i)][k];
        if (texCoords0) gl.MultiTexCoord2fvARB(gl::TEXTURE0_ARB, &m.TexCoords[std::size_t(m.FaceTexCoords[std::size_t(i)][k])].U);
        if (lightmap) gl.MultiTexCoord2fvARB(gl::TEXTURE1_ARB, &(*lightmap)[k].U);
        if (m.PerVertexNormals) gl.Normal3fv(&m.VertexNormals[std::size_t(v)].X);
        gl.Vertex3fv(&m.Vertices[std::size_t(v)].X);
    }
}

}  // namespace

void SceneLightmapAtlas::Render(const GlApi& gl, const TGLMultiMesh1& Scene, bool Lightmaps,
                                bool Textures) const {
    // The surface texture exactly as TGLMultiMesh1::Render binds it.
    if (Textures && Scene.MeshCount > 0 && !Scene.MeshTextureIndexes.empty()) {
        const int32_t t = Scene.MeshTextureIndexes[0];
        if (t >= 0 && t < int32_t(Scene.Textures.size())) {
            gl.ActiveTextureARB(gl::TEXTURE0_ARB);
            Scene.Textures[std::size_t(t)].Bind(gl);
        }
    }
    const bool uploaded = packed_ && pageTextures_.size() == pageSizes_.size();
    for (std::size_t mi = 0; mi < Scene.Meshes.size(); ++mi) {
        const TGLMesh1& mesh = Scene.Meshes[mi];
        if (!uploaded || mi >= batches_.size() || batches_[mi].empty()) {
            mesh.Render(gl, Lightmaps, Textures);
            continue;
        }
        const bool texCoords0 = mesh.Textured && Textures;
        if (!Lightmaps) {
            // Nothing to bind: the triangles in their own order, in one pass.
            gl.Begin(gl::TRIANGLES);
            for (int32_t i = 0; i < mesh.TriangleCount; ++i) SendTriangle(gl, mesh, i, texCoords0, nullptr);
            gl.End();
            continue;
        }
        for (const Batch& batch : batches_[mi]) {
            gl.ActiveTextureARB(gl::TEXTURE1_ARB);
            pageTextures_[std::size_t(batch.Page)].Bind(gl);
            gl.Begin(gl::TRIANGLES);
            for (std::size_t j = 0; j < batch.Triangles.size(); ++j)
                SendTriangle(gl, mesh, batch.Triangles[j], texCoords0, &batch.Coords[j]);
            gl.End();
        }
        // Leave the current coordinates where the per-triangle drawing leaves
        // them: a following untextured mesh draws with them.
        const std::size_t last = std::size_t(mesh.TriangleCount - 1);
        if (texCoords0)
            gl.MultiTexCoord2fvARB(gl::TEXTURE0_ARB, &mesh.TexCoords[std::size_t(mesh.FaceTexCoords[last][2])].U);
        gl.MultiTexCoord2fvARB(gl::TEXTURE1_ARB, &mesh.LightmapCoords[last][2].U);
    }
}

}  // namespace vx
