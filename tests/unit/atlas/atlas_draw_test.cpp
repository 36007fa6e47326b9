// Drawing from atlas pages, recorded through the GL seam: one bind and one
// glBegin/glEnd per page and mesh, remapped coordinates, and the meshes that
// keep the per-triangle drawing.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lighting/Lightmap.h"
#include "render/GlApi.h"
#include "render/LevelRenderer.h"
#include "render/LightmapAtlas.h"
#include "scene/Level.h"
#include "unit/render/GlRecorder.h"

namespace vx {

namespace {

using Calls = std::vector<std::string>;

// A mesh of Count triangles that all use the corners (0,0,0) (64,0,0)
// (0,64,0) with surface coordinates (0,0) (1,0) (0,1).
Mesh Triangles(int count, uint32_t mode, bool textured) {
    Mesh m;
    m.PrimitiveMode = mode;
    m.VertexCount = 3;
    m.Vertices = {{0, 0, 0}, {64, 0, 0}, {0, 64, 0}};
    m.TexCoordCount = 3;
    m.TexCoords = {{0, 0}, {1, 0}, {0, 1}};
    m.Textured = textured;
    m.TriangleCount = count;
    TriangleIndices f;
    f[0] = 0; f[1] = 1; f[2] = 2;
    m.Faces.assign(std::size_t(count), f);
    m.FaceTexCoords.assign(std::size_t(count), f);
    m.FaceColors.assign(std::size_t(count), f);
    m.KeepFlags.assign(std::size_t(count), 1);
    m.ComputeFaceNormals();
    m.ComputeVertexNormals();
    return m;
}

vx::LightmapImage Map(uint16_t w, uint16_t h, TexCoord a, TexCoord b, TexCoord c) {
    vx::LightmapImage im;
    im.Width = w;
    im.Height = h;
    im.Texels.assign(std::size_t(w) * h * 3, uint8_t(w + h));
    im.Coords[0] = a;
    im.Coords[1] = b;
    im.Coords[2] = c;
    return im;
}

// A 1 x 1 surface texture image.
Bmp24 SurfaceImage() {
    Bmp24 image;
    image.Valid = true;
    image.Width = 1;
    image.Height = 1;
    image.Data.assign(4, 90);
    return image;
}

std::string BindText(uint32_t name) { return "BindTexture(0x0DE1," + std::to_string(name) + ")"; }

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

// The per-triangle drawing of a mesh of Triangles(): for each triangle its own
// lightmap bound on unit 1 (with Lightmaps), then a glBegin/glEnd of its own
// with the lightmap coordinates of the maps below (a textured mesh only).
Calls PerTriangle(const Mesh& mesh, const std::vector<uint32_t>& lightmapNames,
                  const std::vector<std::vector<std::string>>& lightmapCoords, bool lightmaps,
                  bool textures) {
    char begin[32];
    std::snprintf(begin, sizeof begin, "Begin(0x%04X)", unsigned(mesh.PrimitiveMode));
    Calls out;
    for (int32_t i = 0; i < mesh.TriangleCount; ++i) {
        if (lightmaps) Append(out, {"ActiveTextureARB(0x84C1)", BindText(lightmapNames[std::size_t(i)])});
        out.push_back(begin);
        Append(out, Body(mesh.Textured && lightmaps ? lightmapCoords[std::size_t(i)]
                                                    : std::vector<std::string>{},
                         mesh.Textured && textures));
        out.push_back("End()");
    }
    return out;
}

// A level of four meshes, baked as startup does it (every triangle's map
// handed to the renderer in order, then the atlas finished):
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
        scene.TextureImages = {SurfaceImage()};
        scene.MeshTextureIndexes = {0, 0, 0, 0};
        const TexCoord q{0.25f, 0.25f}, r{0.5f, 0.25f}, s{0.25f, 0.5f};
        const std::vector<std::vector<vx::LightmapImage>> maps = {
            {Map(16, 16, q, r, s), Map(32, 32, q, r, s), Map(16, 16, q, r, s)},
            {Map(16, 16, q, r, s)},
            {Map(16, 16, q, r, s)},
            {Map(8, 2, {0.375f, 0.5f}, {0.5f, 0.5f}, {0.375f, 1.0f})},
        };
        GlRecorder::Reset();
        gl = GlRecorder::Api();
        renderer.UploadSurfaceTextures(gl, scene, gl::LINEAR, gl::LINEAR_MIPMAP_LINEAR);
        renderer.BeginLightmaps(scene, /*UseAtlas*/ true);
        for (std::size_t m = 0; m < maps.size(); ++m)
            for (std::size_t i = 0; i < maps[m].size(); ++i) {
                const std::size_t before = GlRecorder::Uploads().size();
                renderer.AddLightmap(gl, m, i, maps[m][i], gl::LINEAR, gl::LINEAR_MIPMAP_LINEAR);
                // A map uploaded as a texture of its own (meshes 1 and 2).
                if (GlRecorder::Uploads().size() > before)
                    ownTextures[{m, i}] = GlRecorder::Uploads().back().BoundTexture;
            }
        callsBeforeFinish = GlRecorder::Calls().size();
        uploadsBeforeFinish = GlRecorder::Uploads().size();
        renderer.FinishLightmaps(gl, scene, gl::LINEAR, gl::LINEAR_MIPMAP_LINEAR);
    }

