// Drawing of a mesh in immediate mode: one glBegin/glEnd per triangle, its own
// lightmap bound on unit 1 first.
#include "render/GlApi.h"
#include "scene/Mesh.h"

void TGLMesh1::Render(const GlApi& gl, bool Lightmaps, bool Textures) const {
    const bool texCoords0 = Textured && Textures;
    const bool texCoords1 = Textured && Lightmaps;
    for (int32_t i = 0; i < TriangleCount; ++i) {
        if (Lightmaps) {
            gl.ActiveTextureARB(gl::TEXTURE1_ARB);
            LightmapTextures[i].Bind(gl);
        }
        gl.Begin(PrimitiveMode);
        gl.Normal3fv(&FaceNormals[i].X);
        for (int k = 0; k < 3; ++k) {
            const int32_t v = Faces[i][k];
            if (texCoords0) gl.MultiTexCoord2fvARB(gl::TEXTURE0_ARB, &TexCoords[FaceTexCoords[i][k]].U);
            if (texCoords1) gl.MultiTexCoord2fvARB(gl::TEXTURE1_ARB, &LightmapCoords[i][k].U);
            if (PerVertexNormals) gl.Normal3fv(&VertexNormals[v].X);
            gl.Vertex3fv(&Vertices[v].X);
        }
        gl.End();
    }
}
