// The text overlay. Drawing is recorded through the GL seam and replayed
// through GlOutcome: the tests read the glyph quads that reach the screen
// (their rectangles in window pixels and the glyph cell each samples), and
// read the text back from them. The order of the calls shows where it
// matters: a texture coordinate sent after its vertex samples the wrong
// corner of the cell, corners sent clockwise face away, and the depth test
// switched off only after some text was drawn leaves that text depth-tested.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "config/VideoSettings.h"
#include "lighting/Lightmap.h"
#include "render/GlApi.h"
#include "render/Overlay.h"
#include "render/Renderer.h"
#include "scene/Level.h"
#include "scene/Mesh.h"
#include "support/GlOutcome.h"
#include "tests/support/GlRecorder.h"

namespace vx {

namespace {

constexpr float kCell = 0.0625f;  // a glyph cell's side in texture coordinates

bool Near(double a, double b) { return std::fabs(a - b) < 1e-6; }

// One drawn character: its window rectangle and the glyph cell its texture
// coordinates cover.
struct Glyph {
    double Left = 0, Bottom = 0, Right = 0, Top = 0;
    float U = 0, V = 0;   // the cell's top-left corner (as GlyphCell gives it)
    bool Upright = false; // the cell's top at the top of the rectangle, left at left
    bool FrontFacing = false;
    bool Flat = false;    // every corner in z = 0
};

Glyph Read(const GlOutcome::Quad& q) {
    Glyph g;
    g.Left = g.Right = q[0].Window[0];
    g.Bottom = g.Top = q[0].Window[1];
    g.U = q[0].Tex[0].S;
    g.V = q[0].Tex[0].T;
    for (const GlOutcome::Vertex& v : q) {
        g.Left = std::min(g.Left, v.Window[0]);
        g.Right = std::max(g.Right, v.Window[0]);
        g.Bottom = std::min(g.Bottom, v.Window[1]);
        g.Top = std::max(g.Top, v.Window[1]);
        g.U = std::min(g.U, v.Tex[0].S);
        g.V = std::min(g.V, v.Tex[0].T);
    }
    // Each corner of the rectangle samples the matching corner of the cell:
    // rows of the font run from the top of the texture (v grows downwards).
    g.Upright = true;
    g.Flat = true;
    for (const GlOutcome::Vertex& v : q) {
        const bool left = Near(v.Window[0], g.Left), right = Near(v.Window[0], g.Right);
        const bool bottom = Near(v.Window[1], g.Bottom), top = Near(v.Window[1], g.Top);
        const GlOutcome::Vec2 want{right ? g.U + kCell : g.U, bottom ? g.V + kCell : g.V};
        g.Upright = g.Upright && (left != right) && (bottom != top) &&
                    v.Tex[0] == GlOutcome::Vec2{GlOutcome::AsRecorded(want.S), GlOutcome::AsRecorded(want.T)};
        g.Flat = g.Flat && v.Position.Z == 0;
    }
    g.FrontFacing = GlOutcome::WindowWinding(q) > 0;
    return g;
}

// The character code whose GlyphCell is (u, v); 0 when none is.
int CodeOf(float u, float v) {
    for (int code = 0; code < 256; ++code) {
        float cu, cv;
        GlyphCell(uint8_t(code), cu, cv);
        if (cu == u && cv == v) return code;
    }
    return 0;
}

// The text of the glyphs standing on one baseline, a character every
// charWidth pixels from left; gaps read as spaces. Nothing readable (a glyph
// off the grid, or two in one place) gives "?" in its place.
std::string TextOf(const std::vector<Glyph>& glyphs, double left, double charWidth) {
    std::map<long, char> at;
    std::string text;
    for (const Glyph& g : glyphs) {
        const double column = (g.Left - left) / charWidth;
        const long c = std::lround(column);
        const int code = CodeOf(g.U, g.V);
        const bool ok = Near(column, double(c)) && c >= 0 && code != 0 && at.count(c) == 0;
        at[c] = ok ? char(code) : '?';
    }
    for (const auto& a : at) {
        if (a.first < 0) return "?";
        text.resize(std::size_t(a.first), ' ');
        text.push_back(a.second);
    }
    return text;
}

std::string TrimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The state of a pixel projection over a Width x Height window, with the
// current transformation moved to (x, y): where DrawText is asked to write.
GlOutcome::State PixelProjection(int width, int height, float x, float y) {
    GlOutcome::State s;
    s.Viewport = {0, 0, width, height};
    s.Projection = GlOutcome::Matrix::Ortho(0, width, 0, height, -1, 1);
    s.ModelView = GlOutcome::Matrix::Translation(x, y, 0);
    return s;
}

TEST(GlyphCell, MapsCodesToTheGrid) {
    struct Case {
        uint8_t code;
        float u, v;
    } cases[] = {
        {1, 0, 0},                  // top-left cell
        {65, 0, 0.25f},             // 'A': cell 64, column 0 of row 4
        {48, 0.9375f, 0.125f},      // '0': cell 47, column 15 of row 2
        {0, 0.9375f, 0.9375f},      // code 0 uses the last cell
        {255, 0.875f, 0.9375f},     // cell 254
    };
    for (const Case& c : cases) {
        float u, v;
        vx::GlyphCell(c.code, u, v);
        EXPECT_EQ(u, c.u) << int(c.code);
        EXPECT_EQ(v, c.v) << int(c.code);
    }
}

// One upright, front-facing W x H quad per character in z = 0, the n-th
// character's lower left corner n * W to the right of the origin of the
// current transformation, sampling the character's glyph cell (top-left
// corners listed by hand, one per character that is not a space); spaces
// draw nothing but take their place. All of a string in one glBegin(GL_QUADS).
TEST(DrawText, OneUprightQuadPerCharacterSpacesKeepTheirPlace) {
    struct Case {
        std::string text;
        float w, h;
        std::vector<GlOutcome::Vec2> cells;
    } cases[] = {
        {"A B", 8, 16, {{0, 0.25f}, {0.0625f, 0.25f}}},
        {"  0x!", 10, 20, {{0.9375f, 0.125f}, {0.4375f, 0.4375f}, {0, 0.125f}}},
        {"\x01\xff~", 8, 16, {{0, 0}, {0.875f, 0.9375f}, {0.8125f, 0.4375f}}},
    };
    const float originX = 100, originY = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        GlRecorder::Reset();
        GlApi gl = GlRecorder::Api();
        vx::DrawText(gl, c.text, c.w, c.h);
        const GlOutcome out = GlOutcome::FromRecorder(PixelProjection(640, 480, originX, originY));
        EXPECT_TRUE(out.Problems().empty()) << out.ProblemText();
        ASSERT_EQ(out.Primitives().size(), 1u);
        EXPECT_EQ(out.Primitives()[0].Mode, gl::QUADS);

        const std::vector<GlOutcome::Quad> quads = out.Quads();
        std::vector<Glyph> glyphs;
        for (const GlOutcome::Quad& q : quads) glyphs.push_back(Read(q));
        ASSERT_EQ(glyphs.size(), std::size_t(std::count_if(c.text.begin(), c.text.end(),
                                                           [](char ch) { return ch != ' '; })));
        ASSERT_EQ(glyphs.size(), c.cells.size());
        std::size_t g = 0;
        for (std::size_t i = 0; i < c.text.size(); ++i) {
            if (c.text[i] == ' ') continue;
            SCOPED_TRACE(::testing::Message() << "character " << i);
            const Glyph& glyph = glyphs[g++];
            EXPECT_TRUE(Near(glyph.Left, originX + double(i) * c.w)) << glyph.Left;
            EXPECT_TRUE(Near(glyph.Right, originX + double(i + 1) * c.w)) << glyph.Right;
            EXPECT_TRUE(Near(glyph.Bottom, originY)) << glyph.Bottom;
            EXPECT_TRUE(Near(glyph.Top, originY + c.h)) << glyph.Top;
            EXPECT_EQ((GlOutcome::Vec2{glyph.U, glyph.V}), c.cells[g - 1]);
            EXPECT_TRUE(glyph.Upright);
            EXPECT_TRUE(glyph.FrontFacing);
            EXPECT_TRUE(glyph.Flat);
        }
        EXPECT_EQ(TextOf(glyphs, originX, c.w), TrimRight(c.text));
    }
}

TEST(DrawText, OnlySpacesGiveAnEmptyPair) {
    for (const std::string text : {"   ", ""}) {
        GlRecorder::Reset();
        GlApi gl = GlRecorder::Api();
        vx::DrawText(gl, text, 8, 16);
        const GlOutcome out = GlOutcome::FromRecorder();
        EXPECT_TRUE(out.Problems().empty()) << out.ProblemText();
        ASSERT_EQ(out.Primitives().size(), 1u) << '"' << text << '"';
        EXPECT_EQ(out.Primitives()[0].Mode, gl::QUADS);
        EXPECT_EQ(out.VertexCount(), 0u);
    }
}

vx::OverlayValues Values() {
    vx::OverlayValues v;
    v.Fov = 90;
    v.MeshCount = 12;
    v.TrianglesLoaded = 400;
    v.TrianglesKept = 300;
    return v;
}

TEST(OverlayLines, TextsOfTheNineLines) {
    vx::OverlayValues v = Values();
    v.X = -3.5f;
    v.Y = 3.5f;
    v.Z = 1234.5f;
    const auto lines = vx::OverlayLines(v);
    EXPECT_EQ(lines[0], "  ---<<VX engine by Quillmar>>---");
    EXPECT_EQ(lines[1], "     Fov: 90.00");  // FpsText still empty in the first frame
    EXPECT_EQ(lines[2], "  X: -3.50");
    EXPECT_EQ(lines[3], "  Y:  3.50");
    EXPECT_EQ(lines[4], "  Z: 1234.50");
    EXPECT_EQ(lines[5], "  angx: 0.00000");
    EXPECT_EQ(lines[6], "  angy: 0.00000");
    EXPECT_EQ(lines[7], "  Nums objects: 12");
    EXPECT_EQ(lines[8], "  Map optimized: 75.000%");
}

TEST(OverlayLines, ShareOfTrianglesKept) {
    struct Case {
        int32_t loaded, kept;
        const char* line;
    } cases[] = {
        {0, 0, "  Map optimized:   Nan%"},
        {400, 400, "  Map optimized: 100.000%"},
        {3, 1, "  Map optimized: 33.333%"},
    };
    for (const Case& c : cases) {
        vx::OverlayValues v = Values();
        v.TrianglesLoaded = c.loaded;
        v.TrianglesKept = c.kept;
        EXPECT_EQ(vx::OverlayLines(v)[8], c.line);
    }
}

// The glyphs drawn, by the bottom of their rectangles (one entry per line).
std::map<double, std::vector<Glyph>> Lines(const GlOutcome& out) {
    std::map<double, std::vector<Glyph>> lines;
    for (const GlOutcome::Quad& q : out.Quads()) {
        const Glyph g = Read(q);
        lines[std::round(g.Bottom * 1024) / 1024].push_back(g);
    }
    return lines;
}

// The nine lines as they reach the window: line k (from 0) stands on the
// pixel row Height - (k + 2) * charHeight, characters charWidth apart from
// the left edge, whatever projection was in force before; upright and
// front-facing; the text drawn without depth test.
void ExpectNineLines(const GlOutcome& out, int width, int height, float charWidth, float charHeight) {
    const auto expected = vx::OverlayLines(Values());
    const auto lines = Lines(out);
    ASSERT_EQ(lines.size(), 9u);
    for (std::size_t k = 0; k < 9; ++k) {
        SCOPED_TRACE(::testing::Message() << "line " << k);
        const double bottom = double(height) - double(k + 2) * charHeight;
        const auto it = lines.find(bottom);
        ASSERT_NE(it, lines.end()) << "no line on row " << bottom;
        EXPECT_EQ(TextOf(it->second, 0, charWidth), TrimRight(expected[k]));
        for (const Glyph& g : it->second) {
            EXPECT_TRUE(Near(g.Top, bottom + charHeight)) << g.Top;
            EXPECT_TRUE(Near(g.Right - g.Left, charWidth)) << g.Left << " " << g.Right;
            EXPECT_TRUE(g.Upright);
            EXPECT_TRUE(g.FrontFacing);
            EXPECT_TRUE(g.Left >= 0 && g.Right <= width);
        }
    }
    for (const GlOutcome::Primitive& p : out.Primitives())
        if (p.Mode == gl::QUADS) {
            EXPECT_FALSE(p.At.Enabled(gl::DEPTH_TEST));
        }
}

// DrawOverlay alone, from the state the level pass leaves: a perspective
// projection, depth test and blending on, the font bound on unit 0. It sets
// its own pixel projection (left current, model-view untouched) and turns
// the depth test off; blending, texturing and the bound font are the caller's
// and stay as they were.
TEST(DrawOverlay, PlacesLinesFromTheTopInTheProjectionMatrix) {
    struct Case {
        int width, height;
        float charWidth, charHeight;
    } cases[] = {{1280, 720, 8, 16}, {640, 480, 10, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        GlOutcome::State before;
        before.Viewport = {0, 0, c.width, c.height};
        before.Projection = GlOutcome::Matrix::Perspective(90, double(c.width) / c.height, 5, 10000);
        before.Set(gl::DEPTH_TEST, true);
        before.Set(gl::BLEND, true);
        before.BlendSrc = gl::SRC_ALPHA;
        before.BlendDst = gl::ONE_MINUS_SRC_ALPHA;
        before.Texture = {77, 0};
        before.Texturing = {true, false};
        GlRecorder::Reset();
        GlApi gl = GlRecorder::Api();
        vx::DrawOverlay(gl, Values(), c.width, c.height, c.charWidth, c.charHeight);
        const GlOutcome out = GlOutcome::FromRecorder(before);
        EXPECT_TRUE(out.Problems().empty()) << out.ProblemText();
        ExpectNineLines(out, c.width, c.height, c.charWidth, c.charHeight);
        EXPECT_EQ(out.Primitives().size(), 9u);  // one glBegin/glEnd a line
        for (const GlOutcome::Primitive& p : out.Primitives()) {
            EXPECT_TRUE(p.At.Enabled(gl::BLEND));
            EXPECT_EQ(p.At.BlendSrc, gl::SRC_ALPHA);
            EXPECT_EQ(p.At.BlendDst, gl::ONE_MINUS_SRC_ALPHA);
            EXPECT_EQ(p.At.Texture[0], 77u);
            EXPECT_TRUE(p.At.Texturing[0]);
        }
        EXPECT_EQ(out.Final().MatrixMode, gl::PROJECTION);
        EXPECT_EQ(out.Final().ModelView, before.ModelView);
        EXPECT_TRUE(out.Final().ModelViewStack.empty());
        EXPECT_TRUE(out.Final().ProjectionStack.empty());
    }
}

// A level of one textured triangle with its lightmap, uploaded as startup
// does, so that the level pass binds textures of its own on both units.
Level OneTriangleLevel(Renderer& renderer, const GlApi& gl) {
    Level level;
    Mesh m;
    m.PrimitiveMode = gl::TRIANGLES;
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
    m.Textured = true;
    m.KeepFlags = {1};
    m.ComputeFaceNormals();
    m.ComputeVertexNormals();
    level.Meshes = {m};
    level.MeshCount = 1;
    level.MeshTextureIndexes = {0};
    level.TextureCount = 1;
    level.TextureImages.resize(1);
    level.TextureImages[0].Valid = true;
    level.TextureImages[0].Width = 1;
    level.TextureImages[0].Height = 1;
    level.TextureImages[0].Data.assign(4, 200);
    LightmapImage map;
    map.Width = map.Height = 2;
    map.Texels.assign(12, 128);
    renderer.Level().UploadSurfaceTextures(gl, level, gl::LINEAR, gl::LINEAR);
    renderer.Level().BeginLightmaps(level, /*UseAtlas*/ false);
    renderer.Level().AddLightmap(gl, 0, 0, map, gl::LINEAR, gl::LINEAR);
    renderer.Level().FinishLightmaps(gl, level, gl::LINEAR, gl::LINEAR);
    return level;
}

// Whole frames through the renderer, from the start of the program, for every
// setting of the two switches. The second frame is looked at, drawn from the
// state the first one left: the level opaque (blending off) with the depth
// test; the overlay text over it alpha-blended (the font's black is
// transparent), without depth test, sampling the font on unit 0 with unit 1
// off, whatever the level bound and whatever the switches turned off; the
// depth test back on for the next frame.
TEST(DrawOverlay, FrameDrawsTheTextBlendedOverTheLevel) {
    for (bool lightmaps : {false, true})
    for (bool textures : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "lightmaps " << lightmaps << " textures " << textures);
        GlRecorder::Reset();
        GlApi gl = GlRecorder::Api();
        Renderer renderer(gl);
        renderer.BeginUploads();
        renderer.SetDrawState();
        renderer.LoadFont(std::string(VX_SOURCE_DIR) + "/data/font.bmp");
        ASSERT_FALSE(GlRecorder::Uploads().empty());
        const uint32_t font = GlRecorder::Uploads().back().BoundTexture;
        ASSERT_NE(font, 0u);
        const Level level = OneTriangleLevel(renderer, gl);
        ASSERT_NE(renderer.Level().SurfaceTextures().at(0).TexName, font);
        VideoSettings video;
        video.TexturesEnabled = textures;
        video.LightmapsEnabled = lightmaps;
        renderer.EnableTextureUnits(video);
        renderer.EnableFaceCulling();
        FrameView view;
        view.Width = 1280;
        view.Height = 720;
        view.Lightmaps = lightmaps;
        view.Textures = textures;
        renderer.DrawFrame(level, view, Values());
        const GlOutcome first = GlOutcome::FromRecorder();
        EXPECT_TRUE(first.Problems().empty()) << first.ProblemText();

        GlRecorder::Reset();
        renderer.DrawFrame(level, view, Values());
        const GlOutcome out = GlOutcome::FromRecorder(first.Final());
        EXPECT_TRUE(out.Problems().empty()) << out.ProblemText();
        ASSERT_EQ(out.Triangles().size(), 1u);  // the level
        for (const GlOutcome::Primitive& p : out.Primitives()) {
            if (p.Mode != gl::TRIANGLES) continue;
            EXPECT_FALSE(p.At.Enabled(gl::BLEND));
            EXPECT_TRUE(p.At.Enabled(gl::DEPTH_TEST));
        }
        ExpectNineLines(out, 1280, 720, 8, 16);
        std::size_t textPrimitives = 0;
        for (const GlOutcome::Primitive& p : out.Primitives()) {
            if (p.Mode != gl::QUADS) continue;
            ++textPrimitives;
            EXPECT_TRUE(p.At.Enabled(gl::BLEND));
            EXPECT_EQ(p.At.BlendSrc, gl::SRC_ALPHA);
            EXPECT_EQ(p.At.BlendDst, gl::ONE_MINUS_SRC_ALPHA);
            EXPECT_TRUE(p.At.Enabled(gl::CULL_FACE));  // glyphs face the viewer: culling keeps them
            EXPECT_EQ(p.At.Texture[0], font);
            EXPECT_TRUE(p.At.Texturing[0]);
            EXPECT_FALSE(p.At.Texturing[1]);
        }
        EXPECT_EQ(textPrimitives, 9u);
        EXPECT_TRUE(out.Final().Enabled(gl::DEPTH_TEST));
    }
}


// A rectangle in window pixels.
struct Rect {
    double Left = 0, Bottom = 0, Right = 0, Top = 0;
};

Rect RectOf(const std::vector<GlOutcome::Vertex>& corners) {
    Rect r{corners[0].Window[0], corners[0].Window[1], corners[0].Window[0], corners[0].Window[1]};
    for (const GlOutcome::Vertex& v : corners) {
        r.Left = std::min(r.Left, v.Window[0]);
        r.Right = std::max(r.Right, v.Window[0]);
        r.Bottom = std::min(r.Bottom, v.Window[1]);
        r.Top = std::max(r.Top, v.Window[1]);
    }
    return r;
}

// ENB_HUDB: before the text, one untextured, front-facing quad per line in
// the backdrop colour, blended as the text is: exactly the row of its line
// (so the band darkens the text rows and no pixel above, below or between
// them twice), from the left edge to just past the line's last glyph.
// The text after it is drawn as without the backdrop: white, from the
// font, on the same rows.
TEST(DrawOverlay, BackdropBandsCoverTheRowsOfTheLines) {
    struct Case {
        int width, height;
        float charWidth, charHeight;
    } cases[] = {{1280, 720, 8, 16}, {640, 480, 10, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        GlOutcome::State before;
        before.Viewport = {0, 0, c.width, c.height};
        before.Projection = GlOutcome::Matrix::Perspective(90, double(c.width) / c.height, 5, 10000);
        before.Set(gl::DEPTH_TEST, true);
        before.Set(gl::BLEND, true);
        before.BlendSrc = gl::SRC_ALPHA;
        before.BlendDst = gl::ONE_MINUS_SRC_ALPHA;
        before.Texture = {77, 0};
        before.Texturing = {true, false};
        GlRecorder::Reset();
        GlApi gl = GlRecorder::Api();
        vx::DrawOverlay(gl, Values(), c.width, c.height, c.charWidth, c.charHeight, true);
        const GlOutcome out = GlOutcome::FromRecorder(before);
        EXPECT_TRUE(out.Problems().empty()) << out.ProblemText();
        ASSERT_EQ(out.Primitives().size(), 10u);  // the bands, then one a line

        const GlOutcome::Primitive& bands = out.Primitives()[0];
        EXPECT_EQ(bands.Mode, gl::QUADS);
        EXPECT_FALSE(bands.At.Texturing[0]);
        EXPECT_FALSE(bands.At.Texturing[1]);
        EXPECT_FALSE(bands.At.Enabled(gl::DEPTH_TEST));
        EXPECT_TRUE(bands.At.Enabled(gl::BLEND));
        EXPECT_EQ(bands.At.BlendSrc, gl::SRC_ALPHA);
        EXPECT_EQ(bands.At.BlendDst, gl::ONE_MINUS_SRC_ALPHA);
        ASSERT_EQ(bands.Vertices.size(), 9u * 4);
        for (const GlOutcome::Vertex& v : bands.Vertices) {
            EXPECT_LT(v.Color[0] + v.Color[1] + v.Color[2], 0.3f);  // dark
            EXPECT_GT(v.Color[3], 0.2f);                           // shows
            EXPECT_LT(v.Color[3], 1.0f);                           // and lets the wall through
        }

        // The text as without the backdrop.
        for (std::size_t p = 1; p < out.Primitives().size(); ++p) {
            const GlOutcome::Primitive& prim = out.Primitives()[p];
            EXPECT_TRUE(prim.At.Texturing[0]);
            EXPECT_EQ(prim.At.Texture[0], 77u);
            EXPECT_EQ(prim.At.Color, (std::array<float, 4>{1, 1, 1, 1}));
        }
        std::vector<GlOutcome::Quad> glyphQuads;
        for (std::size_t p = 1; p < out.Primitives().size(); ++p) {
            const auto& vs = out.Primitives()[p].Vertices;
            for (std::size_t i = 0; i + 4 <= vs.size(); i += 4)
                glyphQuads.push_back({vs[i], vs[i + 1], vs[i + 2], vs[i + 3]});
        }
        std::map<double, double> lastRight;  // per line bottom, the right of its last glyph
        for (const GlOutcome::Quad& q : glyphQuads) {
            const Glyph g = Read(q);
            double& r = lastRight[std::round(g.Bottom * 1024) / 1024];
            r = std::max(r, g.Right);
        }
        ASSERT_EQ(lastRight.size(), 9u);

        std::vector<Rect> rects;
        for (std::size_t i = 0; i < bands.Vertices.size(); i += 4) {
            const GlOutcome::Quad q{bands.Vertices[i], bands.Vertices[i + 1], bands.Vertices[i + 2],
                                    bands.Vertices[i + 3]};
            EXPECT_GT(GlOutcome::WindowWinding(q), 0) << "band " << i / 4 << " faces away";
            rects.push_back(RectOf({q.begin(), q.end()}));
        }
        for (std::size_t k = 0; k < rects.size(); ++k) {
            SCOPED_TRACE(::testing::Message() << "band " << k);
            const Rect& r = rects[k];
            const double bottom = double(c.height) - double(k + 2) * c.charHeight;
            EXPECT_TRUE(Near(r.Bottom, bottom)) << r.Bottom;
            EXPECT_TRUE(Near(r.Top, bottom + c.charHeight)) << r.Top;
            EXPECT_TRUE(Near(r.Left, 0)) << r.Left;
            ASSERT_EQ(lastRight.count(bottom), 1u);
            EXPECT_GE(r.Right, lastRight[bottom]);
            EXPECT_LE(r.Right, lastRight[bottom] + 2 * c.charWidth);
        }
        // Nothing above the first line nor below the last is darkened.
        EXPECT_TRUE(Near(rects.front().Top, double(c.height) - c.charHeight));
        EXPECT_TRUE(Near(rects.back().Bottom, double(c.height) - 10.0 * c.charHeight));

        // What the caller set stays: the font bound and on, white.
        EXPECT_TRUE(out.Final().Texturing[0]);
        EXPECT_EQ(out.Final().Texture[0], 77u);
        EXPECT_EQ(out.Final().Color, (std::array<float, 4>{1, 1, 1, 1}));
    }
}

// A whole frame with the backdrop differs from one without it by the bands
// alone: the level and the text are drawn with the same calls and state,
// and the frame leaves the same state behind.
TEST(DrawOverlay, BackdropAddsOnlyTheBands) {
    auto frame = [](bool backdrop) {
        GlRecorder::Reset();
        GlApi gl = GlRecorder::Api();
        Renderer renderer(gl);
        renderer.BeginUploads();
        renderer.SetDrawState();
        renderer.LoadFont(std::string(VX_SOURCE_DIR) + "/data/font.bmp");
        const Level level = OneTriangleLevel(renderer, gl);
        VideoSettings video;
        video.TexturesEnabled = video.LightmapsEnabled = true;
        renderer.EnableTextureUnits(video);
        renderer.EnableFaceCulling();
        FrameView view;
        view.Width = 1280;
        view.Height = 720;
        view.Lightmaps = view.Textures = true;
        view.OverlayBackdrop = backdrop;
        renderer.DrawFrame(level, view, Values());
        const GlOutcome first = GlOutcome::FromRecorder();
        GlRecorder::Reset();
        renderer.DrawFrame(level, view, Values());
        return GlOutcome::FromRecorder(first.Final());
    };
    const GlOutcome plain = frame(false), banded = frame(true);
    EXPECT_TRUE(banded.Problems().empty()) << banded.ProblemText();
    ASSERT_EQ(banded.Primitives().size(), plain.Primitives().size() + 1);
    std::vector<GlOutcome::Primitive> rest;
    std::size_t bandPrimitives = 0;
    for (const GlOutcome::Primitive& p : banded.Primitives()) {
        if (p.Mode == gl::QUADS && !p.At.Texturing[0]) {
            ++bandPrimitives;
            continue;
        }
        rest.push_back(p);
    }
    EXPECT_EQ(bandPrimitives, 1u);
    EXPECT_TRUE(rest == plain.Primitives());
    EXPECT_EQ(banded.Final(), plain.Final());
}


// ENB_LOAD: the loading picture. The bar's frame stays put; its white fill
// grows from the left with the share done (clamped to 0..1, NaN as 0),
// untextured; the caption stands centred above the bar, from the font.
TEST(DrawLoadingPicture, BarFilledByTheShareCaptionCentredAbove) {
    struct Case {
        double fraction;
        double filled;  // the share of the inside drawn white
    } cases[] = {{0, 0}, {0.25, 0.25}, {1, 1}, {1.5, 1}, {-2, 0}, {std::nan(""), 0}};
    const int width = 632, height = 454;
    const LoadingLayout bar = LoadingBarLayout(width, height);
    EXPECT_GT(bar.Right - bar.Left, 64);
    EXPECT_TRUE(Near((bar.Left + bar.Right) / 2, width / 2.0)) << bar.Left << " " << bar.Right;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fraction);
        GlOutcome::State before;
        before.Viewport = {0, 0, width, height};
        before.Texture = {77, 0};
        before.Texturing = {true, false};
        GlRecorder::Reset();
        GlApi gl = GlRecorder::Api();
        vx::DrawLoadingPicture(gl, width, height, "baking", c.fraction, 8, 16);
        const GlOutcome out = GlOutcome::FromRecorder(before);
        EXPECT_TRUE(out.Problems().empty()) << out.ProblemText();
        ASSERT_EQ(out.Primitives().size(), 2u);  // the bar, the caption
        const GlOutcome::Primitive& shapes = out.Primitives()[0];
        EXPECT_FALSE(shapes.At.Texturing[0]);
        double whiteLeft = 1e9, whiteRight = -1e9, frameLeft = 1e9, frameRight = -1e9;
        for (std::size_t i = 0; i + 4 <= shapes.Vertices.size(); i += 4) {
            const Rect r = RectOf({shapes.Vertices.begin() + long(i), shapes.Vertices.begin() + long(i) + 4});
            EXPECT_GE(r.Bottom, bar.Bottom);
            EXPECT_LE(r.Top, bar.Top);
            if (shapes.Vertices[i].Color == std::array<float, 4>{1, 1, 1, 1}) {
                whiteLeft = std::min(whiteLeft, r.Left);
                whiteRight = std::max(whiteRight, r.Right);
            } else {
                frameLeft = std::min(frameLeft, r.Left);
                frameRight = std::max(frameRight, r.Right);
            }
        }
        EXPECT_TRUE(Near(frameLeft, bar.Left));
        EXPECT_TRUE(Near(frameRight, bar.Right));
        const double inside = bar.Right - bar.Left - 4;
        if (c.filled == 0) {
            EXPECT_GT(whiteLeft, whiteRight) << "something filled";
        } else {
            EXPECT_TRUE(Near(whiteLeft, bar.Left + 2)) << whiteLeft;
            EXPECT_NEAR(whiteRight - whiteLeft, c.filled * inside, 0.01);
        }
        std::vector<Glyph> glyphs;
        for (const GlOutcome::Quad& q : out.Quads())
            if (out.Primitives()[1].At.Texturing[0]) glyphs.push_back(Read(q));
        glyphs.erase(std::remove_if(glyphs.begin(), glyphs.end(), [&](const Glyph& g) { return g.Bottom < bar.Top; }),
                     glyphs.end());
        ASSERT_EQ(glyphs.size(), 6u);
        const double left = glyphs.front().Left, right = glyphs.back().Right;
        EXPECT_TRUE(Near((left + right) / 2, width / 2.0)) << left << " " << right;
        EXPECT_EQ(TextOf(glyphs, left, 8), "baking");
        EXPECT_TRUE(out.Final().Texturing[0]);
        EXPECT_EQ(out.Final().Texture[0], 77u);
    }
}

}  // namespace

}  // namespace vx