    // What FinishLightmaps sent.
    Calls FinishCallsStartingWith(const std::string& prefix) const {
        Calls out;
        for (std::size_t i = callsBeforeFinish; i < GlRecorder::Calls().size(); ++i)
            if (GlRecorder::Calls()[i].compare(0, prefix.size(), prefix) == 0)
                out.push_back(GlRecorder::Calls()[i]);
        return out;
    }
    uint32_t Surface() const { return renderer.SurfaceTextures().at(0).TexName; }
    uint32_t Page(std::size_t p) const { return renderer.PageTextures().at(p).TexName; }
    // Meshes 1 and 2 as the per-triangle drawing sends them.
    Calls PerTriangle(std::size_t mesh, bool lightmaps, bool textures) const {
        return vx::PerTriangle(scene.Meshes[mesh], {renderer.LightmapTexture(mesh, 0).TexName},
                               {{"0.25,0.25", "0.5,0.25", "0.25,0.5"}}, lightmaps, textures);
    }

    Calls Draw(bool lightmaps, bool textures) {
        GlRecorder::Reset();
        renderer.Draw(gl, scene, lightmaps, textures);
        return GlRecorder::Calls();
    }

    Level scene;
    LevelRenderer renderer{32};
    GlApi gl;
    std::map<std::pair<std::size_t, std::size_t>, uint32_t> ownTextures;  // (mesh, triangle) -> name
    std::size_t callsBeforeFinish = 0, uploadsBeforeFinish = 0;
};

TEST_F(AtlasDrawing, TakesOnlySeparateTexturedTriangles) {
    EXPECT_TRUE(renderer.AtlasPacked());
    ASSERT_EQ(renderer.MeshBatches().size(), 4u);
    EXPECT_EQ(renderer.MeshBatches()[0].size(), 2u);
    EXPECT_TRUE(renderer.MeshBatches()[1].empty());
    EXPECT_TRUE(renderer.MeshBatches()[2].empty());
    EXPECT_EQ(renderer.MeshBatches()[3].size(), 1u);
    // Only the maps of meshes 1 and 2 went up as textures of their own, and
    // those triangles draw with them.
    using Key = std::pair<std::size_t, std::size_t>;
    ASSERT_EQ(ownTextures.size(), 2u);
    ASSERT_EQ(ownTextures.count(Key(1, 0)), 1u);
    ASSERT_EQ(ownTextures.count(Key(2, 0)), 1u);
    const uint32_t own1 = ownTextures[Key(1, 0)], own2 = ownTextures[Key(2, 0)];
    EXPECT_NE(own1, 0u);
    EXPECT_NE(own1, own2);
    EXPECT_EQ(renderer.LightmapTexture(1, 0).TexName, own1);
    EXPECT_EQ(renderer.LightmapTexture(2, 0).TexName, own2);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(renderer.LightmapTexture(0, i).TexName, 0u);
    EXPECT_EQ(renderer.LightmapTexture(3, 0).TexName, 0u);
    // A renderer begun without the atlas, and anything after packing, take
    // no map into a page: it goes up as a texture of its own.
    LevelRenderer fresh(32);
    fresh.BeginLightmaps(scene, /*UseAtlas*/ false);
    std::size_t before = GlRecorder::Uploads().size();
    fresh.AddLightmap(gl, 0, 0, Map(8, 8, {}, {}, {}), gl::LINEAR, gl::LINEAR);
    EXPECT_EQ(GlRecorder::Uploads().size(), before + 1);
    EXPECT_NE(fresh.LightmapTexture(0, 0).TexName, 0u);
    fresh.FinishLightmaps(gl, scene, gl::LINEAR, gl::LINEAR);
    EXPECT_EQ(fresh.PageCount(), 0u);
    before = GlRecorder::Uploads().size();
    renderer.AddLightmap(gl, 0, 0, Map(8, 8, {}, {}, {}), gl::LINEAR, gl::LINEAR);
    EXPECT_EQ(GlRecorder::Uploads().size(), before + 1);
    EXPECT_NE(renderer.LightmapTexture(0, 0).TexName, 0u);
    EXPECT_EQ(renderer.PageCount(), 2u);
    EXPECT_EQ(renderer.MeshBatches()[0].size(), 2u);
}

