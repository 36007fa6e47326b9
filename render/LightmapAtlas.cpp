/*
 * Packs many lightmaps into a few texture pages and moves their texture coordinates along.
 * PackAtlasSlots hands the sizes, largest first, to an AtlasPacker, which cuts power-of-two blocks
 * out of pages; once all are placed, the pages are trimmed to what was used and allocated.
 * CopyIntoPage then writes an image into its slot, and RemapToPage turns a coordinate in the image
 * into one in the page. LightmapAtlasBuilder keeps copies of the images until Pack runs the
 * placing and copying, but a caller that knows the sizes beforehand can plan the slots first and
 * copy each image directly.
 */
#include "render/LightmapAtlas.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numeric>
#include <tuple>

#include "image/Mipmap.h"
#include "lighting/Lightmap.h"

namespace vx {

// --- Packing ------------------------------------------------------------------

namespace {

uint32_t CeilPow2(uint32_t v) {
    uint32_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

}  // namespace

// Rounds up, so that a block of this power holds v texels: 5 gives 3, while 0 and 1 give 0.
int AtlasPacker::Log2(uint32_t v) {
    int l = 0;
    while ((uint32_t(1) << l) < v) ++l;
    return l;
}

AtlasPacker::AtlasPacker(uint32_t pageSize)
    : pageSize_(pageSize), pageLog_(Log2(pageSize)),
      free_(std::size_t(pageLog_ + 1), std::vector<std::vector<Block>>(std::size_t(pageLog_ + 1))) {}

// Keeps the list sorted by page, row and column, because Place takes front() as the lowest block
// of that size.
void AtlasPacker::AddFree(int lw, int lh, const Block& b) {
    std::vector<Block>& list = free_[std::size_t(lw)][std::size_t(lh)];
    auto key = [](const Block& k) { return std::make_tuple(k.Page, k.Y, k.X); };
    auto at = std::lower_bound(list.begin(), list.end(), b,
                               [&](const Block& l, const Block& r) { return key(l) < key(r); });
    list.insert(at, b);
}

AtlasSlot AtlasPacker::Place(uint32_t width, uint32_t height) {
    AtlasSlot slot;
    slot.Width = width;
    slot.Height = height;
    const int lw = Log2(width), lh = Log2(height);
    if (lw > pageLog_ || lh > pageLog_) {
        // Larger than a page: a page of its own, exactly its size.
        slot.Page = int32_t(used_.size());
        // A page number indexes both used_ and ownPage_, so they must grow together. Nothing goes
        // into free_ here, which keeps later maps off this page.
        used_.emplace_back(width, height);
        ownPage_.push_back(true);
        return slot;
    }
    // The smallest free block that fits; among equals the lowest page, row, column.
    int bw = -1, bh = -1;
    for (int w = lw; w <= pageLog_; ++w) {
        for (int h = lh; h <= pageLog_; ++h) {
            const std::vector<Block>& list = free_[std::size_t(w)][std::size_t(h)];
            if (list.empty()) continue;
            if (bw >= 0) {
                const Block& a = list.front();
                const Block& b = free_[std::size_t(bw)][std::size_t(bh)].front();
                // The sum of the logs stands for the area: 256 x 256 (8 + 8) beats 512 x 1024 (9 +
                // 10), while 64 x 16 and 32 x 32 tie and their positions decide.
                if (w + h > bw + bh) continue;
                if (w + h == bw + bh && std::make_tuple(a.Page, a.Y, a.X) >= std::make_tuple(b.Page, b.Y, b.X))
                    continue;
            }
            bw = w;
            bh = h;
        }
    }
    Block b;
    if (bw < 0) {
        // No room left: a new page, one free block of its whole size.
        b = Block{int32_t(used_.size()), 0, 0};
        used_.emplace_back(0, 0);
        ownPage_.push_back(false);
        bw = bh = pageLog_;
    } else {
        std::vector<Block>& list = free_[std::size_t(bw)][std::size_t(bh)];
        b = list.front();
        list.erase(list.begin());
    }
    // Halve until it has the asked size, keeping the lower half, freeing the other.
    while (bw > lw) {
        // For a 256 x 128 map on a new 1024 page, this frees the blocks at x = 512 and x = 256 in
        // full height; the loop below then frees y = 512, 256 and 128 at width 256, and the map
        // lands at 0, 0.
        --bw;
        AddFree(bw, bh, Block{b.Page, b.X + (uint32_t(1) << bw), b.Y});
    }
    while (bh > lh) {
        --bh;
        AddFree(bw, bh, Block{b.Page, b.X, b.Y + (uint32_t(1) << bh)});
    }
    slot.Page = b.Page;
    slot.X = b.X;
    slot.Y = b.Y;
    auto& used = used_[std::size_t(b.Page)];
    // Counts the asked size, not the block's, so that PageSizes can trim the page.
    used.first = std::max(used.first, b.X + width);
    used.second = std::max(used.second, b.Y + height);
    return slot;
}

// Final only after the last Place, since a later map can still enlarge a page. A 1024 page holding
// just one 256 x 128 map shrinks to 256 x 128.
std::vector<std::pair<uint32_t, uint32_t>> AtlasPacker::PageSizes() const {
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    for (std::size_t p = 0; p < used_.size(); ++p) {
        if (ownPage_[p]) {
            sizes.push_back(used_[p]);
        } else {
            sizes.emplace_back(std::min(pageSize_, CeilPow2(used_[p].first)),
                               std::min(pageSize_, CeilPow2(used_[p].second)));
        }
    }
    return sizes;
}

// --- Coordinates --------------------------------------------------------------

float RemapToPage(float u, uint32_t origin, uint32_t size, uint32_t pageSize) {
    const double t = double(u) * double(size);  // exact: Size is a power of two
    const double a = double(origin);
    const double s = a + t;
    if (std::isnan(s)) return u;
    // Infinity has to leave here, as the error term below would turn it into NaN.
    if (std::isinf(s)) return static_cast<float>(s);
    // The sum's rounding error (exact, Knuth's two-sum), so that the rounding
    // to float below is taken from the exact value of Origin + U * Size.
    const double bb = s - a;
    const double err = (a - (s - bb)) + (t - bb);
    // Scaling by a power of two is exact and commutes with the rounding.
    const double q = s / double(pageSize);
    // Converting a double outside float's range is undefined, so the overflow is turned into
    // infinity by hand.
    if (!(std::fabs(q) <= double(FLT_MAX))) return q > 0 ? INFINITY : -INFINITY;
    float f = static_cast<float>(q);
    // Rounds down, to the largest float not above the exact value: a conversion that went up steps
    // back, and so does one equal to q when err puts the exact sum just below. With u = 0.5,
    // origin 256, size 128 and page 1024, the sum is 320 and 0.3125 comes out unchanged.
    if (double(f) > q || (double(f) == q && err < 0)) f = std::nextafter(f, -INFINITY);
    return f;
}

// The page size must be the trimmed one that the texture is made with, not the packer's.
TexCoord RemapToPage(const TexCoord& coord, const AtlasSlot& slot, uint32_t pageWidth,
                        uint32_t pageHeight) {
    return TexCoord{RemapToPage(coord.U, slot.X, slot.Width, pageWidth),
                       RemapToPage(coord.V, slot.Y, slot.Height, pageHeight)};
}

// --- Builder --------------------------------------------------------------------

std::size_t LightmapAtlasBuilder::Add(const LightmapImage& image) {
    Stored s;
    s.Width = image.Width;
    s.Height = image.Height;
    s.Texels = image.Texels;
    s.Texels.resize(std::size_t(s.Width) * s.Height * 3, 0);  // never read past the image
    images_.push_back(std::move(s));
    // Pack returns this image's slot under the same number.
    return images_.size() - 1;
}

void PackAtlasSlots(const std::vector<std::pair<uint32_t, uint32_t>>& sizes, uint32_t pageSize,
                    std::vector<AtlasSlot>& slots, std::vector<AtlasPage>& pages,
                    uint32_t channels) {
    std::vector<std::size_t> order(sizes.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    // Placing large maps first lets smaller ones fill the blocks left over. Maps still tied have
    // equal sizes and keep their input order, so equal input gives equal slots.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto& x = sizes[a];
        const auto& y = sizes[b];
        const uint64_t ax = uint64_t(x.first) * x.second, ay = uint64_t(y.first) * y.second;
        if (ax != ay) return ax > ay;
        return x.first > y.first;
    });
    AtlasPacker packer(pageSize);
    slots.assign(sizes.size(), AtlasSlot{});
    for (std::size_t i : order) {
        // A map of width or height 0 (never baked) takes a 1-texel slot.
        slots[i] = packer.Place(std::max<uint32_t>(sizes[i].first, 1),
                                std::max<uint32_t>(sizes[i].second, 1));
        // The slot gets its real size back, so that CopyIntoPage copies nothing for an empty map.
        slots[i].Width = sizes[i].first;
        slots[i].Height = sizes[i].second;
    }
    const auto pageSizes = packer.PageSizes();
    pages.assign(pageSizes.size(), AtlasPage{});
    for (std::size_t p = 0; p < pageSizes.size(); ++p) {
        pages[p].Width = pageSizes[p].first;
        pages[p].Height = pageSizes[p].second;
        pages[p].Channels = channels;
        pages[p].Texels.assign(std::size_t(pageSizes[p].first) * pageSizes[p].second * channels,
                               LightmapAtlasBuilder::kFillValue);
    }
}

// Expects tightly packed rows of 3 bytes a texel and a slot that lies inside the page; neither is
// checked.
bool CopyIntoPage(const uint8_t* texels, const AtlasSlot& slot, AtlasPage& page) {
    const std::size_t row = std::size_t(slot.Width) * 3;
    if (page.Channels == 3) {
        for (uint32_t y = 0; y < slot.Height; ++y)
            std::memcpy(&page.Texels[(std::size_t(slot.Y + y) * page.Width + slot.X) * 3],
                        texels + std::size_t(y) * row, row);
        return true;
    }
    // Here the page has one byte a texel. When GreyRow returns false the copy stops, with the
    // earlier rows already written.
    for (uint32_t y = 0; y < slot.Height; ++y)
        if (!GreyRow(texels + std::size_t(y) * row, slot.Width,
                     &page.Texels[std::size_t(slot.Y + y) * page.Width + slot.X]))
            return false;
    return true;
}

void LightmapAtlasBuilder::Pack(std::vector<AtlasSlot>& slots, std::vector<AtlasPage>& pages) {
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    sizes.reserve(images_.size());
    for (const Stored& s : images_) sizes.emplace_back(s.Width, s.Height);
    PackAtlasSlots(sizes, pageSize_, slots, pages);
    for (std::size_t i = 0; i < images_.size(); ++i)
        CopyIntoPage(images_[i].Texels.data(), slots[i], pages[std::size_t(slots[i].Page)]);
    // Numbering in Add starts again at 0 after this.
    images_.clear();
    images_.shrink_to_fit();
}

}  // namespace vx
