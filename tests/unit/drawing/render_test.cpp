// What drawing a level puts on the screen, recorded through the GL seam and
// replayed through GlOutcome: the triangles, and per corner its position,
// normal, texture coordinates and the textures bound on units 0 and 1.
//
// Orders that matter for the picture are checked through the corners: a
// lightmap bound after glBegin (refused by OpenGL) or after its triangle, a
// coordinate or normal sent after its vertex, all give corners with the wrong
// texture, coordinate or normal.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lighting/Lightmap.h"
#include "render/GlApi.h"
#include "render/LevelRenderer.h"
#include "render/Renderer.h"
#include "scene/Level.h"
#include "support/GlOutcome.h"
#include "tests/support/GlRecorder.h"

namespace vx {

namespace {

using V2 = GlOutcome::Vec2;
using V3 = GlOutcome::Vec3;

V2 Of(const TexCoord& t) { return {t.U, t.V}; }
V3 Of(const Vec3f& v) { return {v.X, v.Y, v.Z}; }

// The lightmap corners each test triangle is baked with (all print exactly).
const TexCoord kLightmapCorners[2][3] = {
    {{0.25f, 0.25f}, {0.5f, 0.25f}, {0.25f, 0.5f}},
    {{0.125f, 0.625f}, {0.375f, 0.625f}, {0.125f, 0.875f}},
};

// Two triangles sharing an edge, in the planes z = 0 and x = 0, so that the
// two face normals, every vertex normal and the two triangles' texture and
// lightmap coordinates all differ from one another. The vertex normals are
// set by hand (the renderer sends whatever the mesh holds), away from the
// face normals. The surface coordinates are indexed in another order than
// the vertices.
Mesh TwoTriangles(uint32_t mode, bool textured, bool perVertexNormals) {
    Mesh m;
    m.PrimitiveMode = mode;
    m.VertexCount = 4;
    m.Vertices = {{0, 0, 0}, {64, 0, 0}, {0, 64, 0}, {0, 0, 64}};
    m.TriangleCount = 2;
    TriangleIndices f0, f1, t0, t1;
    f0[0] = 0; f0[1] = 1; f0[2] = 2;
    f1[0] = 0; f1[1] = 2; f1[2] = 3;
    t0[0] = 3; t0[1] = 1; t0[2] = 2;
    t1[0] = 0; t1[1] = 3; t1[2] = 1;
    m.Faces = {f0, f1};
    m.FaceTexCoords = {t0, t1};
    m.FaceColors = {f0, f1};
    m.TexCoordCount = 4;
    m.TexCoords = {{0, 0}, {1, 0}, {0, 1}, {0.5f, 0.75f}};
    m.Textured = textured;
    m.PerVertexNormals = perVertexNormals;
    m.KeepFlags = {1, 1};
    m.ComputeFaceNormals();
    m.ComputeVertexNormals();
    m.VertexNormals = {{0.5f, 0.25f, 0}, {0, 0.5f, 0.25f}, {0.25f, 0, 0.5f}, {0.5f, 0.5f, 0.5f}};
    m.ComputeBounds();
    return m;
}

// A 2 x 2 grey lightmap with the corners of triangle i.
// count decoded 1 x 1 surface textures for the level; the one numbered
// invalid (if any) did not load.
void GiveTextures(Level& scene, uint16_t count, int invalid = -1) {
    scene.TextureCount = count;
    scene.TextureImages.assign(count, Bmp24{});
    for (int i = 0; i < count; ++i) {
        Bmp24& image = scene.TextureImages[std::size_t(i)];
        image.Valid = i != invalid;
        image.Width = 1;
        image.Height = 1;
        image.Data.assign(4, 200);
    }
}

LightmapImage GreyLightmap(int i) {
    LightmapImage image;
    image.Width = 2;
    image.Height = 2;
    image.Texels.assign(2 * 2 * 3, 128);
    for (int k = 0; k < 3; ++k) image.Coords[k] = kLightmapCorners[i][k];
    return image;
}

struct Drawn {
    GlOutcome Out;
    std::vector<uint32_t> Lightmaps;  // LightmapTexture(0, i) per triangle
};

// Draws a level of the one mesh m (no surface texture named) with a renderer
// that was given every triangle's lightmap as a texture of its own.
Drawn Draw(const Mesh& m, bool lightmaps, bool textures, const GlOutcome::State& before) {
    Level level;
    level.MeshCount = 1;
    level.Meshes = {m};
    GlRecorder::Reset();
    GlApi gl = GlRecorder::Api();
    LevelRenderer renderer;
    renderer.BeginLightmaps(level, /*UseAtlas*/ false);
    for (int32_t i = 0; i < m.TriangleCount; ++i)
        renderer.AddLightmap(gl, 0, std::size_t(i), GreyLightmap(i % 2), gl::LINEAR, gl::LINEAR);
    renderer.FinishLightmaps(gl, level, gl::LINEAR, gl::LINEAR);
    Drawn d;
    for (int32_t i = 0; i < m.TriangleCount; ++i)
        d.Lightmaps.push_back(renderer.LightmapTexture(0, std::size_t(i)).TexName);
    GlRecorder::Reset();
    renderer.Draw(gl, level, lightmaps, textures);
    d.Out = GlOutcome::FromRecorder(before);
    return d;
}

// Every combination of mesh kind and switch: the triangles drawn are the
// mesh's, in its order, each corner with
//   - the mesh's vertex, and its vertex normal (per-vertex normals) or its
//     triangle's face normal;
//   - on unit 0 (textures on, textured mesh) the mesh's surface coordinate,
//     otherwise whatever coordinate was current before: nothing is sent;
//   - on unit 1 (lightmaps on) the texture LightmapTexture names for that
//     triangle and (textured mesh) the triangle's lightmap coordinate; an
//     untextured mesh still binds its lightmaps but sends no coordinate;
//     lightmaps off: nothing bound, nothing sent;
//   - no surface texture bound (the level names none), texturing untouched.
TEST(MeshRender, TrianglesCarryTheirMeshDataAndLightmaps) {
    for (uint32_t mode : {gl::TRIANGLES, GlOutcome::kTriangleStrip})
    for (bool textured : {false, true})
    for (bool perVertexNormals : {false, true})
    for (bool lightmaps : {false, true})
    for (bool textures : {false, true})
    for (int activeUnit : {0, 1}) {
        SCOPED_TRACE(::testing::Message()
                     << "mode " << mode << " textured " << textured << " perVertexNormals "
                     << perVertexNormals << " lightmaps " << lightmaps << " textures " << textures
                     << " active unit before " << activeUnit);
        const Mesh m = TwoTriangles(mode, textured, perVertexNormals);
        const GlOutcome::State before = GlOutcome::State::Sentinel(activeUnit);
        const Drawn d = Draw(m, lightmaps, textures, before);
        EXPECT_TRUE(d.Out.Problems().empty()) << d.Out.ProblemText();
        ASSERT_EQ(d.Lightmaps.size(), 2u);
        ASSERT_NE(d.Lightmaps[0], d.Lightmaps[1]);
        for (uint32_t name : d.Lightmaps) EXPECT_NE(name, 0u);

        for (const GlOutcome::Primitive& p : d.Out.Primitives()) EXPECT_EQ(p.Mode, mode);
        const std::vector<GlOutcome::Triangle> tris = d.Out.Triangles();
        ASSERT_EQ(tris.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            for (int k = 0; k < 3; ++k) {
                SCOPED_TRACE(::testing::Message() << "triangle " << i << " corner " << k);
                const GlOutcome::Vertex& v = tris[i][std::size_t(k)];
                const std::size_t vi = std::size_t(m.Faces[i][k]);
                EXPECT_EQ(v.Position, Of(m.Vertices[vi]));
                EXPECT_EQ(v.Normal, Of(perVertexNormals ? m.VertexNormals[vi] : m.FaceNormals[i]));
                EXPECT_EQ(v.Tex[0], textured && textures
                                        ? Of(m.TexCoords[std::size_t(m.FaceTexCoords[i][k])])
                                        : before.Tex[0]);
                EXPECT_EQ(v.Tex[1], textured && lightmaps ? Of(kLightmapCorners[i][k]) : before.Tex[1]);
                EXPECT_EQ(v.Texture[1], lightmaps ? d.Lightmaps[i] : before.Texture[1]);
                EXPECT_EQ(v.Texture[0], before.Texture[0]);
                EXPECT_EQ(v.Texturing, before.Texturing);
            }
        }
        // One bind per triangle, only on unit 1.
        EXPECT_EQ(d.Out.BindsOn(1).size(), lightmaps ? 2u : 0u);
        EXPECT_TRUE(d.Out.BindsOn(0).empty());
    }
}

// The test data itself: the normals the mesh holds are told apart, so the
// test above sees which one a corner gets, and they print exactly, so the
// recorder's text gives them back unchanged.
TEST(MeshRender, TestMeshNormalsDiffer) {
    const Mesh m = TwoTriangles(gl::TRIANGLES, true, true);
    std::vector<V3> all;
    for (const Vec3f& n : m.FaceNormals) all.push_back(Of(n));
    for (const Vec3f& n : m.VertexNormals) all.push_back(Of(n));
    ASSERT_EQ(all.size(), 6u);
    for (std::size_t a = 0; a < all.size(); ++a) {
        EXPECT_EQ(all[a], (V3{GlOutcome::AsRecorded(all[a].X), GlOutcome::AsRecorded(all[a].Y),
                              GlOutcome::AsRecorded(all[a].Z)}));
        for (std::size_t b = a + 1; b < all.size(); ++b) EXPECT_NE(all[a], all[b]) << a << " " << b;
    }
}

TEST(MeshRender, NoTrianglesDrawNothingAndChangeNothing) {
    for (int activeUnit : {0, 1}) {
        const GlOutcome::State before = GlOutcome::State::Sentinel(activeUnit);
        const Drawn d = Draw(Mesh{}, true, true, before);
        EXPECT_TRUE(d.Out.Primitives().empty());
        EXPECT_TRUE(d.Out.Final() == before);
        EXPECT_TRUE(d.Out.Problems().empty()) << d.Out.ProblemText();
    }
}

// The texture named by the first mesh serves every mesh of the level, bound
// once on unit 0; with textures off, or an index outside the list, nothing is
// bound there and whatever was bound before stays.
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
    for (const Case& c : cases)
    for (int activeUnit : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << "case " << (&c - cases) << " active unit " << activeUnit);
        Level scene;
        GiveTextures(scene, 2);
        scene.MeshCount = uint16_t(c.indexes.size());
        scene.MeshTextureIndexes = c.indexes;
        scene.Meshes.assign(c.indexes.size(), TwoTriangles(gl::TRIANGLES, true, false));
        GlRecorder::Reset();
        GlApi gl = GlRecorder::Api();
        LevelRenderer renderer;
        renderer.UploadSurfaceTextures(gl, scene, gl::LINEAR, gl::LINEAR);
        renderer.BeginLightmaps(scene, /*UseAtlas*/ false);
        for (std::size_t m = 0; m < scene.Meshes.size(); ++m)
            for (int i = 0; i < 2; ++i)
                renderer.AddLightmap(gl, m, std::size_t(i), GreyLightmap(i), gl::LINEAR, gl::LINEAR);
        renderer.FinishLightmaps(gl, scene, gl::LINEAR, gl::LINEAR);
        const std::vector<GlTexture>& textures = renderer.SurfaceTextures();
        ASSERT_EQ(textures.size(), 2u);
        ASSERT_NE(textures[0].TexName, textures[1].TexName);
        const GlOutcome::State before = GlOutcome::State::Sentinel(activeUnit);
        const uint32_t expected =
            c.bound >= 0 ? textures[std::size_t(c.bound)].TexName : before.Texture[0];
        GlRecorder::Reset();
        renderer.Draw(gl, scene, true, c.textures);
        const GlOutcome out = GlOutcome::FromRecorder(before);
        EXPECT_TRUE(out.Problems().empty()) << out.ProblemText();

