#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "render/Overlay.h"
#include "unit/render/GlRecorder.h"

namespace vx {

namespace {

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

TEST(DrawText, OneUprightQuadPerCharacterSpacesKeepTheirPlace) {
    GlRecorder::Reset();
    GlApi gl = GlRecorder::Api();
    vx::DrawText(gl, "A B", 8, 16);
    const std::vector<std::string> expected = {
        "Begin(0x0007)",
        // 'A' at position 1: lower left, lower right, upper right, upper left
        "TexCoord2f(0,0.3125)", "Vertex3f(0,0,0)",
        "TexCoord2f(0.0625,0.3125)", "Vertex3f(8,0,0)",
        "TexCoord2f(0.0625,0.25)", "Vertex3f(8,16,0)",
        "TexCoord2f(0,0.25)", "Vertex3f(0,16,0)",
        // the space draws nothing; 'B' (cell 65) stands at position 3
        "TexCoord2f(0.0625,0.3125)", "Vertex3f(16,0,0)",
        "TexCoord2f(0.125,0.3125)", "Vertex3f(24,0,0)",
        "TexCoord2f(0.125,0.25)", "Vertex3f(24,16,0)",
        "TexCoord2f(0.0625,0.25)", "Vertex3f(16,16,0)",
        "End()",
    };
    EXPECT_EQ(GlRecorder::Calls(), expected);
}

TEST(DrawText, OnlySpacesGiveAnEmptyPair) {
    GlRecorder::Reset();
    GlApi gl = GlRecorder::Api();
    vx::DrawText(gl, "   ", 8, 16);
    EXPECT_EQ(GlRecorder::Calls(), (std::vector<std::string>{"Begin(0x0007)", "End()"}));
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

TEST(DrawOverlay, PlacesLinesFromTheTopInTheProjectionMatrix) {
    GlRecorder::Reset();
    GlApi gl = GlRecorder::Api();
    vx::DrawOverlay(gl, Values(), 1280, 720, 8, 16);
    const auto calls = GlRecorder::Calls();
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[0], "MatrixMode(0x1701)");
    EXPECT_EQ(calls[1], "LoadIdentity()");
    EXPECT_EQ(calls[2], "Ortho(0,1280,0,720,-800,800)");
    EXPECT_EQ(calls[3], "Disable(0x0B71)");
    EXPECT_EQ(calls[4], "Translatef(0,688,0)");
    EXPECT_EQ(GlRecorder::CallsStartingWith("Translatef(0,-16,0)").size(), 8u);
    EXPECT_EQ(GlRecorder::CallsStartingWith("Begin").size(), 9u);
    EXPECT_TRUE(GlRecorder::CallsStartingWith("MatrixMode(0x1700)").empty());
}

}  // namespace

}  // namespace vx
