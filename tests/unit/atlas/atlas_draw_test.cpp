// Drawing from atlas pages, recorded through the GL seam: one bind and one
// glBegin/glEnd per page and mesh, remapped coordinates, and the meshes that
// keep the per-triangle drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/Lightmap.h"
#include "scene/LightmapAtlas.h"
#include "scene/Multimesh.h"
#include "unit/render/GlRecorder.h"

namespace {

using Calls = std::vector<std::string>;

// A mesh of Count triangles that all use the corners (0,0,0) (64,0,0)
// (0,64,0) with surface coordinates (0,0) (1,0) (0,1); lightmap textures sized
// and named as a sink leaves them before the upload.
TGLMesh1 Triangles(int count, uint32_t mode, bool textured) {
    TGLMesh1 m;
    m.PrimitiveMode = mode;
    m.VertexCount = 3;
    m.Vertices = {{0, 0, 0}, {64, 0, 0}, {0, 64, 0}};
    m.TexCoordCount = 3;
    m.TexCoords = {{0, 0}, {1, 0}, {0, 1}};
    m.Textured = textured;
    m.TriangleCount = count;
    TTriIndex f;
    f[0] = 0; f[1] = 1; f[2] = 2;
    m.Faces.assign(std::size_t(count), f);
    m.FaceTexCoords.assign(std::size_t(count), f);
    m.FaceColors.assign(std::size_t(count), f);
    m.KeepFlags.assign(std::size_t(count), 1);
    m.ComputeFaceNormals();
    m.ComputeVertexNormals();
    m.LightmapTextures.assign(std::size_t(count), TTextureGL{});
    m.LightmapCoords.assign(std::size_t(count), TLightmapCoords{});
    return m;
}

vx::LightmapImage Map(uint16_t w, uint16_t h, TTexCoord2f a, TTexCoord2f b, TTexCoord2f c) {
    vx::LightmapImage im;
    im.Width = w;
    im.Height = h;
    im.Texels.assign(std::size_t(w) * h * 3, uint8_t(w + h));
    im.Coords[0] = a;
    im.Coords[1] = b;
    im.Coords[2] = c;
    return im;
}

// The per-triangle drawing's calls for one triangle of Triangles(), with the
// lightmap coordinates given (none: not sent).
Calls Body(const std::vector<std::string>& lightmap, bool surface = true) {
    const char* st[3] = {"0,0", "1,0", "0,1"};
    const char* v[3] = {"0,0,0", "64,0,0", "0,64,0"};
    Calls out{"Normal3fv(0,0,1)"};
    for (int k = 0; k < 3; ++k) {
        if (surface) out.push_back(std::string("MultiTexCoord2fvARB(0x84C0,") + st[k] + ")");
        if (!lightmap.empty()) out.push_back("MultiTexCoord2fvARB(0x84C1," + lightmap[std::size_t(k)] + ")");
        out.push_back(std::string("Vertex3fv(") + v[k] + ")");
    }
    return out;
}

void Append(Calls& a, const Calls& b) { a.insert(a.end(), b.begin(), b.end()); }

// A level of four meshes, baked through a sink as startup does it:
//   0: separate textured triangles, maps 16x16, 32x32, 16x16  (atlas)
//   1: separate triangles without texture coordinates       (per triangle)
//   2: a textured strip                                       (per triangle)
//   3: one separate textured triangle, map 8x2               (atlas)
// In 32 x 32 pages the 32x32 map fills page 0 alone; page 1 holds the 16x16
// maps at (0,0) and (0,16) and the 8x2 map at (16,0).
class AtlasDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        scene.Meshes.push_back(Triangles(3, gl::TRIANGLES, true));
        scene.Meshes.push_back(Triangles(1, gl::TRIANGLES, false));
        scene.Meshes.push_back(Triangles(1, 5, true));
        scene.Meshes.push_back(Triangles(1, gl::TRIANGLES, true));
        scene.MeshCount = 4;
        scene.TextureCount = 1;
        scene.Textures.resize(1);
        scene.Textures[0].TexName = 50;
        scene.MeshTextureIndexes = {0, 0, 0, 0};
        const TTexCoord2f q{0.25f, 0.25f}, r{0.5f, 0.25f}, s{0.25f, 0.5f};
        const std::vector<std::vector<vx::LightmapImage>> maps = {
            {Map(16, 16, q, r, s), Map(32, 32, q, r, s), Map(16, 16, q, r, s)},
            {Map(16, 16, q, r, s)},
            {Map(16, 16, q, r, s)},
            {Map(8, 2, {0.375f, 0.5f}, {0.5f, 0.5f}, {0.375f, 1.0f})},
        };
        uint32_t name = 7;
        for (std::size_t m = 0; m < maps.size(); ++m)
            for (std::size_t i = 0; i < maps[m].size(); ++i) {
                TGLMesh1& mesh = scene.Meshes[m];
                for (int k = 0; k < 3; ++k) mesh.LightmapCoords[i][k] = maps[m][i].Coords[k];
                if (!atlas.Offer(scene, mesh.LightmapTextures[i], maps[m][i]))
                    mesh.LightmapTextures[i].TexName = name++;  // meshes 1 and 2: 7 and 8
            }
        atlas.Pack(scene);
        GlRecorder::Reset();
        gl = GlRecorder::Api();
        atlas.Upload(gl, gl::LINEAR, gl::LINEAR_MIPMAP_LINEAR);  // pages get names 1 and 2
    }

    Calls Draw(bool lightmaps, bool textures) {
        GlRecorder::Reset();
        atlas.Render(gl, scene, lightmaps, textures);
        return GlRecorder::Calls();
    }
    Calls PerTriangle(std::size_t mesh, bool lightmaps, bool textures) {
        GlRecorder::Reset();
        scene.Meshes[mesh].Render(gl, lightmaps, textures);
        return GlRecorder::Calls();
    }

    TGLMultiMesh1 scene;
    vx::SceneLightmapAtlas atlas{32};
    GlApi gl;
};