        const std::vector<GlOutcome::Triangle> tris = out.Triangles();
        ASSERT_EQ(tris.size(), 2 * c.indexes.size());
        for (std::size_t t = 0; t < tris.size(); ++t) {
            const std::size_t mesh = t / 2, tri = t % 2;
            for (const GlOutcome::Vertex& v : tris[t]) {
                EXPECT_EQ(v.Texture[0], expected) << "triangle " << t;
                EXPECT_EQ(v.Texture[1], renderer.LightmapTexture(mesh, tri).TexName) << "triangle " << t;
            }
        }
        EXPECT_EQ(out.BindsOn(0).size(), c.bound >= 0 ? 1u : 0u);
        EXPECT_EQ(out.Final().Texture[0], expected);
    }
}

// Each mesh with its own texture (perMeshTextures): every triangle is drawn
// with the texture its mesh's index names, or with none (name 0) for an index
// outside the list or a texture that did not load; unit 0 is bound before a
// mesh only when its texture differs from the previous mesh's (the first mesh
// always binds, a mesh without triangles never), in both drawing paths: per
// triangle, and atlas batches with or without lightmaps. Without the switch
// the first mesh's texture serves them all, as before.
TEST(SceneRender, EachMeshWithItsOwnTexture) {
    enum Kind { kBatched, kPerTriangle, kEmpty };  // with the atlas on: batches, per triangle, nothing
    struct MeshCase {
        int32_t index;
        Kind kind;
        int texture;  // surface texture drawn with, -1: none
    };
    struct Case {
        const char* name;
        std::vector<MeshCase> meshes;
        std::vector<int> binds;  // on unit 0, surface textures (-1: name 0)
    };
    // Textures 0 and 1 load, 2 does not.
    const std::vector<Case> cases = {
        {"binds where the texture changes",
         {{1, kBatched, 1}, {1, kPerTriangle, 1}, {0, kBatched, 0}, {5, kPerTriangle, -1},
          {-1, kBatched, -1}, {2, kPerTriangle, -1}, {0, kPerTriangle, 0}, {1, kEmpty, -1},
          {0, kBatched, 0}, {1, kBatched, 1}},
         {1, 0, -1, 0, 1}},
        {"a first mesh without texture binds none", {{7, kBatched, -1}, {7, kPerTriangle, -1}, {0, kBatched, 0}},
         {-1, 0}},
        {"a first mesh without triangles binds nothing", {{1, kEmpty, -1}, {0, kPerTriangle, 0}, {0, kBatched, 0}},
         {0}},
        {"no mesh", {}, {}},
    };
    for (const Case& c : cases)
    for (bool useAtlas : {false, true})
    for (bool perMesh : {false, true})
    for (bool lightmaps : {false, true})
    for (bool textures : {false, true})
    for (int activeUnit : {0, 1}) {
        SCOPED_TRACE(::testing::Message() << c.name << ": atlas " << useAtlas << " per mesh " << perMesh
                                          << " lightmaps " << lightmaps << " textures " << textures
                                          << " active unit before " << activeUnit);
        // Mesh m lies at x = 1000 m, so each triangle tells its mesh.
        Level scene;
        GiveTextures(scene, 3, 2);
        for (const MeshCase& mc : c.meshes) {
            Mesh m = mc.kind == kEmpty ? Mesh{} : TwoTriangles(gl::TRIANGLES, mc.kind == kBatched, false);
            for (Vec3f& v : m.Vertices) v.X += 1000.0f * float(scene.Meshes.size());
            scene.Meshes.push_back(m);
            scene.MeshTextureIndexes.push_back(mc.index);
        }
        scene.MeshCount = uint16_t(scene.Meshes.size());
        GlRecorder::Reset();
        GlApi gl = GlRecorder::Api();
        LevelRenderer renderer;
        renderer.UploadSurfaceTextures(gl, scene, gl::LINEAR, gl::LINEAR);
        renderer.BeginLightmaps(scene, useAtlas);
        for (std::size_t m = 0; m < scene.Meshes.size(); ++m)
            for (int32_t i = 0; i < scene.Meshes[m].TriangleCount; ++i)
                renderer.AddLightmap(gl, m, std::size_t(i), GreyLightmap(i), gl::LINEAR, gl::LINEAR);
        renderer.FinishLightmaps(gl, scene, gl::LINEAR, gl::LINEAR);
        const std::vector<GlTexture>& surfaces = renderer.SurfaceTextures();
        ASSERT_EQ(surfaces.size(), 3u);
        ASSERT_NE(surfaces[0].TexName, 0u);
        ASSERT_NE(surfaces[1].TexName, 0u);
        ASSERT_NE(surfaces[0].TexName, surfaces[1].TexName);
        ASSERT_EQ(surfaces[2].TexName, 0u);
        for (std::size_t m = 0; m < c.meshes.size(); ++m)  // both paths are taken
            ASSERT_EQ(renderer.MeshBatches()[m].empty(), !(useAtlas && c.meshes[m].kind == kBatched)) << m;
        auto name = [&](int texture) { return texture < 0 ? 0u : surfaces[std::size_t(texture)].TexName; };

        const GlOutcome::State before = GlOutcome::State::Sentinel(activeUnit);
        GlRecorder::Reset();
        renderer.Draw(gl, scene, lightmaps, textures, perMesh);
        const GlOutcome out = GlOutcome::FromRecorder(before);
        EXPECT_TRUE(out.Problems().empty()) << out.ProblemText();

        // Without the switch: the first mesh's texture when its index is in
        // the list (bound once), else whatever was bound before.
        const bool firstInList = !c.meshes.empty() && c.meshes[0].index >= 0 && c.meshes[0].index < 3;
        const uint32_t levelTexture = firstInList ? surfaces[std::size_t(c.meshes[0].index)].TexName
                                                  : before.Texture[0];
        std::size_t drawn = 0;
        for (const GlOutcome::Triangle& tri : out.Triangles()) {
            const std::size_t m = std::size_t(tri[0].Position.X / 1000 + 0.5);
            ASSERT_LT(m, c.meshes.size());
            const uint32_t expected =
                !textures ? before.Texture[0] : perMesh ? name(c.meshes[m].texture) : levelTexture;
            for (const GlOutcome::Vertex& v : tri) EXPECT_EQ(v.Texture[0], expected) << "mesh " << m;
            ++drawn;
        }
        std::size_t triangles = 0;
        for (const Mesh& m : scene.Meshes) triangles += std::size_t(m.TriangleCount);
        EXPECT_EQ(drawn, triangles);

        std::vector<uint32_t> binds;
        if (textures && perMesh)
            for (int b : c.binds) binds.push_back(name(b));
        else if (textures && firstInList)
            binds.push_back(levelTexture);
        EXPECT_EQ(out.BindsOn(0), binds);
    }
}

