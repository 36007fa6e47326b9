#include "render/GlApi.h"
#include "scene/Multimesh.h"

void TGLMultiMesh1::Render(const GlApi& gl, bool lightmaps, bool textures) const {
    // The texture named by the first mesh serves the whole level. With no
    // mesh, or an index outside the texture list, no surface texture is bound.
    if (textures && MeshCount > 0 && !MeshTextureIndexes.empty()) {
        const int32_t t = MeshTextureIndexes[0];
        if (t >= 0 && t < int32_t(Textures.size())) {
            gl.ActiveTextureARB(gl::TEXTURE0_ARB);
            Textures[t].Bind(gl);
        }
    }
    for (const TGLMesh1& mesh : Meshes) mesh.Render(gl, lightmaps, textures);
}
