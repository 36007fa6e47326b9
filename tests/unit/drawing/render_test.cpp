// Which texture units, binds and coordinates drawing sends, recorded through
// the GL seam.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lighting/Lightmap.h"
#include "render/GlApi.h"
#include "render/LevelRenderer.h"
#include "scene/Level.h"
#include "unit/render/GlRecorder.h"

namespace vx {

namespace {

// The lightmap coordinates every test triangle is baked with: 0.25 / 0.5.
const TexCoord kLightmapCorners[3] = {{0.25f, 0.25f}, {0.5f, 0.25f}, {0.25f, 0.5f}};

// One triangle (0,0,0) (64,0,0) (0,64,0), texture coordinates 0..1.
Mesh OneTriangle(bool textured, bool perVertexNormals) {
    Mesh m;
    m.PrimitiveMode = 4;
    m.VertexCount = 3;
    m.Vertices = {{0, 0, 0}, {64, 0, 0}, {0, 64, 0}};
    m.TriangleCount = 1;
    TriangleIndices f;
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
    return m;
}

// A 2 x 2 grey lightmap with the corners above.
LightmapImage GreyLightmap() {
    LightmapImage image;
    image.Width = 2;
    image.Height = 2;
    image.Texels.assign(2 * 2 * 3, 128);
    for (int k = 0; k < 3; ++k) image.Coords[k] = kLightmapCorners[k];
    return image;
}

// Draws a level of the one mesh m (no surface texture named) with a renderer
// that was given every triangle's lightmap as a texture of its own. The
// recorder hands out texture names from 1, so triangle 0's lightmap is 1.
std::vector<std::string> Draw(const Mesh& m, bool lightmaps, bool textures) {
    Level level;
    level.MeshCount = 1;
    level.Meshes = {m};
    GlRecorder::Reset();
    GlApi gl = GlRecorder::Api();
    LevelRenderer renderer;
    renderer.BeginLightmaps(level, /*UseAtlas*/ false);
    for (int32_t i = 0; i < m.TriangleCount; ++i)
        renderer.AddLightmap(gl, 0, std::size_t(i), GreyLightmap(), gl::LINEAR, gl::LINEAR);
    renderer.FinishLightmaps(gl, level, gl::LINEAR, gl::LINEAR);
    if (m.TriangleCount > 0) {
        EXPECT_EQ(renderer.LightmapTexture(0, 0).TexName, 1u);
    }
    GlRecorder::Reset();
    renderer.Draw(gl, level, lightmaps, textures);
    return GlRecorder::Calls();
}

TEST(MeshRender, BothUnits) {
    EXPECT_EQ(Draw(OneTriangle(true, false), true, true),
              (std::vector<std::string>{
                  "ActiveTextureARB(0x84C1)", "BindTexture(0x0DE1,1)", "Begin(0x0004)",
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
    EXPECT_EQ(calls, (std::vector<std::string>{"ActiveTextureARB(0x84C1)", "BindTexture(0x0DE1,1)",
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
    Mesh m;
    EXPECT_TRUE(Draw(m, true, true).empty());
}

TEST(SceneRender, OnlyTheFirstMeshTextureIsBound) {
    struct Case {
        std::vector<int32_t> indexes;  // one mesh each
        bool textures;
        int bound;                     // surface texture bound, -1: none
    } cases[] = {
        {{1, 0}, true, 1},  // second texture serves both meshes
        {{0, 1}, false, -1},
        {{2}, true, -1},    // outside the list: nothing bound
        {{-1}, true, -1},
        {{}, true, -1},     // no mesh: nothing bound
    };
    for (const Case& c : cases) {
        Level scene;
        scene.TextureCount = 2;
        scene.TextureImages.resize(2);
        for (Bmp24& image : scene.TextureImages) {
            image.Valid = true;
            image.Width = 1;
            image.Height = 1;
            image.Data.assign(4, 200);
        }
        scene.MeshCount = uint16_t(c.indexes.size());
        scene.MeshTextureIndexes = c.indexes;
        scene.Meshes.resize(c.indexes.size());  // meshes without triangles
        GlRecorder::Reset();
        GlApi gl = GlRecorder::Api();
        LevelRenderer renderer;
        renderer.UploadSurfaceTextures(gl, scene, gl::LINEAR, gl::LINEAR);
        renderer.BeginLightmaps(scene, /*UseAtlas*/ false);
        renderer.FinishLightmaps(gl, scene, gl::LINEAR, gl::LINEAR);
        const std::vector<GlTexture>& textures = renderer.SurfaceTextures();
        ASSERT_EQ(textures.size(), 2u);
        ASSERT_NE(textures[0].TexName, textures[1].TexName);
        std::vector<std::string> binds;
        if (c.bound >= 0)
            binds.push_back("BindTexture(0x0DE1," +
                            std::to_string(textures[std::size_t(c.bound)].TexName) + ")");
        GlRecorder::Reset();
        renderer.Draw(gl, scene, true, c.textures);
        EXPECT_EQ(GlRecorder::CallsStartingWith("BindTexture"), binds);
    }
}

}  // namespace

}  // namespace vx