TEST_F(AtlasDrawing, TakesOnlySeparateTexturedTriangles) {
    ASSERT_EQ(atlas.MeshBatches().size(), 4u);
    EXPECT_EQ(atlas.MeshBatches()[0].size(), 2u);
    EXPECT_TRUE(atlas.MeshBatches()[1].empty());
    EXPECT_TRUE(atlas.MeshBatches()[2].empty());
    EXPECT_EQ(atlas.MeshBatches()[3].size(), 1u);
    EXPECT_EQ(scene.Meshes[1].LightmapTextures[0].TexName, 7u);
    EXPECT_EQ(scene.Meshes[2].LightmapTextures[0].TexName, 8u);
    // Textures not in the scene, and anything after packing, are refused.
    TTextureGL stray;
    vx::SceneLightmapAtlas fresh(32);
    EXPECT_FALSE(fresh.Offer(scene, stray, Map(8, 8, {}, {}, {})));
    EXPECT_FALSE(atlas.Offer(scene, scene.Meshes[0].LightmapTextures[0], Map(8, 8, {}, {}, {})));
}

TEST_F(AtlasDrawing, UploadsOnePageTextureEachWithItsMaps) {
    ASSERT_EQ(GlRecorder::Uploads().size(), 2u);
    const auto& page0 = GlRecorder::Uploads()[0];
    const auto& page1 = GlRecorder::Uploads()[1];
    EXPECT_EQ(GlRecorder::CallsStartingWith("Build2DMipmaps"),
              (Calls{"Build2DMipmaps(0x0DE1,3,32,32,0x1907,0x1401)",
                     "Build2DMipmaps(0x0DE1,3,32,32,0x1907,0x1401)"}));
    EXPECT_EQ(GlRecorder::CallsStartingWith("TexParameteri"),
              (Calls{"TexParameteri(0x0DE1,0x2800,0x2601)", "TexParameteri(0x0DE1,0x2801,0x2703)",
                     "TexParameteri(0x0DE1,0x2800,0x2601)", "TexParameteri(0x0DE1,0x2801,0x2703)"}));
    EXPECT_EQ(page0.BoundTexture, 1u);
    EXPECT_EQ(page1.BoundTexture, 2u);
    EXPECT_EQ(page0.At(31, 31, 0), 64);   // the 32x32 map fills page 0
    EXPECT_EQ(page1.At(15, 15, 1), 32);   // 16x16 at (0,0)
    EXPECT_EQ(page1.At(0, 31, 2), 32);    // 16x16 at (0,16)
    EXPECT_EQ(page1.At(23, 1, 0), 10);    // 8x2 at (16,0)
    EXPECT_EQ(page1.At(24, 0, 0), vx::LightmapAtlasBuilder::kFillValue);
    EXPECT_EQ(page1.At(16, 2, 0), vx::LightmapAtlasBuilder::kFillValue);
    EXPECT_TRUE(atlas.Pages()[0].Texels.empty());  // freed after the upload
}

