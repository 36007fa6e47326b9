// Drawing from atlas pages, recorded through the GL seam and replayed through
// GlOutcome: the atlas gives the same triangles, sampling the same lightmap
// texels, as the per-triangle drawing, with one bind and one glBegin/glEnd per
// page and mesh; the meshes it does not take keep the per-triangle drawing.
//
// Call order matters only where it changes the picture, and there the corners
// show it: a page bound after glBegin (refused by OpenGL) or after its batch,
// or a coordinate sent after its vertex, gives corners that address other
// texels; a missing restore of the current coordinates after a batched mesh
// shows in the next untextured mesh's corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "lighting/Lightmap.h"
#include "lighting/Lights.h"
#include "render/GlApi.h"
#include "render/LevelRenderer.h"
#include "render/LightmapAtlas.h"
#include "scene/Level.h"
#include "support/GlOutcome.h"
#include "tests/support/GlRecorder.h"

namespace vx {

namespace {

using V2 = GlOutcome::Vec2;
using V3 = GlOutcome::Vec3;

// A mesh of Count triangles side by side: triangle i has the corners
// (64i,0,0) (64i+64,0,0) (64i,64,0) and the surface coordinates (i,0)
// (i+1,0) (i,1), so every triangle and every corner can be told apart. The
// vertex normals are set apart from the face normals (0,0,1), so a corner
// shows which of the two it was sent.
Mesh Triangles(int count, uint32_t mode, bool textured) {
    Mesh m;
    m.PrimitiveMode = mode;
    m.VertexCount = 3 * count;
    m.TexCoordCount = 3 * count;
    m.Textured = textured;
    m.TriangleCount = count;
    for (int i = 0; i < count; ++i) {
        const float x = 64.0f * float(i), u = float(i);
        m.Vertices.insert(m.Vertices.end(), {{x, 0, 0}, {x + 64, 0, 0}, {x, 64, 0}});
        m.TexCoords.insert(m.TexCoords.end(), {{u, 0}, {u + 1, 0}, {u, 1}});
        TriangleIndices f;
        f[0] = 3 * i; f[1] = 3 * i + 1; f[2] = 3 * i + 2;
        m.Faces.push_back(f);
        m.FaceTexCoords.push_back(f);
        m.FaceColors.push_back(f);
        m.KeepFlags.push_back(1);
    }
    m.ComputeFaceNormals();
    m.ComputeVertexNormals();
    m.VertexNormals.assign(std::size_t(3 * count), {0.5f, 0.25f, 0.5f});
    return m;
}

// A W x H lightmap whose texels all hold fill.
vx::LightmapImage Map(uint16_t w, uint16_t h, TexCoord a, TexCoord b, TexCoord c, uint8_t fill) {
    vx::LightmapImage im;
    im.Width = w;
    im.Height = h;
    im.Texels.assign(std::size_t(w) * h * 3, fill);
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

// The state drawing starts from: values no drawing sends, so that whatever
// the drawing leaves alone shows through, and unit 1 active, so that the
// surface texture lands on unit 0 only if the drawing selects it.
const GlOutcome::State kBefore = GlOutcome::State::Sentinel(1);

// Where a lightmap lies in the atlas, in texels of its page.
struct Slot {
    std::size_t Page;
    uint32_t X, Y, W, H;
    std::size_t Mesh, Triangle;
    uint8_t Fill;  // the map's texel value
};

// What one corner of a drawn triangle shows, independent of how the lightmap
// is stored: position, normal, the surface texture (by its index in the
// level) and coordinate, and the lightmap (by mesh and triangle) with the
// point addressed in that map's own texels. From a page that point is
// (u * pageWidth - slot X, v * pageHeight - slot Y), from the map's own
// texture (u * width, v * height). A texture that is neither keeps its name
// and the coordinate as sent.
struct Sample {
    V3 Position, Normal;
    std::string Surface;
    V2 SurfaceAt;
    std::string Lightmap;
    double S = 0, T = 0;

    auto Key() const { return std::tie(Position, Normal, Surface, SurfaceAt, Lightmap, S, T); }
    friend bool operator==(const Sample& a, const Sample& b) { return a.Key() == b.Key(); }
    friend bool operator<(const Sample& a, const Sample& b) { return a.Key() < b.Key(); }
    friend std::ostream& operator<<(std::ostream& os, const Sample& s) {
        return os << "{at " << s.Position << " normal " << s.Normal << " " << s.Surface << " "
                  << s.SurfaceAt << " " << s.Lightmap << " texel (" << s.S << "," << s.T << ")}";
    }
};
using DrawnTriangle = std::array<Sample, 3>;

std::string LightmapName(std::size_t mesh, std::size_t triangle) {
    return "lightmap " + std::to_string(mesh) + "/" + std::to_string(triangle);
}

// A level of four meshes, baked as startup does it (every triangle's map
// handed to the renderer in order, then the atlas finished):
//   0: separate textured triangles, maps 16x16, 16x16, 32x32  (atlas)
//   1: separate triangles without texture coordinates        (per triangle)
//   2: a textured strip with per-vertex normals                (per triangle)
//   3: one separate textured triangle, map 8x2                (atlas)
// In 32 x 32 pages the 32x32 map fills page 0 alone; page 1 holds the 16x16
// maps at (0,0) and (0,16) and the 8x2 map at (16,0) (kSlots). Mesh 0 draws
// page 0 (its last triangle) first, so its last triangle drawn is not its last
// triangle: the state the batches leave differs from the per-triangle one
// unless the renderer puts it right.
//
// plain is the same level with every map a texture of its own (no atlas): the
// per-triangle drawing the atlas must match.
class AtlasDrawing : public ::testing::Test {
protected:
    static constexpr Slot kSlots[4] = {
        {0, 0, 0, 32, 32, 0, 2, 13},
        {1, 0, 0, 16, 16, 0, 0, 11},
        {1, 0, 16, 16, 16, 0, 1, 12},
        {1, 16, 0, 8, 2, 3, 0, 41},
    };

    void SetUp() override {
        scene.Meshes.push_back(Triangles(3, gl::TRIANGLES, true));
        scene.Meshes.push_back(Triangles(1, gl::TRIANGLES, false));
        scene.Meshes.push_back(Triangles(1, GlOutcome::kTriangleStrip, true));
        scene.Meshes.back().PerVertexNormals = true;
        scene.Meshes.push_back(Triangles(1, gl::TRIANGLES, true));
        scene.MeshCount = 4;
        scene.TextureCount = 1;
        scene.TextureImages = {SurfaceImage()};
        scene.MeshTextureIndexes = {0, 0, 0, 0};
        const TexCoord q{0.25f, 0.25f}, r{0.5f, 0.25f}, s{0.25f, 0.5f};
        maps = {
            {Map(16, 16, q, r, s, 11), Map(16, 16, q, r, s, 12), Map(32, 32, q, r, s, 13)},
            {Map(16, 16, q, r, s, 21)},
            {Map(16, 16, q, r, s, 31)},
            {Map(8, 2, {0.375f, 0.5f}, {0.5f, 0.5f}, {0.375f, 1.0f}, 41)},
        };
        GlRecorder::Reset();
        gl = GlRecorder::Api();
        plain.UploadSurfaceTextures(gl, scene, gl::LINEAR, gl::LINEAR_MIPMAP_LINEAR);
        plain.BeginLightmaps(scene, /*UseAtlas*/ false);
        for (std::size_t m = 0; m < maps.size(); ++m)
            for (std::size_t i = 0; i < maps[m].size(); ++i)
                plain.AddLightmap(gl, m, i, maps[m][i], gl::LINEAR, gl::LINEAR_MIPMAP_LINEAR);
        plain.FinishLightmaps(gl, scene, gl::LINEAR, gl::LINEAR_MIPMAP_LINEAR);

        GlRecorder::Reset();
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
        uploadsBeforeFinish = GlRecorder::Uploads().size();
        renderer.FinishLightmaps(gl, scene, gl::LINEAR, gl::LINEAR_MIPMAP_LINEAR);
    }

    uint32_t Surface() const { return renderer.SurfaceTextures().at(0).TexName; }
    uint32_t Page(std::size_t p) const { return renderer.PageTextures().at(p).TexName; }
    uint32_t Own(std::size_t mesh) const { return renderer.LightmapTexture(mesh, 0).TexName; }

    GlOutcome Draw(const LevelRenderer& r, bool lightmaps, bool textures) {
        GlRecorder::Reset();
        r.Draw(gl, scene, lightmaps, textures);
        return GlOutcome::FromRecorder(kBefore);
    }

    // The triangles r drew, as samples (see Sample), sorted: drawing order
    // within a mesh makes no difference to the picture, and the atlas draws a
    // mesh's triangles page by page.
    std::vector<DrawnTriangle> Samples(const LevelRenderer& r, const GlOutcome& out) const {
        std::vector<DrawnTriangle> all;
        for (const GlOutcome::Triangle& tri : out.Triangles()) {
            DrawnTriangle d;
            // The page slot holding all three corners (a bind cannot change
            // inside glBegin/glEnd, so the corners share their textures).
            const Slot* slot = nullptr;
            std::size_t page = 0;
            const uint32_t lightmap = tri[0].Texture[1];
            bool onPage = false;
            for (std::size_t p = 0; p < r.PageTextures().size(); ++p)
                if (lightmap != 0 && r.PageTextures()[p].TexName == lightmap) {
                    onPage = true;
                    page = p;
                }
            if (onPage) {
                const double pw = r.PageTextures()[page].Width, ph = r.PageTextures()[page].Height;
                for (const Slot& s : kSlots) {
                    bool inside = s.Page == page;
                    for (const GlOutcome::Vertex& v : tri) {
                        const double x = v.Tex[1].S * pw, y = v.Tex[1].T * ph;
                        inside = inside && x >= s.X && x <= s.X + s.W && y >= s.Y && y <= s.Y + s.H;
                    }
                    if (inside && !slot) slot = &s;
                }
            }
            for (int k = 0; k < 3; ++k) {
                const GlOutcome::Vertex& v = tri[std::size_t(k)];
                Sample& s = d[std::size_t(k)];
                s.Position = v.Position;
                s.Normal = v.Normal;
                s.Surface = "texture " + std::to_string(v.Texture[0]);
                for (std::size_t i = 0; i < r.SurfaceTextures().size(); ++i)
                    if (v.Texture[0] != 0 && r.SurfaceTextures()[i].TexName == v.Texture[0])
                        s.Surface = "surface " + std::to_string(i);
                s.SurfaceAt = v.Tex[0];
                s.Lightmap = "texture " + std::to_string(v.Texture[1]);
                s.S = v.Tex[1].S;
                s.T = v.Tex[1].T;
                if (onPage) {
                    const double pw = r.PageTextures()[page].Width, ph = r.PageTextures()[page].Height;
                    if (slot) {
                        s.Lightmap = LightmapName(slot->Mesh, slot->Triangle);
                        s.S = v.Tex[1].S * pw - slot->X;
                        s.T = v.Tex[1].T * ph - slot->Y;
                    } else {
                        s.Lightmap = "page " + std::to_string(page) + " outside every map";
                    }
                    continue;
                }
                for (std::size_t m = 0; m < scene.Meshes.size(); ++m)
                    for (std::size_t t = 0; t < std::size_t(scene.Meshes[m].TriangleCount); ++t) {
                        const GlTexture& own = r.LightmapTexture(m, t);
                        if (v.Texture[1] == 0 || own.TexName != v.Texture[1]) continue;
                        s.Lightmap = LightmapName(m, t);
                        s.S = double(v.Tex[1].S) * own.Width;
                        s.T = double(v.Tex[1].T) * own.Height;
                    }
            }
            all.push_back(d);
        }
        std::sort(all.begin(), all.end());
        return all;
    }

    // The triangles the per-triangle drawing gives, worked out from the level
    // and the maps alone: the mesh's corners in order, each with its vertex
    // normal (per-vertex normals) or face normal, the surface coordinate
    // (textured mesh, textures on) and lightmap coordinate (textured mesh,
    // lightmaps on) it sends, or else the ones current before it; the
    // surface texture when textures are on and each triangle's own map when
    // lightmaps are on, otherwise what was bound before. Current holds the
    // coordinates current at the end.
    std::vector<DrawnTriangle> Expected(bool lightmaps, bool textures,
                                        std::array<V2, 2>* current = nullptr) const {
        std::vector<DrawnTriangle> all;
        V2 cur0 = kBefore.Tex[0], cur1 = kBefore.Tex[1];
        for (std::size_t m = 0; m < scene.Meshes.size(); ++m) {
            const Mesh& mesh = scene.Meshes[m];
            for (std::size_t t = 0; t < std::size_t(mesh.TriangleCount); ++t) {
                const vx::LightmapImage& map = maps[m][t];
                DrawnTriangle d;
                for (int k = 0; k < 3; ++k) {
                    const std::size_t v = std::size_t(mesh.Faces[t][k]);
                    if (mesh.Textured && textures) {
                        const TexCoord& c = mesh.TexCoords[std::size_t(mesh.FaceTexCoords[t][k])];
                        cur0 = {c.U, c.V};
                    }
                    if (mesh.Textured && lightmaps) cur1 = {map.Coords[k].U, map.Coords[k].V};
                    Sample& s = d[std::size_t(k)];
                    const Vec3f& p = mesh.Vertices[v];
                    const Vec3f& n = mesh.PerVertexNormals ? mesh.VertexNormals[v] : mesh.FaceNormals[t];
                    s.Position = {p.X, p.Y, p.Z};
                    s.Normal = {n.X, n.Y, n.Z};
                    s.Surface = textures ? "surface 0" : "texture " + std::to_string(kBefore.Texture[0]);
                    s.SurfaceAt = cur0;
                    s.Lightmap = lightmaps ? LightmapName(m, t) : "texture " + std::to_string(kBefore.Texture[1]);
                    s.S = lightmaps ? double(cur1.S) * map.Width : cur1.S;
                    s.T = lightmaps ? double(cur1.T) * map.Height : cur1.T;
                }
                all.push_back(d);
            }
        }
        if (current) *current = {cur0, cur1};
        std::sort(all.begin(), all.end());
        return all;
    }

    Level scene;
    std::vector<std::vector<vx::LightmapImage>> maps;  // per mesh, per triangle
    LevelRenderer renderer{32};
    LevelRenderer plain{32};
    GlApi gl;
    std::map<std::pair<std::size_t, std::size_t>, uint32_t> ownTextures;  // (mesh, triangle) -> name
    std::size_t uploadsBeforeFinish = 0;
};

constexpr Slot AtlasDrawing::kSlots[4];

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
    fresh.AddLightmap(gl, 0, 0, Map(8, 8, {}, {}, {}, 1), gl::LINEAR, gl::LINEAR);
    EXPECT_EQ(GlRecorder::Uploads().size(), before + 1);
    EXPECT_NE(fresh.LightmapTexture(0, 0).TexName, 0u);
    fresh.FinishLightmaps(gl, scene, gl::LINEAR, gl::LINEAR);
    EXPECT_EQ(fresh.PageCount(), 0u);
    before = GlRecorder::Uploads().size();
    renderer.AddLightmap(gl, 0, 0, Map(8, 8, {}, {}, {}, 1), gl::LINEAR, gl::LINEAR);
    EXPECT_EQ(GlRecorder::Uploads().size(), before + 1);
    EXPECT_NE(renderer.LightmapTexture(0, 0).TexName, 0u);
    EXPECT_EQ(renderer.PageCount(), 2u);
    EXPECT_EQ(renderer.MeshBatches()[0].size(), 2u);
}

// Each page goes up once, bound to its own texture, with the filters asked
// for and every map in its slot (kSlots, which the drawing tests rely on).
TEST_F(AtlasDrawing, UploadsOnePageTextureEachWithItsMaps) {
    ASSERT_EQ(renderer.PageCount(), 2u);
    ASSERT_EQ(GlRecorder::Uploads().size(), uploadsBeforeFinish + 2);
    EXPECT_NE(Page(0), 0u);
    EXPECT_NE(Page(0), Page(1));
    const GlOutcome::State state = GlOutcome::FromRecorder().Final();
    for (std::size_t p = 0; p < 2; ++p) {
        SCOPED_TRACE(::testing::Message() << "page " << p);
        const GlRecorder::Upload& page = GlRecorder::Uploads()[uploadsBeforeFinish + p];
        EXPECT_EQ(page.BoundTexture, Page(p));
        EXPECT_EQ(page.Target, gl::TEXTURE_2D);
        EXPECT_EQ(page.Width, 32);
        EXPECT_EQ(page.Height, 32);
        EXPECT_EQ(page.Components, 3);
        EXPECT_EQ(page.Format, gl::RGB);
        EXPECT_EQ(page.Type, gl::UNSIGNED_BYTE);
        EXPECT_EQ(renderer.PageTextures()[p].Width, 32);
        EXPECT_EQ(renderer.PageTextures()[p].Height, 32);
        EXPECT_EQ(state.TexParam(Page(p), gl::TEXTURE_MAG_FILTER), int32_t(gl::LINEAR));
        EXPECT_EQ(state.TexParam(Page(p), gl::TEXTURE_MIN_FILTER), int32_t(gl::LINEAR_MIPMAP_LINEAR));
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 32; ++x) {
                uint8_t expected = vx::LightmapAtlasBuilder::kFillValue;
                for (const Slot& s : kSlots)
                    if (s.Page == p && x >= s.X && x < s.X + s.W && y >= s.Y && y < s.Y + s.H)
                        expected = s.Fill;
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(page.At(int(x), int(y), c), expected) << x << "," << y << "," << c;
            }
    }
}

// The point of the atlas: for every switch, the same triangles as the
// per-triangle drawing, each corner with the same position, normal, surface
// texture and coordinate, and the same lightmap texel addressed (page plus
// remapped coordinate against own texture plus own coordinate). Mesh 1 is
// untextured and follows the batched mesh 0: it samples its own map at the
// coordinates left current, so its corners match only if the batches leave
// the current coordinates where the per-triangle drawing leaves them. The
// same holds for the state after the last (batched) mesh. Both drawings are
// also held to what the level says (Expected), so that a fault the two
// share does not pass unseen.
TEST_F(AtlasDrawing, SameTrianglesAndTexelsAsPerTriangleDrawing) {
    for (bool lightmaps : {false, true})
    for (bool textures : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "lightmaps " << lightmaps << " textures " << textures);
        const GlOutcome atlas = Draw(renderer, lightmaps, textures);
        const GlOutcome reference = Draw(plain, lightmaps, textures);
        EXPECT_TRUE(atlas.Problems().empty()) << atlas.ProblemText();
        EXPECT_TRUE(reference.Problems().empty()) << reference.ProblemText();
        const std::vector<DrawnTriangle> drawn = Samples(renderer, atlas);
        const std::vector<DrawnTriangle> expected = Samples(plain, reference);
        ASSERT_EQ(expected.size(), 6u);
        EXPECT_EQ(drawn, expected);
        EXPECT_EQ(atlas.Final().Tex, reference.Final().Tex);

        std::array<V2, 2> current;
        EXPECT_EQ(expected, Expected(lightmaps, textures, &current));
        EXPECT_EQ(reference.Final().Tex, current);
    }
}

