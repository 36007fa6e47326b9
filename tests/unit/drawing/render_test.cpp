// Which texture units, binds and coordinates drawing sends, recorded through
// the GL seam.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene/Multimesh.h"
#include "unit/render/GlRecorder.h"

namespace {

// One triangle (0,0,0) (64,0,0) (0,64,0), texture coordinates 0..1, its
// lightmap texture name 7 and lightmap coordinates 0.25 / 0.5.
TGLMesh1 OneTriangle(bool textured, bool perVertexNormals) {
    TGLMesh1 m;
    m.PrimitiveMode = 4;
    m.VertexCount = 3;
    m.Vertices = {{0, 0, 0}, {64, 0, 0}, {0, 64, 0}};
    m.TriangleCount = 1;
    TTriIndex f;
    f[0] = 0; f[1] = 1; f[2] = 2;
    m.Faces = {f};
    m.FaceTexCoords = {f};
    m.FaceColors = {f};
    m.TexCoordCount = 3;
    m.TexCoords = {{0, 0}, {1, 0}, {0, 1}};
    m.Textured = textured;
    m.PerVertexNormals = perVertexNormals;
    m.KeepFlags = {1};
    m.ComputeFaceNormals();
    m.ComputeVertexNormals();
    m.ComputeBounds();
    m.LightmapTextures.resize(1);
    m.LightmapTextures[0].TexName = 7;
    TLightmapCoords lc;
    lc[0] = {0.25f, 0.25f}; lc[1] = {0.5f, 0.25f}; lc[2] = {0.25f, 0.5f};
    m.LightmapCoords = {lc};
    return m;
}

std::vector<std::string> Draw(const TGLMesh1& m, bool lightmaps, bool textures) {
    GlRecorder::Reset();
    GlApi gl = GlRecorder::Api();
    m.Render(gl, lightmaps, textures);
    return GlRecorder::Calls();
}

TEST(MeshRender, BothUnits) {
    EXPECT_EQ(Draw(OneTriangle(true, false), true, true),
              (std::vector<std::string>{
                  "ActiveTextureARB(0x84C1)", "BindTexture(0x0DE1,7)", "Begin(0x0004)",
                  "Normal3fv(0,0,1)",
                  "MultiTexCoord2fvARB(0x84C0,0,0)", "MultiTexCoord2fvARB(0x84C1,0.25,0.25)", "Vertex3fv(0,0,0)",
                  "MultiTexCoord2fvARB(0x84C0,1,0)", "MultiTexCoord2fvARB(0x84C1,0.5,0.25)", "Vertex3fv(64,0,0)",
                  "MultiTexCoord2fvARB(0x84C0,0,1)", "MultiTexCoord2fvARB(0x84C1,0.25,0.5)", "Vertex3fv(0,64,0)",
                  "End()"}));
}

TEST(MeshRender, SwitchesLeaveOutTheirUnit) {
    // Textures off: no unit-0 coordinates; lightmaps off: no bind, no unit-1 coordinates.
    for (bool lightmaps : {false, true}) {
        for (bool textures : {false, true}) {
            const auto calls = Draw(OneTriangle(true, false), lightmaps, textures);
            size_t unit0 = 0, unit1 = 0, binds = 0;
            for (const auto& c : calls) {
                unit0 += c.rfind("MultiTexCoord2fvARB(0x84C0", 0) == 0;
                unit1 += c.rfind("MultiTexCoord2fvARB(0x84C1", 0) == 0;
                binds += c.rfind("BindTexture", 0) == 0;
            }
            EXPECT_EQ(unit0, textures ? 3u : 0u) << lightmaps << textures;
            EXPECT_EQ(unit1, lightmaps ? 3u : 0u) << lightmaps << textures;
            EXPECT_EQ(binds, lightmaps ? 1u : 0u) << lightmaps << textures;
        }
    }
}

TEST(MeshRender, UntexturedMeshStillBindsItsLightmapButSendsNoCoordinates) {
    const auto calls = Draw(OneTriangle(false, false), true, true);
    EXPECT_EQ(calls, (std::vector<std::string>{"ActiveTextureARB(0x84C1)", "BindTexture(0x0DE1,7)",
                                                "Begin(0x0004)", "Normal3fv(0,0,1)", "Vertex3fv(0,0,0)",
                                                "Vertex3fv(64,0,0)", "Vertex3fv(0,64,0)", "End()"}));
}

TEST(MeshRender, PerVertexNormalsFollowTheFaceNormal) {
    const auto calls = Draw(OneTriangle(false, true), false, false);
    EXPECT_EQ(calls, (std::vector<std::string>{"Begin(0x0004)", "Normal3fv(0,0,1)", "Normal3fv(0,0,1)",
                                                "Vertex3fv(0,0,0)", "Normal3fv(0,0,1)", "Vertex3fv(64,0,0)",
                                                "Normal3fv(0,0,1)", "Vertex3fv(0,64,0)", "End()"}));
}

TEST(MeshRender, NoTrianglesNoCalls) {
    TGLMesh1 m;
    EXPECT_TRUE(Draw(m, true, true).empty());
}

TEST(SceneRender, OnlyTheFirstMeshTextureIsBound) {
    struct Case {
        std::vector<int32_t> indexes;  // one mesh each
        bool textures;
        std::vector<std::string> binds;
    } cases[] = {
        {{1, 0}, true, {"BindTexture(0x0DE1,21)"}},  // second texture serves both meshes
        {{0, 1}, false, {}},
        {{2}, true, {}},                             // outside the list: nothing bound
        {{-1}, true, {}},
        {{}, true, {}},                              // no mesh: nothing bound
    };
    for (const Case& c : cases) {
        TGLMultiMesh1 scene;
        scene.TextureCount = 2;
        scene.Textures.resize(2);
        scene.Textures[0].TexName = 20;
        scene.Textures[1].TexName = 21;
        scene.MeshCount = uint16_t(c.indexes.size());
        scene.MeshTextureIndexes = c.indexes;
        scene.Meshes.resize(c.indexes.size());  // meshes without triangles
        GlRecorder::Reset();
        GlApi gl = GlRecorder::Api();
        scene.Render(gl, true, c.textures);
        EXPECT_EQ(GlRecorder::CallsStartingWith("BindTexture"), c.binds);
    }
}

}  // namespace
