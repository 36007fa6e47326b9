#pragma once
#include <string>

#include "tools/assetbuild/bmp.h"

namespace assets {

// The overlay font: a 16 x 16 grid of cellW x cellH pixel cells, cell c
// (column c mod 16, row c div 16, rows from the top) holding the glyph of the
// character with code c + 1 (code 0 in cell 255). Codes 32..126 are rendered
// from the TrueType file with FreeType; all other cells stay empty. The
// background is pure black (the program's transparent key); every glyph pixel
// is at least a dark grey, never pure black. Throws std::runtime_error when
// FreeType cannot load the font.
Image MakeFontImage(const std::string& ttfPath, int cellW, int cellH);

}  // namespace assets