// The cost side: one bind per page and mesh on unit 1 and one glBegin/glEnd
// per page and mesh (without lightmaps, one per atlas mesh and no bind); the
// surface texture bound once on unit 0, and without textures not at all and
// no unit-0 coordinate sent (the one current before stays at every corner).
TEST_F(AtlasDrawing, OneBindAndOneBeginPerPageAndMesh) {
    struct Case {
        bool lightmaps, textures;
        std::size_t primitives;  // of them one strip (mesh 2), the others separate triangles
    } cases[] = {
        {true, true, 5},
        {true, false, 5},
        {false, true, 4},
        {false, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "lightmaps " << c.lightmaps << " textures " << c.textures);
        const GlOutcome out = Draw(renderer, c.lightmaps, c.textures);
        // Mesh 0: pages 0 and 1; meshes 1 and 2: their own maps; mesh 3: page 1.
        std::vector<uint32_t> binds = out.BindsOn(1), expected;
        if (c.lightmaps) expected = {Page(0), Page(1), Own(1), Own(2), Page(1)};
        std::sort(binds.begin(), binds.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(binds, expected);
        EXPECT_EQ(out.Primitives().size(), c.primitives);
        std::map<gl::Enum, std::size_t> modes;
        for (const GlOutcome::Primitive& p : out.Primitives()) ++modes[p.Mode];
        EXPECT_EQ(modes, (std::map<gl::Enum, std::size_t>{{gl::TRIANGLES, c.primitives - 1},
                                                            {GlOutcome::kTriangleStrip, 1}}));
        EXPECT_EQ(out.BindsOn(0), c.textures ? std::vector<uint32_t>{Surface()} : std::vector<uint32_t>{});
        for (const GlOutcome::Primitive& p : out.Primitives())
            for (const GlOutcome::Vertex& v : p.Vertices) {
                EXPECT_EQ(v.Texture[0], c.textures ? Surface() : kBefore.Texture[0]);
                if (!c.textures) {
                    EXPECT_EQ(v.Tex[0], kBefore.Tex[0]);
                }
            }
    }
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
        Map(8, 8, {0.25f, 0.25f}, {0.5f, 0.25f}, {0.25f, 0.5f}, 16),
        Map(4, 4, {0.125f, 0.375f}, {0.75f, 0.375f}, {0.125f, 0.625f}, 8)};
    // Same drawing: the same primitives, vertex for vertex with the same
    // state, and the same state left behind.
    auto expectSame = [](const GlOutcome& drawn, const GlOutcome& reference) {
        EXPECT_TRUE(drawn.Problems().empty()) << drawn.ProblemText();
        EXPECT_EQ(drawn.Primitives(), reference.Primitives());
        EXPECT_TRUE(drawn.Final() == reference.Final());
        EXPECT_EQ(drawn.BindsOn(0).size(), reference.BindsOn(0).size());
        EXPECT_EQ(drawn.BindsOn(1).size(), reference.BindsOn(1).size());
    };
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
        const GlOutcome reference = GlOutcome::FromRecorder(kBefore);
        ASSERT_EQ(reference.Triangles().size(), 2u);
        if (withMaps) {
            EXPECT_EQ(reference.BindsOn(0).size(), 1u);
            EXPECT_EQ(reference.BindsOn(1).size(), 2u);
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
            expectSame(GlOutcome::FromRecorder(kBefore), reference);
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
        expectSame(GlOutcome::FromRecorder(kBefore), reference);
    }
}

