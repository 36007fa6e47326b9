// Lightmap baking: the image and coordinates of one triangle, its upload by
// the level renderer, and the per-mesh loop.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "render/GlApi.h"
#include "lighting/Lightmap.h"
#include "lighting/Lights.h"
#include "lighting/MeshLightmaps.h"
#include "reference/Reference.h"
#include "render/GlTexture.h"
#include "render/LevelRenderer.h"
#include "scene/Level.h"
#include "scene/Mesh.h"
#include "tests/support/MeshBuilder.h"
#include "tests/support/GlRecorder.h"

namespace vx {

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Light {
    Vec3f Position;
    float Intensity, Falloff;
};

// Positions and Params run in parallel: entry i of both describes light i, and Count has to match
// their length.
LightList MakeLights(const std::vector<Light>& list) {
    LightList l;
    l.Count = uint16_t(list.size());
    for (const Light& x : list) {
        l.Positions.push_back(x.Position);
        l.Params.push_back({x.Intensity, x.Falloff});
    }
    return l;
}

// Exact comparison in which NaN equals NaN.
bool Same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Returns the grey value of one texel and checks on the way that its three channels are equal.
// Rows follow each other without padding: in an image 16 wide, texel (11, 3) starts at byte (3 *
// 16 + 11) * 3 = 177. The caller has to make sure that x and y lie inside the image.
int Texel(const vx::LightmapImage& img, int x, int y) {
    const std::size_t at = (std::size_t(y) * img.Width + x) * 3;
    EXPECT_EQ(img.Texels[at], img.Texels[at + 1]);
    EXPECT_EQ(img.Texels[at], img.Texels[at + 2]);
    return img.Texels[at];
}

const Vec3f kUp{0, 0, 1};
// Stands for the normal of a triangle whose corners coincide. A side test with NaN cannot come out
// as in front, so the cases that use it expect 60 everywhere even with kFront in the list.
const Vec3f kNaNNormal{kNaN, kNaN, kNaN};
// The worked example: base P1 P2 of 8 texels, height 3, foot 4.
const Vec3f A{0, 0, 0}, B{64, 0, 0}, C{32, 24, 0};
// At 8 units a texel this light stands 10 above texel (4, 4), because corner A lies on texel (3,
// 3). The value there is 60 + 200 - 1 * 10 = 250. At (3, 3) the distance is about 15.1, which
// gives 244.9 and is cut to 244.
const Light kFront{{8, 8, 10}, 200, 1};
const Light kBehind{{8, 8, -10}, 200, 1};

struct CoordCheck {
    int Corner;  // 0..2: P1..P3
    // Texel position divided by the side of the image: the start of the base is at texel 3, so U
    // is 3 / 16 = 0.1875 in an image 16 wide.
    float U, V;
};
struct TexelCheck {
    int X, Y;  // column, row
    int Value;
};
struct BakeCase {
    const char* Name;
    Vec3f P1, P2, P3, Normal;
    float TexelSize;
    std::vector<Light> Lights;
    int Width, Height;
    // Just the corners and texels listed are checked; an empty list checks none.
    std::vector<CoordCheck> Coords;
    std::vector<TexelCheck> Texels;
    int All = -1;  // every texel has this value (-1: not checked)
};

// Each side is the triangle's measure in texels plus 6, rounded up to a power of two: base 8 gives
// 14 and so 16, base 10 gives exactly 16, base 10.5 gives 32. The longest edge is the base and the
// first of equal ones wins. The base starts at texel (3, 3), and the height is laid off along V
// from there.
TEST(LightmapTest, BakesSizesCoordinatesAndTexels) {
    // A light in front of the plane adds intensity - falloff * distance to the basic 60, and
    // nothing when that is negative; the sum stops at 255. Example from the wide image: texel (9,
    // 23) at 2 units a texel is the point (12, 40, 0), about 5.39 from the light, so 60 + 200 - 2
    // * 5.39 = 249.2, cut to 249. A negative texel size makes the lengths negative, so the shorter
    // edge P2 P3 (-5 against -8) counts as the longest.
    const std::vector<BakeCase> cases = {
        {"worked example, no lights", A, B, C, kUp, 8, {}, 16, 16,
         {{0, 0.1875f, 0.1875f}, {1, 0.6875f, 0.1875f}, {2, 0.4375f, 0.375f}}, {}, 60},
        {"worked example, light in front", A, B, C, kUp, 8, {kFront}, 16, 16, {},
         {{4, 4, 250}, {3, 3, 244}, {11, 3, 202}, {7, 6, 229}}},
        {"light behind the plane", A, B, C, kUp, 8, {kBehind}, 16, 16, {}, {}, 60},
        {"both lights: the one behind adds nothing", A, B, C, kUp, 8, {kBehind, kFront}, 16, 16,
         {}, {{4, 4, 250}, {3, 3, 244}}},
        {"intensity 400 saturates", A, B, C, kUp, 8, {{{8, 8, 10}, 400, 1}}, 16, 16, {},
         {{4, 4, 255}}},
        {"two lights add up to 255 at most", A, B, C, kUp, 8, {kFront, kFront}, 16, 16, {},
         {{4, 4, 255}, {5, 4, 255}}},
        {"light in the plane (side 0)", A, B, C, kUp, 8, {{{8, 8, 0}, 200, 1}}, 16, 16, {}, {}, 60},
        {"far light adds nothing, negative intensity takes nothing", A, B, C, kUp, 8,
         {{{8, 8, 1000}, 200, 1}, {{8, 8, 10}, -50, 0}}, 16, 16, {}, {}, 60},
        {"texel (x, y) is column x, row y", A, B, C, kUp, 8, {{{40, 8, 10}, 200, 1}}, 16, 16, {},
         {{8, 3, 247}, {3, 8, 207}}},
        // Corners C, A, B: the base runs from A (P2). With a normal along X the
        // plane point matters: P1 = C at x 32 and A at x 0 lie on either side
        // of a light at x 16.
        {"side test uses P1, not the base's start: behind", C, A, B, {1, 0, 0}, 8,
         {{{16, 8, 10}, 200, 1}}, 16, 16,
         {{0, 0.4375f, 0.375f}, {1, 0.1875f, 0.1875f}, {2, 0.6875f, 0.1875f}}, {}, 60},
        {"side test uses P1, not the base's start: in front", C, A, B, {-1, 0, 0}, 8,
         {{{16, 8, 10}, 200, 1}}, 16, 16, {}, {{4, 4, 247}}},
        {"wide image, row-major layout", {0, 0, 0}, {100, 0, 0}, {36, 48, 0}, kUp, 2,
         {{{10, 40, 5}, 200, 2}}, 64, 32,
         {{0, 3.0f / 64, 3.0f / 32}, {1, 53.0f / 64, 3.0f / 32}, {2, 21.0f / 64, 27.0f / 32}},
         {{9, 23, 249}, {23, 9, 177}}},
        {"tie: P1 P2 and P3 P1 both 50, P1 P2 is the base", {0, 0, 0}, {48, 14, 0}, {48, -14, 0},
         kUp, 8, {}, 16, 16, {{0, 0.1875f, 0.1875f}, {1, 0.578125f, 0.1875f}}, {}, 60},
        {"first two corners coincide: 8 high, 60 everywhere", {0, 0, 0}, {0, 0, 0}, {64, 0, 0},
         kNaNNormal, 8, {kFront}, 16, 8, {}, {}, 60},
        {"three corners coincide: 8 x 2 of 60", {5, 5, 5}, {5, 5, 5}, {5, 5, 5}, kNaNNormal, 8,
         {kFront}, 8, 2, {}, {}, 60},
        {"base 10 texels", {0, 0, 0}, {80, 0, 0}, {40, 8, 0}, kUp, 8, {}, 16, 8, {}, {}, 60},
        {"base 10.5 texels", {0, 0, 0}, {84, 0, 0}, {42, 8, 0}, kUp, 8, {}, 32, 8, {}, {}, 60},
        {"base 32762 texels: the largest side", {0, 0, 0}, {262096, 0, 0}, {131048, 8, 0}, kUp, 8,
         {}, 32768, 8, {{0, 3.0f / 32768, 0.375f}}, {}, 60},
        {"NaN corner: comparisons with NaN replace", {kNaN, 0, 0}, B, C, kUp, 8, {}, 2, 2,
         {{2, 1.5f, 1.5f}, {0, kNaN, 1.5f}}, {}, 60},
        {"negative texel size", A, B, C, kUp, -8, {kFront}, 2, 2, {{1, 1.5f, 1.5f}, {2, -1, 1.5f}},
         {}, -1},
    };
    for (const BakeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const LightList lights = MakeLights(c.Lights);
        const vx::LightmapImage img =
            vx::BakeLightmapImage(lights, c.P1, c.P2, c.P3, c.Normal, c.TexelSize);
        ASSERT_EQ(img.Width, c.Width);
        ASSERT_EQ(img.Height, c.Height);
        // Has to stop the case on a mismatch, because Texel() below indexes by the expected size.
        ASSERT_EQ(img.Texels.size(), std::size_t(c.Width) * c.Height * 3);
        for (const CoordCheck& k : c.Coords) {
            // EXPECT_EQ would fail for the coordinate that is meant to be NaN, since NaN is
            // unequal to itself.
            EXPECT_TRUE(Same(img.Coords[k.Corner].U, k.U))
                << "corner " << k.Corner << " U " << img.Coords[k.Corner].U;
            EXPECT_TRUE(Same(img.Coords[k.Corner].V, k.V))
                << "corner " << k.Corner << " V " << img.Coords[k.Corner].V;
        }
        for (const TexelCheck& t : c.Texels)
            EXPECT_EQ(Texel(img, t.X, t.Y), t.Value) << "texel " << t.X << "," << t.Y;
        if (c.All >= 0) {
            // Wrong bytes are counted and reported once; the largest image here has 32768 * 8 * 3
            // = 786432 of them, too many for a message each.
            int wrong = 0;
            for (uint8_t b : img.Texels) wrong += b != c.All;
            EXPECT_EQ(wrong, 0);
        }
    }
}

// A side would need more than 32768 texels: the bake stops with the measures
// of the triangle instead of allocating or looping without end.
TEST(LightmapTest, OversizedTrianglesAreRefusedWithTheirMeasures) {
    struct Case {
        const char* name;
        Vec3f p2, p3;
        float texelSize;
        std::string text;
    };
    // 262100 / 8 = 32762.5, and with the 6 texels of margin that is 32768.5, just over the limit;
    // 32762 is the last base that fits. With texel size 0 the base becomes 64 / 0 = inf, which has
    // to be refused before a side is doubled up towards it.
    const std::vector<Case> cases = {
        {"base 32762.5 texels", {262100, 0, 0}, {131050, 80000, 0}, 8,
         "Lightmap too large: a triangle with a base of 32762.5 texels and a height of 10000 texels "
         "at a texel size of 8 world units needs a side of more than 32768 texels"},
        {"texel size 0", B, C, 0,
         "Lightmap too large: a triangle with a base of inf texels and a height of nan texels "
         "at a texel size of 0 world units needs a side of more than 32768 texels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            vx::BakeLightmapImage(MakeLights({kFront}), A, c.p2, c.p3, kUp, c.texelSize);
            ADD_FAILURE() << "no error";
        } catch (const vx::VxError& e) {
            EXPECT_EQ(e.what(), c.text);
        }
    }
}

class BakeUploadTest : public ::testing::Test {
protected:
    void SetUp() override { GlRecorder::Reset(); }
    GlApi gl = GlRecorder::Api();
};

// Both faces use the same three vertices in the same turning direction, so one normal serves both.
// The counts are set by hand and have to match the vectors.
Mesh TwoTriangleMesh() {
    Mesh m;
    m.VertexCount = 3;
    m.Vertices = {A, B, C};
    m.TriangleCount = 2;
    TriangleIndices f0, f1;
    f0.I[0] = 0; f0.I[1] = 1; f0.I[2] = 2;
    f1.I[0] = 2; f1.I[1] = 0; f1.I[2] = 1;  // the same triangle from its third corner
    m.Faces = {f0, f1};
    m.FaceNormals = {kUp, kUp};
    return m;
}

// The renderer keeps a baked lightmap's size and coordinates and uploads it
// with the filters given.
TEST_F(BakeUploadTest, AddLightmapUploadsTheImageWithItsFilters) {
    const Level level = test::LevelOf({TwoTriangleMesh()});
    LevelRenderer renderer;
    // Without the atlas AddLightmap uploads at once, one texture for each triangle; the calls
    // expected below are there without FinishLightmaps.
    renderer.BeginLightmaps(level, /*UseAtlas*/ false);
    const LightList lights = MakeLights({kFront});
    const vx::LightmapImage img = vx::BakeLightmapImage(lights, A, B, C, kUp, 8);
    renderer.AddLightmap(gl, 0, 0, img, gl::LINEAR, gl::NEAREST);
    // The two filters differ on purpose: LINEAR has to arrive at 0x2800 and NEAREST at 0x2801.
    EXPECT_EQ(GlRecorder::Calls(), (std::vector<std::string>{
                                       "GenTextures(1)", "BindTexture(0x0DE1,1)",
                                       "TexParameteri(0x0DE1,0x2800,0x2601)",
                                       "TexParameteri(0x0DE1,0x2801,0x2600)",
                                       "PixelStorei(0x0CF5,1)",
                                       "Build2DMipmaps(0x0DE1,3,16,16,0x1907,0x1401)",
                                       "PixelStorei(0x0CF5,4)"}));
    const GlTexture& tex = renderer.LightmapTexture(0, 0);
    EXPECT_EQ(tex.TexName, 1u);
    EXPECT_EQ(tex.Width, 16);
    EXPECT_EQ(tex.Height, 16);
    const TriangleTexCoords& c = renderer.LightmapCoords(0, 0);
    EXPECT_EQ(c[0].U, 0.1875f);
    EXPECT_EQ(c[1].U, 0.6875f);
    EXPECT_EQ(c[2].V, 0.375f);
    EXPECT_EQ(GlRecorder::Uploads().at(0).Bytes, img.Texels);
    // Texel (11, 3) lies off the diagonal, so an upload with columns and rows exchanged would not
    // give 202. The distance there is about 57.4: 260 - 57.4 = 202.6, cut to 202.
    EXPECT_EQ(GlRecorder::Uploads()[0].At(11, 3, 0), 202);
}

// Rows of 6 bytes go up with alignment 1; with the default 4 OpenGL would read
// 14 bytes of a 12-byte image.
TEST_F(BakeUploadTest, WidthTwoLightmapUploadsWithAlignmentOne) {
    const Level level = test::LevelOf({TwoTriangleMesh()});
    LevelRenderer renderer;
    renderer.BeginLightmaps(level, /*UseAtlas*/ false);
    // The negative texel size is just a way to get the smallest image, 2 x 2.
    const vx::LightmapImage img = vx::BakeLightmapImage(MakeLights({}), A, B, C, kUp, -8);
    renderer.AddLightmap(gl, 0, 0, img, gl::LINEAR, gl::LINEAR);
    EXPECT_EQ(GlRecorder::CallsStartingWith("PixelStorei"),
              (std::vector<std::string>{"PixelStorei(0x0CF5,1)", "PixelStorei(0x0CF5,4)"}));
    const GlRecorder::Upload& up = GlRecorder::Uploads().at(0);
    EXPECT_EQ(up.Width, 2);
    EXPECT_EQ(up.Height, 2);
    EXPECT_EQ(up.Alignment, 1);
    // 2 * 2 texels of 3 bytes; with no lights each byte is the basic 60.
    EXPECT_EQ(up.Bytes, std::vector<uint8_t>(12, 60));
    EXPECT_EQ(GlRecorder::UnpackAlignment(), 4);
}

TEST_F(BakeUploadTest, BakeMeshLightmapsBakesEveryTriangleInCornerOrder) {
    const Level level = test::LevelOf({TwoTriangleMesh()});
    const Mesh& mesh = level.Meshes[0];
    LevelRenderer renderer;
    renderer.BeginLightmaps(level, /*UseAtlas*/ false);
    const LightList lights = MakeLights({kFront});
    struct Seen {
        int32_t triangle;
        uint16_t width, height;
        int texel;
    };
    std::vector<Seen> seen;
    // The callback gets the triangle's index within the mesh, which is also the index AddLightmap
    // stores the image under. Noting each call in seen lets the test check the number and the
    // order of the calls afterwards.
    vx::BakeMeshLightmaps(mesh, lights, 8, [&](int32_t i, const vx::LightmapImage& img) {
        seen.push_back({i, img.Width, img.Height, Texel(img, 4, 4)});
        renderer.AddLightmap(gl, 0, std::size_t(i), img, gl::LINEAR, gl::NEAREST);
    });
    // Has to be an ASSERT: the loop below reads two entries.
    ASSERT_EQ(seen.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(seen[i].triangle, i);
        EXPECT_EQ(seen[i].width, 16);
        EXPECT_EQ(seen[i].height, 16);
        // Both triangles get 250 at (4, 4): the base is the edge A..B whichever corner comes
        // first, so the texels cover the same points and only the order of the coordinates
        // differs.
        EXPECT_EQ(seen[i].texel, 250);
        // Each triangle's lightmap went into a texture of its own.
        const GlTexture& tex = renderer.LightmapTexture(0, std::size_t(i));
        // Names are handed out in upload order, so triangle i holds name i + 1.
        EXPECT_EQ(tex.TexName, uint32_t(i + 1));
        EXPECT_EQ(tex.Width, 16);
        EXPECT_EQ(tex.Height, 16);
    }
    // Coordinates are stored by the face's own corner number, not by their place along the base,
    // so that drawing can pair them with I[0], I[1] and I[2].
    const TriangleTexCoords& k0 = renderer.LightmapCoords(0, 0);
    EXPECT_EQ(k0[0].U, 0.1875f);
    EXPECT_EQ(k0[1].U, 0.6875f);
    EXPECT_EQ(k0[2].U, 0.4375f);
    EXPECT_EQ(k0[2].V, 0.375f);
    // Corners C, A, B: the base is still A..B, so C (the first corner) sits
    // at the apex.
    const TriangleTexCoords& k1 = renderer.LightmapCoords(0, 1);
    EXPECT_EQ(k1[0].U, 0.4375f);
    EXPECT_EQ(k1[0].V, 0.375f);
    EXPECT_EQ(k1[1].U, 0.1875f);
    EXPECT_EQ(k1[2].U, 0.6875f);
}

// An empty mesh: nothing baked, nothing uploaded; the renderer, begun again
// for the emptied level after a bake of its triangles, draws nothing of them.
TEST_F(BakeUploadTest, BakeMeshLightmapsOfAnEmptyMeshBakesNothing) {
    // Not const, unlike in the tests above: the mesh is emptied halfway through.
    Level level = test::LevelOf({TwoTriangleMesh()});
    LevelRenderer renderer;
    renderer.BeginLightmaps(level, /*UseAtlas*/ false);
    for (std::size_t i = 0; i < 2; ++i)
        renderer.AddLightmap(gl, 0, i, vx::BakeLightmapImage(MakeLights({}), A, B, C, kUp, 8),
                             gl::LINEAR, gl::LINEAR);
    level.Meshes[0] = Mesh{};
    // Drops the calls of the first two uploads, so that the checks below see only what the second
    // round does.
    GlRecorder::Reset();
    // The renderer still holds two lightmaps from the first round; beginning again after the mesh
    // has changed brings it back in line with the level before it finishes and draws.
    renderer.BeginLightmaps(level, /*UseAtlas*/ false);
    int calls = 0;
    vx::BakeMeshLightmaps(level.Meshes[0], MakeLights({kFront}), 8,
                          [&](int32_t, const vx::LightmapImage&) { ++calls; });
    renderer.FinishLightmaps(gl, level, gl::LINEAR, gl::LINEAR);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(GlRecorder::Calls().empty());
    // Lightmaps are asked for, so the silence comes from there being no triangles and not from the
    // pass being switched off.
    renderer.Draw(gl, level, /*Lightmaps*/ true, /*Textures*/ false);
    EXPECT_TRUE(GlRecorder::Calls().empty());
}

}  // namespace

}  // namespace vx
