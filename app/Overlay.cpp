/*
 * Draws the text overlay as textured quads, one per character, from a font texture laid out as 16
 * by 16 cells. DrawOverlay sets a pixel projection, has OverlayLines format the values, and moves
 * down one line before each DrawText after the first. The projection matrix and the disabled depth
 * test stay that way on return, so later 3D drawing has to set both again.
 */
#include "app/Overlay.h"

#include "app/FormatFixed.h"
#include "render/GlApi.h"

namespace vx {

void GlyphCell(uint8_t code, float& u, float& v) {
    // Cells start at code 1: code 65 becomes 64, column 0 of row 4, so u = 0 and v = 0.25. Code 0
    // wraps to 255.
    const unsigned c = uint8_t(code - 1);  // code 0 uses the last cell
    u = float(double(c % 16) / 16.0);
    v = float(double(c / 16) / 16.0);
}

void DrawText(const GlApi& gl, const std::string& S, float W, float H) {
    const float cell = 0.0625f;
    gl.Begin(gl::QUADS);
    for (size_t i = 1; i <= S.size(); ++i) {
        const uint8_t ch = uint8_t(S[i - 1]);
        // A space draws no quad but still takes its width, since positions come from the index i.
        if (ch == ' ') continue;
        float u, v;
        GlyphCell(ch, u, v);
        const float left = float(double(i - 1) * W);
        const float right = float(double(i) * W);
        gl.TexCoord2f(u, float(double(v) + cell));
        gl.Vertex3f(left, 0, 0);
        gl.TexCoord2f(float(double(u) + cell), float(double(v) + cell));
        gl.Vertex3f(right, 0, 0);
        gl.TexCoord2f(float(double(u) + cell), v);
        gl.Vertex3f(right, H, 0);
        gl.TexCoord2f(u, v);
        gl.Vertex3f(left, H, 0);
    }
    gl.End();
}

std::array<std::string, 9> OverlayLines(const OverlayValues& v) {
    // 750 kept of 1000 loaded gives 750 / 10 = 75, shown as 75.000%; 0 of 0 is a NaN, which
    // FormatFixed prints as Nan.
    const double share = double(v.TrianglesKept) / (double(v.TrianglesLoaded) / 100.0);
    return {
        "  ---<<VX engine by Quillmar>>---",
        "  " + v.FpsText + "   Fov: " + FormatFixed(v.Fov, 5, 2),
        "  X: " + FormatFixed(v.X, 5, 2),
        "  Y: " + FormatFixed(v.Y, 5, 2),
        "  Z: " + FormatFixed(v.Z, 5, 2),
        "  angx: " + FormatFixed(v.Heading, 5, 5),
        "  angy: " + FormatFixed(v.Pitch, 5, 5),
        "  Nums objects: " + std::to_string(v.MeshCount),
        "  Map optimized: " + FormatFixed(share, 5, 3) + "%",
    };
}

void DrawOverlay(const GlApi& gl, const OverlayValues& v, int ClientWidth, int ClientHeight,
                 float CharWidth, float CharHeight) {
    gl.MatrixMode(gl::PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, ClientWidth, 0, ClientHeight, -800, 800);
    gl.Disable(gl::DEPTH_TEST);
    // The translations go into the projection matrix; model-view stays identity.
    gl.Translatef(0, float(double(ClientHeight) - 2.0 * CharHeight), 0);
    const auto lines = OverlayLines(v);
    DrawText(gl, lines[0], CharWidth, CharHeight);
    for (size_t k = 1; k < lines.size(); ++k) {
        gl.Translatef(0, -CharHeight, 0);
        DrawText(gl, lines[k], CharWidth, CharHeight);
    }
}

}  // namespace vx