// Planned slots: the bake's images go straight into their pages. The pages
// uploaded and the level drawn are those of packing kept copies at the end.
TEST(AtlasPlanning, SamePagesAndDrawingAsPackingAfterTheBake) {
    Level scene;
    scene.Meshes.push_back(Triangles(5, gl::TRIANGLES, true));
    scene.Meshes.push_back(Triangles(2, GlOutcome::kTriangleStrip, true));  // not in the atlas
    scene.Meshes.push_back(Triangles(3, gl::TRIANGLES, true));
    scene.Meshes[0].Vertices[4] = {70, 300, 10};  // triangles of several sizes
    scene.Meshes[2].Vertices[8] = {128, 9, 40};
    scene.MeshCount = 3;
    scene.TextureImages = {SurfaceImage()};
    scene.TextureCount = 1;
    scene.MeshTextureIndexes = {0, 0, 0};
    LightList lights;
    lights.Count = 2;
    lights.Positions = {{30, 30, 40}, {150, 10, 20}};
    lights.Params = {{200, 1}, {120, 0.5f}};
    const float texelSize = 4;
    GlApi gl = GlRecorder::Api();
    int maxSize = 0;  // 0: every page through GLU, as RGB; else the grey upload
    auto build = [&](LevelRenderer& r, bool plan) {
        GlRecorder::Reset();
        GlRecorder::SetMaxTextureSize(maxSize);
        r.UploadSurfaceTextures(gl, scene, gl::LINEAR, gl::LINEAR);
        r.BeginLightmaps(scene, /*UseAtlas*/ true);
        if (plan) r.PlanAtlas(scene, texelSize);
        for (std::size_t m = 0; m < scene.Meshes.size(); ++m)
            for (int32_t t = 0; t < scene.Meshes[m].TriangleCount; ++t) {
                const Mesh& mesh = scene.Meshes[m];
                const TriangleIndices& f = mesh.Faces[std::size_t(t)];
                r.AddLightmap(gl, m, std::size_t(t),
                              BakeLightmapImageFast(lights, mesh.Vertices[f[0]], mesh.Vertices[f[1]],
                                                    mesh.Vertices[f[2]], mesh.FaceNormals[std::size_t(t)],
                                                    texelSize),
                              gl::LINEAR, gl::LINEAR);
            }
        r.FinishLightmaps(gl, scene, gl::LINEAR, gl::LINEAR);
        std::vector<std::vector<uint8_t>> uploads;
        for (const GlRecorder::Upload& u : GlRecorder::Uploads()) uploads.push_back(u.Bytes);
        GlRecorder::Reset();
        r.Draw(gl, scene, true, true);
        return std::make_pair(uploads, GlOutcome::FromRecorder(kBefore).Primitives());
    };
    for (const int size : {0, 16384}) {
        SCOPED_TRACE("GL_MAX_TEXTURE_SIZE " + std::to_string(size));
        maxSize = size;
        LevelRenderer packed(64), planned(64);
        const auto want = build(packed, false);
        const auto got = build(planned, true);
        EXPECT_GT(packed.PageCount(), 1u);
        EXPECT_EQ(planned.PageCount(), packed.PageCount());
        EXPECT_TRUE(got.first == want.first) << "the uploaded images differ";
        EXPECT_EQ(got.second, want.second);
    }

    // An image of another size than planned is a fault of the caller, not a
    // picture to draw wrong.
    LevelRenderer wrong(64);
    wrong.BeginLightmaps(scene, /*UseAtlas*/ true);
    wrong.PlanAtlas(scene, texelSize);
    EXPECT_THROW(wrong.AddLightmap(gl, 0, 0, Map(8, 8, {0, 0}, {1, 0}, {0, 1}, 5), gl::LINEAR, gl::LINEAR),
                 std::logic_error);
    const Mesh& mesh = scene.Meshes[0];
    vx::LightmapImage coloured = BakeLightmapImageFast(lights, mesh.Vertices[0], mesh.Vertices[1],
                                                       mesh.Vertices[2], mesh.FaceNormals[0], texelSize);
    coloured.Texels[4] ^= 1;  // one texel not grey
    EXPECT_THROW(wrong.AddLightmap(gl, 0, 0, coloured, gl::LINEAR, gl::LINEAR), std::logic_error);
}

}  // namespace

}  // namespace vx
