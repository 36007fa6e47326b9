#pragma once
// The text overlay: bitmap-font text from a 16 x 16 glyph grid, and the nine
// lines shown in the top-left corner of every drawn frame.
#include <array>
#include <cstdint>
#include <string>

namespace vx {

struct GlApi;


// Texture coordinates (u, v) of the top-left corner of the glyph cell of the
// character with this code: cell (code - 1) mod 256, column cell mod 16, row
// cell div 16 counted from the top; each cell 1/16 of the texture.
void GlyphCell(uint8_t code, float& u, float& v);

// One textured quad per character, W x H each, the first character's lower
// left corner at the origin of the current transformation, in z = 0. Spaces
// draw nothing but take their place. Corners counter-clockwise (front faces).
void DrawText(const GlApi& gl, const std::string& s, float w, float h);

struct OverlayValues {
    std::string FpsText;
    float Fov = 0;
    float X = 0, Y = 0, Z = 0;  // the player body's position
    float Heading = 0, Pitch = 0;
    unsigned MeshCount = 0;
    int32_t TrianglesLoaded = 0, TrianglesKept = 0;
};

std::array<std::string, 9> OverlayLines(const OverlayValues& v);

// The colour of the backdrop (ENB_HUDB): black, half covering what is behind.
constexpr float kOverlayBackdrop[4] = {0, 0, 0, 0.5f};

// The backdrop of the overlay lines, as the lines stand in a window
// clientHeight pixels high (line k on the row clientHeight - (k + 2) *
// charHeight): one untextured quad per line that shows any text, from the
// left edge to one character past its last, exactly the line's height, in
// kOverlayBackdrop (blended as the caller set). Texturing on the active
// unit goes off for it and on again after, the colour back to white.
void DrawOverlayBackdrop(const GlApi& gl, const std::array<std::string, 9>& lines,
                         int clientHeight, float charWidth, float charHeight);

// The overlay pass: pixel projection (in the projection matrix, which it
// leaves current), depth test off, the nine lines from the top-left corner.
// With backdrop (ENB_HUDB) the lines' backdrop first.
void DrawOverlay(const GlApi& gl, const OverlayValues& v, int clientWidth, int clientHeight,
                 float charWidth, float charHeight, bool backdrop = false);

// Where the loading screen (ENB_LOAD) puts its progress bar in a Width x
// Height window, in window pixels from the lower left: centred, half the
// window's width (at least 64 pixels, at most the window), 16 pixels high,
// its caption's baseline a line above it.
struct LoadingLayout {
    float Left = 0, Bottom = 0, Right = 0, Top = 0;
};
LoadingLayout LoadingBarLayout(int width, int height);

// The loading screen's picture, drawn as the caller set texturing, blending
// and the bound font: a pixel projection (left in the projection matrix,
// model-view untouched), the bar's frame (grey) with the share fraction (0
// to 1; outside that, the nearest end) filled (white) from the left, all
// untextured; then, unless caption is empty, the caption centred above the
// bar in the font. Texturing on the active unit is off for the bar and on
// for the caption; the colour is left white.
void DrawLoadingPicture(const GlApi& gl, int width, int height, const std::string& caption,
                        double fraction, float charWidth, float charHeight);

}  // namespace vx
