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

// The overlay pass: pixel projection (in the projection matrix, which it
// leaves current), depth test off, the nine lines from the top-left corner.
void DrawOverlay(const GlApi& gl, const OverlayValues& v, int clientWidth, int clientHeight,
                 float charWidth, float charHeight);

}  // namespace vx