// A frame hands the view's switch on to the level's drawing: two meshes
// naming two textures show both only with PerMeshTextures.
TEST(SceneRender, FrameViewChoosesPerMeshTextures) {
    for (bool perMesh : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "per mesh " << perMesh);
        Level scene;
        GiveTextures(scene, 2);
        scene.MeshCount = 2;
        scene.Meshes.assign(2, TwoTriangles(gl::TRIANGLES, true, false));
        for (Vec3f& v : scene.Meshes[1].Vertices) v.X += 1000;
        scene.MeshTextureIndexes = {0, 1};
        GlRecorder::Reset();
        GlApi gl = GlRecorder::Api();
        Renderer renderer(gl);
        renderer.Level().UploadSurfaceTextures(gl, scene, gl::LINEAR, gl::LINEAR);
        renderer.Level().BeginLightmaps(scene, /*UseAtlas*/ false);
        for (std::size_t m = 0; m < 2; ++m)
            for (int i = 0; i < 2; ++i)
                renderer.Level().AddLightmap(gl, m, std::size_t(i), GreyLightmap(i), gl::LINEAR, gl::LINEAR);
        renderer.Level().FinishLightmaps(gl, scene, gl::LINEAR, gl::LINEAR);
        const std::vector<GlTexture>& surfaces = renderer.Level().SurfaceTextures();
        FrameView view;
        view.Width = 640;
        view.Height = 480;
        view.Lightmaps = true;
        view.Textures = true;
        view.PerMeshTextures = perMesh;
        GlRecorder::Reset();
        renderer.DrawFrame(scene, view, OverlayValues{});
        const GlOutcome out = GlOutcome::FromRecorder();
        EXPECT_TRUE(out.Problems().empty()) << out.ProblemText();
        const std::vector<GlOutcome::Triangle> tris = out.Triangles();
        ASSERT_EQ(tris.size(), 4u);
        for (const GlOutcome::Triangle& tri : tris) {
            const std::size_t mesh = tri[0].Position.X >= 1000 ? 1 : 0;
            EXPECT_EQ(tri[0].Texture[0], surfaces[perMesh ? mesh : 0].TexName) << "mesh " << mesh;
        }
    }
}

