/*
 * Paints the stone picture pixel by pixel from hashed numbers, without any stored random state, so
 * equal sizes give equal pictures. MakeStoneTexture finds the block or joint a pixel belongs to,
 * mixes its colour from TileNoise and Hash01, and rounds it through Clamp8. The different seeds
 * keep the noise layers independent of each other.
 */
#include "tools/assetbuild/texture.h"

#include <algorithm>
#include <cmath>

namespace assets {

double Hash01(unsigned x, unsigned y, unsigned seed) {
    // Unsigned arithmetic wraps, which the mixing relies on; dividing by 2^32 at the end keeps the
    // result below 1.
    uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return double(h) / 4294967296.0;
}

namespace {

// Value noise on a lattice of the given cell size, periodic over size pixels.
double TileNoise(int x, int y, int cell, int size, unsigned seed) {
    const int cells = size / cell;
    const double fx = double(x) / cell, fy = double(y) / cell;
    const int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    double tx = fx - ix, ty = fy - iy;
    // Smooths the blend weight: 0, 0.5 and 1 stay as they are, but the slope is zero at both ends,
    // so cell borders do not show as creases.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto at = [&](int i, int j) {
        // Wrapping the lattice index makes the last cell blend towards point 0, which is what lets
        // opposite edges of the picture match.
        return Hash01(unsigned((i % cells + cells) % cells), unsigned((j % cells + cells) % cells),
                      seed);
    };
    const double a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

uint8_t Clamp8(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

Image MakeStoneTexture(int size) {
    Image img(size, size);
    // For size 512, blocks are 128 by 64 with joints of 5 and bevels of 4 pixels.
    const int course = size / 8;     // block height
    const int blockW = size / 4;     // block width
    const int joint = std::max(2, size / 96);
    const int bevel = std::max(2, size / 128);
    for (int y = 0; y < size; ++y) {
        const int row = y / course;
        const int ly = y % course;
        const int shift = (row % 2) ? blockW / 2 : 0;
        for (int x = 0; x < size; ++x) {
            // Wraps so that a block cut by the picture's edge keeps one number: at size 512 in a
            // shifted row, x = 480 and x = 0 both give block 0.
            const int bx = ((x + shift) % size) / blockW;
            const int lx = (x + shift) % blockW;
            // Grain: a few octaves of tileable noise plus a little per-pixel noise.
            const double grain = 0.5 * TileNoise(x, y, size / 8, size, 11) +
                                 0.3 * TileNoise(x, y, size / 32, size, 12) +
                                 0.2 * TileNoise(x, y, 2, size, 13);
            const double speck = Hash01(unsigned(x), unsigned(y), 14);
            double r, g, b;
            if (lx < joint || ly < joint) {
                // Mortar: greyish, slightly sandy.
                const double m = 0.85 + 0.3 * grain;
                r = 128 * m, g = 118 * m, b = 102 * m;
            } else {
                // Block: warm sandstone, each block its own tone.
                const unsigned id = unsigned(row * 16 + bx);
                const double tone = 0.86 + 0.22 * Hash01(id, 0, 21);
                const double warm = (Hash01(id, 1, 22) - 0.5) * 18;
                const double m = tone * (0.88 + 0.24 * grain);
                r = (200 + warm) * m;
                g = (168 + warm * 0.4) * m;
                b = (124 - warm * 0.5) * m;
                if (speck > 0.985) r *= 0.82, g *= 0.82, b *= 0.82;  // dark pits
                // Bevel: lit from the top left of the picture.
                const int fromLeft = lx - joint, fromTop = ly - joint;
                const int fromRight = blockW - 1 - lx, fromBottom = course - 1 - ly;
                double shade = 1;
                if (fromTop < bevel || fromLeft < bevel) shade = 1.10;
                // Comes second, so the dark edge wins in corners where both conditions hold.
                if (fromBottom < bevel || fromRight < bevel) shade = 0.80;
                r *= shade, g *= shade, b *= shade;
            }
            // One offset for all three channels, from -4 to just under 4, varies brightness rather
            // than hue.
            const double jitter = (Hash01(unsigned(x), unsigned(y), 15) - 0.5) * 8;
            uint8_t* p = img.At(x, y);
            p[0] = Clamp8(r + jitter);
            p[1] = Clamp8(g + jitter);
            p[2] = Clamp8(b + jitter);
        }
    }
    return img;
}

}  // namespace assets