TEST_F(AtlasDrawing, UploadsOnePageTextureEachWithItsMaps) {
    ASSERT_EQ(renderer.PageCount(), 2u);
    ASSERT_EQ(GlRecorder::Uploads().size(), uploadsBeforeFinish + 2);
    const auto& page0 = GlRecorder::Uploads()[uploadsBeforeFinish];
    const auto& page1 = GlRecorder::Uploads()[uploadsBeforeFinish + 1];
    EXPECT_EQ(FinishCallsStartingWith("Build2DMipmaps"),
              (Calls{"Build2DMipmaps(0x0DE1,3,32,32,0x1907,0x1401)",
                     "Build2DMipmaps(0x0DE1,3,32,32,0x1907,0x1401)"}));
    EXPECT_EQ(FinishCallsStartingWith("TexParameteri"),
              (Calls{"TexParameteri(0x0DE1,0x2800,0x2601)", "TexParameteri(0x0DE1,0x2801,0x2703)",
                     "TexParameteri(0x0DE1,0x2800,0x2601)", "TexParameteri(0x0DE1,0x2801,0x2703)"}));
    EXPECT_NE(Page(0), 0u);
    EXPECT_NE(Page(0), Page(1));
    EXPECT_EQ(page0.BoundTexture, Page(0));
    EXPECT_EQ(page1.BoundTexture, Page(1));
    EXPECT_EQ(page0.At(31, 31, 0), 64);   // the 32x32 map fills page 0
    EXPECT_EQ(page1.At(15, 15, 1), 32);   // 16x16 at (0,0)
    EXPECT_EQ(page1.At(0, 31, 2), 32);    // 16x16 at (0,16)
    EXPECT_EQ(page1.At(23, 1, 0), 10);    // 8x2 at (16,0)
    EXPECT_EQ(page1.At(24, 0, 0), vx::LightmapAtlasBuilder::kFillValue);
    EXPECT_EQ(page1.At(16, 2, 0), vx::LightmapAtlasBuilder::kFillValue);
}

TEST_F(AtlasDrawing, OneBindAndOneBeginPerPageAndMesh) {
    Calls expected{"ActiveTextureARB(0x84C0)", BindText(Surface())};
    // Mesh 0: page 0 holds triangle 1, page 1 triangles 0 and 2.
    Append(expected, {"ActiveTextureARB(0x84C1)", BindText(Page(0)), "Begin(0x0004)"});
    Append(expected, Body({"0.25,0.25", "0.5,0.25", "0.25,0.5"}));
    Append(expected, {"End()", "ActiveTextureARB(0x84C1)", BindText(Page(1)), "Begin(0x0004)"});
    Append(expected, Body({"0.125,0.125", "0.25,0.125", "0.125,0.25"}));
    Append(expected, Body({"0.125,0.625", "0.25,0.625", "0.125,0.75"}));
    Append(expected, {"End()"});
    // The current coordinates as the per-triangle drawing leaves them.
    Append(expected, {"MultiTexCoord2fvARB(0x84C0,0,1)", "MultiTexCoord2fvARB(0x84C1,0.25,0.5)"});
    Append(expected, PerTriangle(1, true, true));
    Append(expected, PerTriangle(2, true, true));
    // Mesh 3: the 8x2 map at (16,0) of page 1: u = (16 + 8u) / 32, v = 2v / 32.
    Append(expected, {"ActiveTextureARB(0x84C1)", BindText(Page(1)), "Begin(0x0004)"});
    Append(expected, Body({"0.59375,0.03125", "0.625,0.03125", "0.59375,0.0625"}));
    Append(expected, {"End()", "MultiTexCoord2fvARB(0x84C0,0,1)", "MultiTexCoord2fvARB(0x84C1,0.375,1)"});
    EXPECT_EQ(Draw(true, true), expected);
}