// The replay model the tests above rely on. It must see call order where
// OpenGL does: a bind between glBegin and glEnd is refused, and a coordinate,
// normal or bind reaches only the vertices sent after it.
TEST(GlOutcomeModel, OrderReachesTheVerticesAsInOpenGL) {
    const GlOutcome out = GlOutcome::Replay({
        "ActiveTextureARB(0x84C1)", "BindTexture(0x0DE1,5)", "Begin(0x0004)",
        "MultiTexCoord2fvARB(0x84C1,0.25,0.5)", "Normal3fv(0,1,0)", "Vertex3fv(1,2,3)",
        "BindTexture(0x0DE1,6)",  // refused: inside glBegin/glEnd
        "TexCoord2f(0.5,0.75)", "Vertex3fv(4,5,6)", "Vertex3f(7,8,9)",
        "MultiTexCoord2fvARB(0x84C0,1,1)",  // after the last vertex: reaches none
        "End()", "BindTexture(0x0DE1,7)"});
    ASSERT_EQ(out.Problems().size(), 1u) << out.ProblemText();
    const std::vector<GlOutcome::Triangle> tris = out.Triangles();
    ASSERT_EQ(tris.size(), 1u);
    const GlOutcome::Triangle& t = tris[0];
    EXPECT_EQ(t[0].Position, (V3{1, 2, 3}));
    EXPECT_EQ(t[2].Position, (V3{7, 8, 9}));
    for (const GlOutcome::Vertex& v : t) {
        EXPECT_EQ(v.Texture[1], 5u);
        EXPECT_EQ(v.Texture[0], 0u);
        EXPECT_EQ(v.Tex[1], (V2{0.25f, 0.5f}));
        EXPECT_EQ(v.Normal, (V3{0, 1, 0}));
    }
    EXPECT_EQ(t[0].Tex[0], (V2{0, 0}));
    EXPECT_EQ(t[1].Tex[0], (V2{0.5f, 0.75f}));
    EXPECT_EQ(t[2].Tex[0], (V2{0.5f, 0.75f}));
    EXPECT_EQ(out.BindsOn(1), (std::vector<uint32_t>{5, 7}));
    EXPECT_EQ(out.Final().Texture[1], 7u);
    EXPECT_EQ(out.Final().Tex[0], (V2{1, 1}));
}