TEST_F(AtlasDrawing, OneBindAndOneBeginPerPageAndMesh) {
    Calls expected{"ActiveTextureARB(0x84C0)", "BindTexture(0x0DE1,50)"};
    // Mesh 0: page 0 holds triangle 1, page 1 triangles 0 and 2.
    Append(expected, {"ActiveTextureARB(0x84C1)", "BindTexture(0x0DE1,1)", "Begin(0x0004)"});
    Append(expected, Body({"0.25,0.25", "0.5,0.25", "0.25,0.5"}));
    Append(expected, {"End()", "ActiveTextureARB(0x84C1)", "BindTexture(0x0DE1,2)", "Begin(0x0004)"});
    Append(expected, Body({"0.125,0.125", "0.25,0.125", "0.125,0.25"}));
    Append(expected, Body({"0.125,0.625", "0.25,0.625", "0.125,0.75"}));
    Append(expected, {"End()"});
    // The current coordinates as the per-triangle drawing leaves them.
    Append(expected, {"MultiTexCoord2fvARB(0x84C0,0,1)", "MultiTexCoord2fvARB(0x84C1,0.25,0.5)"});
    Append(expected, PerTriangle(1, true, true));
    Append(expected, PerTriangle(2, true, true));
    // Mesh 3: the 8x2 map at (16,0) of page 1: u = (16 + 8u) / 32, v = 2v / 32.
    Append(expected, {"ActiveTextureARB(0x84C1)", "BindTexture(0x0DE1,2)", "Begin(0x0004)"});
    Append(expected, Body({"0.59375,0.03125", "0.625,0.03125", "0.59375,0.0625"}));
    Append(expected, {"End()", "MultiTexCoord2fvARB(0x84C0,0,1)", "MultiTexCoord2fvARB(0x84C1,0.375,1)"});
    EXPECT_EQ(Draw(true, true), expected);
}

TEST_F(AtlasDrawing, WithoutLightmapsOneBeginPerMeshAndNoBind) {
    Calls expected{"ActiveTextureARB(0x84C0)", "BindTexture(0x0DE1,50)", "Begin(0x0004)"};
    for (int i = 0; i < 3; ++i) Append(expected, Body({}));
    Append(expected, {"End()"});
    Append(expected, PerTriangle(1, false, true));
    Append(expected, PerTriangle(2, false, true));
    Append(expected, {"Begin(0x0004)"});
    Append(expected, Body({}));
    Append(expected, {"End()"});
    EXPECT_EQ(Draw(false, true), expected);
}

TEST_F(AtlasDrawing, WithoutTexturesNoSurfaceBindNoUnit0Coordinates) {
    const Calls calls = Draw(true, false);
    std::size_t binds = 0, begins = 0;
    for (const std::string& c : calls) {
        EXPECT_EQ(c.rfind("MultiTexCoord2fvARB(0x84C0", 0), std::string::npos) << c;
        EXPECT_NE(c, "BindTexture(0x0DE1,50)");
        binds += c.rfind("BindTexture", 0) == 0;
        begins += c.rfind("Begin", 0) == 0;
    }
    // Pages 1 and 2 for mesh 0, the two per-triangle meshes' own, page 2 for mesh 3.
    EXPECT_EQ(binds, 5u);
    EXPECT_EQ(begins, 5u);
    EXPECT_EQ(calls.back(), "MultiTexCoord2fvARB(0x84C1,0.375,1)");
}

TEST(AtlasDrawingEdges, NotPackedOrEmptyDrawsLikeTheScene) {
    TGLMultiMesh1 scene;
    scene.Meshes.push_back(Triangles(2, gl::TRIANGLES, true));
    scene.Meshes.push_back(Triangles(0, gl::TRIANGLES, true));
    scene.MeshCount = 2;
    scene.Textures.resize(1);
    scene.TextureCount = 1;
    scene.MeshTextureIndexes = {0, 0};
    scene.Meshes[0].LightmapTextures[0].TexName = 3;
    scene.Meshes[0].LightmapTextures[1].TexName = 4;
    GlApi gl = GlRecorder::Api();
    GlRecorder::Reset();
    scene.Render(gl, true, true);
    const Calls reference = GlRecorder::Calls();
    vx::SceneLightmapAtlas atlas(64);  // nothing offered, not packed
    GlRecorder::Reset();
    atlas.Render(gl, scene, true, true);
    EXPECT_EQ(GlRecorder::Calls(), reference);
    atlas.Pack(scene);  // packed with nothing in it: no page, no batch
    atlas.Upload(gl, gl::LINEAR, gl::LINEAR);
    EXPECT_EQ(atlas.PageCount(), 0u);
    GlRecorder::Reset();
    atlas.Render(gl, scene, true, true);
    EXPECT_EQ(GlRecorder::Calls(), reference);
}

}  // namespace