TEST_F(AtlasDrawing, WithoutLightmapsOneBeginPerMeshAndNoBind) {
    Calls expected{"ActiveTextureARB(0x84C0)", BindText(Surface()), "Begin(0x0004)"};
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
        EXPECT_NE(c, BindText(Surface()));
        binds += c.rfind("BindTexture", 0) == 0;
        begins += c.rfind("Begin", 0) == 0;
    }
    // Pages 1 and 2 for mesh 0, the two per-triangle meshes' own, page 2 for mesh 3.
    EXPECT_EQ(binds, 5u);
    EXPECT_EQ(begins, 5u);
    EXPECT_EQ(calls.back(), "MultiTexCoord2fvARB(0x84C1,0.375,1)");
}

// With nothing in the atlas (not packed yet, or packed with nothing in it)
// the renderer draws exactly as one without the atlas.
TEST(AtlasDrawingEdges, NotPackedOrEmptyDrawsLikeTheScene) {
    Level scene;
    scene.Meshes.push_back(Triangles(2, gl::TRIANGLES, true));
    scene.Meshes.push_back(Triangles(0, gl::TRIANGLES, true));
    scene.MeshCount = 2;
    scene.TextureImages = {SurfaceImage()};
    scene.TextureCount = 1;
    scene.MeshTextureIndexes = {0, 0};
    GlApi gl = GlRecorder::Api();
    const vx::LightmapImage maps[2] = {
        Map(8, 8, {0.25f, 0.25f}, {0.5f, 0.25f}, {0.25f, 0.5f}),
        Map(4, 4, {0.125f, 0.375f}, {0.75f, 0.375f}, {0.125f, 0.625f})};
    for (bool withMaps : {false, true}) {
        SCOPED_TRACE(withMaps ? "maps added after packing" : "no maps");
        // The reference: the per-triangle drawing, each map a texture of its own.
        LevelRenderer plain(64);
        GlRecorder::Reset();
        plain.UploadSurfaceTextures(gl, scene, gl::LINEAR, gl::LINEAR);
        plain.BeginLightmaps(scene, /*UseAtlas*/ false);
        if (withMaps)
            for (std::size_t i = 0; i < 2; ++i)
                plain.AddLightmap(gl, 0, i, maps[i], gl::LINEAR, gl::LINEAR);
        plain.FinishLightmaps(gl, scene, gl::LINEAR, gl::LINEAR);
        GlRecorder::Reset();
        plain.Draw(gl, scene, true, true);
        const Calls reference = GlRecorder::Calls();
        ASSERT_FALSE(reference.empty());
        if (withMaps) {
            ASSERT_EQ(GlRecorder::CallsStartingWith("BindTexture").size(), 3u);
            EXPECT_NE(plain.LightmapTexture(0, 0).TexName, plain.LightmapTexture(0, 1).TexName);
        }

        LevelRenderer atlas(64);
        GlRecorder::Reset();  // the same texture names as the reference
        atlas.UploadSurfaceTextures(gl, scene, gl::LINEAR, gl::LINEAR);
        atlas.BeginLightmaps(scene, /*UseAtlas*/ true);  // nothing given, not packed
        EXPECT_FALSE(atlas.AtlasPacked());
        if (!withMaps) {
            GlRecorder::Reset();
            atlas.Draw(gl, scene, true, true);
            EXPECT_EQ(GlRecorder::Calls(), reference);
        }
        atlas.FinishLightmaps(gl, scene, gl::LINEAR, gl::LINEAR);  // packed with nothing in it
        EXPECT_TRUE(atlas.AtlasPacked());
        EXPECT_EQ(atlas.PageCount(), 0u);
        EXPECT_TRUE(atlas.PageTextures().empty());
        ASSERT_EQ(atlas.MeshBatches().size(), 2u);
        EXPECT_TRUE(atlas.MeshBatches()[0].empty());
        EXPECT_TRUE(atlas.MeshBatches()[1].empty());
        if (withMaps)
            for (std::size_t i = 0; i < 2; ++i)
                atlas.AddLightmap(gl, 0, i, maps[i], gl::LINEAR, gl::LINEAR);
        GlRecorder::Reset();
        atlas.Draw(gl, scene, true, true);
        EXPECT_EQ(GlRecorder::Calls(), reference);
    }
}

}  // namespace

}  // namespace vx