// Primitives are cut as OpenGL cuts them; leftovers and unmatched pairs are
// problems.
TEST(GlOutcomeModel, PrimitivesAndProblems) {
    struct Case {
        std::vector<std::string> calls;
        std::size_t triangles, quads, problems;
        std::vector<float> firstX;  // X of each triangle's first corner
    } cases[] = {
        {{"Begin(0x0005)", "Vertex3f(0,0,0)", "Vertex3f(1,0,0)", "Vertex3f(2,0,0)",
          "Vertex3f(3,0,0)", "End()"}, 2, 0, 0, {0, 2}},  // strip: second triangle 2,1,3
        {{"Begin(0x0006)", "Vertex3f(0,0,0)", "Vertex3f(1,0,0)", "Vertex3f(2,0,0)",
          "Vertex3f(3,0,0)", "End()"}, 2, 0, 0, {0, 0}},
        {{"Begin(0x0004)", "Vertex3f(0,0,0)", "Vertex3f(1,0,0)", "End()"}, 0, 0, 1, {}},
        {{"Begin(0x0007)", "Vertex3f(0,0,0)", "Vertex3f(1,0,0)", "Vertex3f(1,1,0)",
          "Vertex3f(0,1,0)", "End()"}, 0, 1, 0, {}},
        {{"Vertex3f(0,0,0)", "End()", "Begin(0x0004)"}, 0, 0, 3, {}},
        {{"Begin(0x0004)", "Begin(0x0004)", "End()"}, 0, 0, 1, {}},
        {{"PopMatrix()", "ActiveTextureARB(0x84C2)", "Frobnicate(1)"}, 0, 0, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.calls[0]);
        const GlOutcome out = GlOutcome::Replay(c.calls);
        EXPECT_EQ(out.Triangles().size(), c.triangles);
        EXPECT_EQ(out.Quads().size(), c.quads);
        EXPECT_EQ(out.Problems().size(), c.problems) << out.ProblemText();
        for (std::size_t i = 0; i < c.firstX.size() && i < out.Triangles().size(); ++i)
            EXPECT_EQ(out.Triangles()[i][0].Position.X, c.firstX[i]);
    }
}

