#include "tools/assetbuild/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <stdexcept>

namespace assets {
namespace {

// Coverage below this is left transparent: a faint fringe drawn opaque would
// be a dark halo around each glyph.
constexpr int kMinCoverage = 56;

struct FreeTypeFace {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    explicit FreeTypeFace(const std::string& path) {
        if (FT_Init_FreeType(&lib)) throw std::runtime_error("FreeType does not start");
        if (FT_New_Face(lib, path.c_str(), 0, &face)) {
            FT_Done_FreeType(lib);
            throw std::runtime_error("cannot load font " + path);
        }
    }
    ~FreeTypeFace() {
        FT_Done_Face(face);
        FT_Done_FreeType(lib);
    }
    FreeTypeFace(const FreeTypeFace&) = delete;
    FreeTypeFace& operator=(const FreeTypeFace&) = delete;
};

}  // namespace

Image MakeFontImage(const std::string& ttfPath, int cellW, int cellH) {
    FreeTypeFace ft(ttfPath);
    // The largest pixel size whose advance still fits the cell width and whose
    // ascent plus descent fits the cell height.
    int pixelSize = cellH;
    for (; pixelSize > 4; --pixelSize) {
        if (FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(pixelSize))) continue;
        const FT_Size_Metrics& m = ft.face->size->metrics;
        const long advance = (m.max_advance + 63) >> 6;
        const long height = ((m.ascender + 63) >> 6) + ((-m.descender + 63) >> 6);
        if (advance <= cellW && height <= cellH) break;
    }
    const FT_Size_Metrics& m = ft.face->size->metrics;
    const int ascent = int((m.ascender + 63) >> 6);
    const int descent = int((-m.descender + 63) >> 6);
    const int baseline = (cellH - ascent - descent) / 2 + ascent;  // rows from the cell's top

    Image img(cellW * 16, cellH * 16);
    for (int code = 32; code <= 126; ++code) {
        if (FT_Load_Char(ft.face, FT_ULong(code), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT)) continue;
        const FT_GlyphSlot g = ft.face->glyph;
        const FT_Bitmap& bm = g->bitmap;
        const int cell = (code - 1) & 255;
        const int cx = (cell % 16) * cellW, cy = (cell / 16) * cellH;
        const int advance = int((g->advance.x + 32) >> 6);
        const int left = (cellW - advance) / 2 + g->bitmap_left;
        const int top = baseline - g->bitmap_top;
        for (unsigned row = 0; row < bm.rows; ++row)
            for (unsigned col = 0; col < bm.width; ++col) {
                const int x = left + int(col), y = top + int(row);
                if (x < 0 || x >= cellW || y < 0 || y >= cellH) continue;
                const int coverage = bm.buffer[int(row) * bm.pitch + int(col)];
                if (coverage < kMinCoverage) continue;
                // Map coverage kMinCoverage..255 to grey 96..255: light glyphs
                // with soft but opaque edges.
                const int grey = 96 + (coverage - kMinCoverage) * (255 - 96) / (255 - kMinCoverage);
                uint8_t* p = img.At(cx + x, cy + y);
                p[0] = p[1] = p[2] = uint8_t(grey);
            }
    }
    return img;
}

}  // namespace assets
