/*
 * Draws text and bars in window pixels with immediate-mode quads. DrawOverlay and
 * DrawLoadingPicture each load a fresh pixel projection, draw their untextured parts at absolute
 * positions, then shift the origin with Translatef and let DrawText draw from there. The shifts
 * add up in the projection matrix, so it must stay current and the text must come last.
 */
#include "render/Overlay.h"

#include <algorithm>
#include <cmath>

#include "render/FormatFixed.h"
#include "render/GlApi.h"

namespace vx {

void GlyphCell(uint8_t code, float& u, float& v) {
    // Code 65 gives cell 64: column 0, row 4, so u = 0 and v = 0.25.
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
        // Both edges come from the character's index, not from a running sum, so one quad's right
        // edge is the same float as the next one's left and no gap opens in long text.
        const float left = float(double(i - 1) * w);
        const float right = float(double(i) * w);
        // v grows downwards in the glyph grid while y grows upwards, so the lower corners take v +
        // cell.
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
    // Kept triangles as a percentage of those loaded: 750 of 1000 gives 750 / 10 = 75.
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

void DrawOverlayBackdrop(const GlApi& gl, const std::array<std::string, 9>& lines,
                         int clientHeight, float charWidth, float charHeight) {
    gl.Disable(gl::TEXTURE_2D);
    gl.Color4f(kOverlayBackdrop[0], kOverlayBackdrop[1], kOverlayBackdrop[2], kOverlayBackdrop[3]);
    gl.Begin(gl::QUADS);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::size_t length = lines[k].find_last_not_of(' ');
        if (length == std::string::npos) continue;  // nothing to read on this line
        length += 2;                                // the text and one character to spare
        const float bottom = float(double(clientHeight) - double(k + 2) * charHeight);
        const float top = float(double(bottom) + charHeight);
        const float right = float(double(length) * charWidth);
        gl.Vertex3f(0, bottom, 0);
        gl.Vertex3f(right, bottom, 0);
        gl.Vertex3f(right, top, 0);
        gl.Vertex3f(0, top, 0);
    }
    gl.End();
    gl.Color4f(1, 1, 1, 1);
    gl.Enable(gl::TEXTURE_2D);
}

void DrawOverlay(const GlApi& gl, const OverlayValues& v, int clientWidth, int clientHeight,
                 float charWidth, float charHeight, bool backdrop) {
    gl.MatrixMode(gl::PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, clientWidth, 0, clientHeight, -800, 800);
    gl.Disable(gl::DEPTH_TEST);
    const auto lines = OverlayLines(v);
    // Must precede the first Translatef, since the backdrop's corners are absolute window pixels.
    // With the depth test off, drawing order alone puts the text on top.
    if (backdrop) DrawOverlayBackdrop(gl, lines, clientHeight, charWidth, charHeight);
    // The translations go into the projection matrix; model-view stays identity.
    gl.Translatef(0, float(double(clientHeight) - 2.0 * charHeight), 0);
    DrawText(gl, lines[0], charWidth, charHeight);
    for (size_t k = 1; k < lines.size(); ++k) {
        gl.Translatef(0, -charHeight, 0);
        DrawText(gl, lines[k], charWidth, charHeight);
    }
}

LoadingLayout LoadingBarLayout(int width, int height) {
    // Width 800 gives 400, width 100 gives the minimum of 64, width 40 is capped at 40, and width
    // 0 still gives 1.
    const float w = float(std::min(std::max(width / 2, 64), std::max(width, 1)));
    LoadingLayout bar;
    // Floored so that an odd remainder does not put the edges on half pixels: width 801 gives 200,
    // not 200.5.
    bar.Left = std::floor((float(width) - w) / 2);
    bar.Right = bar.Left + w;
    bar.Bottom = std::floor(float(height) / 2 - 8);
    bar.Top = bar.Bottom + 16;
    return bar;
}

namespace {

// Emits vertices only, counter-clockwise; call it between Begin(QUADS) and End.
void Rectangle(const GlApi& gl, float left, float bottom, float right, float top) {
    gl.Vertex3f(left, bottom, 0);
    gl.Vertex3f(right, bottom, 0);
    gl.Vertex3f(right, top, 0);
    gl.Vertex3f(left, top, 0);
}

}  // namespace

void DrawLoadingPicture(const GlApi& gl, int width, int height, const std::string& caption,
                        double fraction, float charWidth, float charHeight) {
    gl.MatrixMode(gl::PROJECTION);
    gl.LoadIdentity();
    gl.Ortho(0, width, 0, height, -1, 1);
    const LoadingLayout bar = LoadingBarLayout(width, height);
    if (!(fraction > 0)) fraction = 0;  // NaN too
    if (fraction > 1) fraction = 1;
    // The fill runs inside the two-pixel frame: for a bar from 200 to 600 and a fraction of 0.5,
    // 202 + 0.5 * 396 = 400.
    const float fill = float(double(bar.Left + 2) + fraction * double(bar.Right - bar.Left - 4));

    gl.Disable(gl::TEXTURE_2D);
    gl.Begin(gl::QUADS);
    gl.Color4f(0.5f, 0.5f, 0.5f, 1);  // the frame, two pixels wide
    Rectangle(gl, bar.Left, bar.Bottom, bar.Right, bar.Bottom + 2);
    Rectangle(gl, bar.Left, bar.Top - 2, bar.Right, bar.Top);
    // The side strips stop short of the bottom and top ones, so no corner is drawn twice.
    Rectangle(gl, bar.Left, bar.Bottom + 2, bar.Left + 2, bar.Top - 2);
    Rectangle(gl, bar.Right - 2, bar.Bottom + 2, bar.Right, bar.Top - 2);
    gl.Color4f(1, 1, 1, 1);
    // Skipped at fraction 0, and for a bar 4 pixels wide or less, which has no room inside its
    // frame.
    if (fill > bar.Left + 2) Rectangle(gl, bar.Left + 2, bar.Bottom + 2, fill, bar.Top - 2);
    gl.End();
    gl.Enable(gl::TEXTURE_2D);
    if (caption.empty()) return;
    const float textWidth = float(double(caption.size()) * charWidth);
    // A caption wider than the window gets a negative start and so runs out at both sides.
    gl.Translatef(std::floor((float(width) - textWidth) / 2), bar.Top + charHeight / 2, 0);
    DrawText(gl, caption, charWidth, charHeight);
}

}  // namespace vx
