/*
 * Collects grey copies of lightmaps and packs them into one bitmap. Add can be called repeatedly,
 * and the order of the calls is the order on the sheet. Compose works from the stored copies
 * without changing them, first placing the maps and then drawing them. Clear empties the sheet for
 * another set.
 */
#include "tools/vxtool/LightmapSheet.h"

#include <algorithm>

#include "platform/base/files.h"
#include "lighting/Lightmap.h"

namespace vx {

namespace tool {
namespace {
constexpr int kWrapWidth = 1024;
constexpr int kGap = 1;
}  // namespace

void LightmapSheet::Add(const vx::LightmapImage& image) {
    Map m;
    m.Width = image.Width;
    m.Height = image.Height;
    const std::size_t n = std::size_t(m.Width) * std::size_t(m.Height);
    bytes_ += n;
    vx::CheckArrayCount(static_cast<long long>(bytes_), 1);
    m.Grey.resize(n);
    // Takes the first of each texel's three bytes as its grey; if Texels is short, the remaining
    // pixels stay 0 from resize.
    for (std::size_t i = 0; i < n && i * 3 < image.Texels.size(); ++i) m.Grey[i] = image.Texels[i * 3];
    maps_.push_back(std::move(m));
}

vx::Bitmap LightmapSheet::Compose() const {
    vx::Bitmap sheet;
    if (maps_.empty()) {
        sheet.SetSize(1, 1);
        return sheet;
    }
    int wrap = kWrapWidth;
    // Both gaps count: a map 1100 wide raises wrap to 1102, so it fits a shelf exactly.
    for (const Map& m : maps_) wrap = std::max(wrap, m.Width + 2 * kGap);

    // Shelf layout: positions first, so that the picture is sized once.
    struct Place { long long X, Y; };
    std::vector<Place> places;
    places.reserve(maps_.size());
    long long x = kGap, y = kGap, shelf = 0, width = 0;
    for (const Map& m : maps_) {
        // The x > kGap test keeps a shelf from being closed while empty. Two maps of 600 x 300:
        // the first leaves x at 602, and 602 + 600 + 1 passes 1024, so the second goes to x 1, y
        // 302.
        if (x > kGap && x + m.Width + kGap > wrap) {
            y += shelf + kGap;
            x = kGap;
            shelf = 0;
        }
        places.push_back({x, y});
        x += m.Width + kGap;
        shelf = std::max<long long>(shelf, m.Height);
        // x already includes the gap after the map, so width covers the right border too.
        width = std::max(width, x);
    }
    const long long height = y + shelf + kGap;
    vx::CheckArrayCount(width * height, 3);

    sheet.SetSize(int(width), int(height));
    for (std::size_t i = 0; i < maps_.size(); ++i) {
        const Map& m = maps_[i];
        for (int row = 0; row < m.Height; ++row) {
            // Bitmap row 0 is the top: the map's row 0 goes to its bottom row.
            const int sy = int(places[i].Y) + (m.Height - 1 - row);
            uint8_t* out = sheet.PixelAt(int(places[i].X), sy);
            const uint8_t* in = m.Grey.data() + std::size_t(row) * m.Width;
            for (int col = 0; col < m.Width; ++col) out[col * 3] = out[col * 3 + 1] = out[col * 3 + 2] = in[col];
        }
    }
    return sheet;
}

void LightmapSheet::Clear() {
    maps_.clear();
    maps_.shrink_to_fit();
    bytes_ = 0;
}

}  // namespace tool

}  // namespace vx