// Matrices, viewport, stacks, texture parameters and deletion.
TEST(GlOutcomeModel, TransformsAndTextureObjects) {
    const GlOutcome out = GlOutcome::Replay({
        "Viewport(0,0,200,100)", "MatrixMode(0x1701)", "LoadIdentity()",
        "Ortho(0,200,0,100,-1,1)", "MatrixMode(0x1700)", "PushMatrix()", "Translatef(10,20,0)",
        "Rotatef(90,0,0,1)", "Enable(0x0B71)", "ActiveTextureARB(0x84C1)", "Enable(0x0DE1)",
        "BindTexture(0x0DE1,3)", "TexParameteri(0x0DE1,0x2800,0x2601)", "Begin(0x0007)",
        "Vertex3f(1,0,0)", "Vertex3f(1,1,0)", "Vertex3f(0,1,0)", "Vertex3f(0,0,0)", "End()",
        "PopMatrix()", "DeleteTextures(1,3)"});
    EXPECT_TRUE(out.Problems().empty()) << out.ProblemText();
    const auto quads = out.Quads();  // a copy: Quads() returns a new list each call
    ASSERT_EQ(quads.size(), 1u);
    const GlOutcome::Vertex& v = quads[0][0];
    EXPECT_NEAR(v.Window[0], 10, 1e-9);  // (1,0) turned to (0,1), then moved by (10,20)
    EXPECT_NEAR(v.Window[1], 21, 1e-9);
    EXPECT_NEAR(v.Window[2], 0.5, 1e-9);
    EXPECT_TRUE(v.Texturing[1]);
    EXPECT_FALSE(v.Texturing[0]);
    EXPECT_TRUE(out.Primitives()[0].At.Enabled(gl::DEPTH_TEST));
    EXPECT_GT(GlOutcome::WindowWinding(quads[0]), 0);
    EXPECT_EQ(out.Final().ModelView, GlOutcome::Matrix{});
    EXPECT_EQ(out.Final().Texture[1], 0u);  // deleting a bound name unbinds it
    EXPECT_EQ(out.Final().TexParam(3, gl::TEXTURE_MAG_FILTER), -1);
    const GlOutcome before = GlOutcome::Replay({"BindTexture(0x0DE1,3)", "TexParameteri(0x0DE1,0x2800,0x2601)"});
    EXPECT_EQ(before.Final().TexParam(3, gl::TEXTURE_MAG_FILTER), int32_t(gl::LINEAR));
}

}  // namespace

}  // namespace vx
