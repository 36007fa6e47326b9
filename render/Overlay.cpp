#include "render/Overlay.h"

#include "render/FormatFixed.h"
#include "render/GlApi.h"

namespace vx {

void GlyphCell(uint8_t code, float& u, float& v) {
    const unsigned c = uint8_t(code - 1);  // code 0 uses the last cell
    u = float(double(c % 16) / 16.0);
    v = float(double(c / 16) / 16.0);
}

void DrawText(const GlApi& gl, const std::string& s, float w, float h) {
    const float cell = 0.0625f;
    gl.Begin(gl::QUADS);
    for (size_t i = 1; i <= s.size(); ++i) {
        const uint8_t ch = uint8_t(s[i - 1]);
        if (ch == ' ') continue;
        float u, v;
        GlyphCell(ch, u, v);
        const float left = float(double(i - 1) * w);
        const float right = float(double(i) * w);
        gl.TexCoord2f(u, float(double(v) + cell));
        gl.Vertex3f(left, 0, 0);
        gl.TexCoord2f(float(double(u) + cell), float(double(v) + cell));
        gl.Vertex3f(right, 0, 0);
        gl.TexCoord2f(float(double(u) + cell), v);
        gl.Vertex3f(right, h, 0);
        gl.TexCoord2f(u, v);
        gl.Vertex3f(left, h, 0);
    }
    gl.End();
}

std::array<std::string, 9> OverlayLines(const OverlayValues& v) {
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

void DrawOverlay(const GlApi& gl, const OverlayValues& v, int clientWidth, int clientHeight,
                 float charWidth, float charHeight) {
    gl.MatrixMode(gl::PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, clientWidth, 0, clientHeight, -800, 800);
    gl.Disable(gl::DEPTH_TEST);
    // The translations go into the projection matrix; model-view stays identity.
    gl.Translatef(0, float(double(clientHeight) - 2.0 * charHeight), 0);
    const auto lines = OverlayLines(v);
    DrawText(gl, lines[0], charWidth, charHeight);
    for (size_t k = 1; k < lines.size(); ++k) {
        gl.Translatef(0, -charHeight, 0);
        DrawText(gl, lines[k], charWidth, charHeight);
    }
}

}  // namespace vx
