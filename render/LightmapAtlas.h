#pragma once
// Lightmap atlases: many small power-of-two images packed into a few large
// pages, so that the renderer draws a mesh with one bind and one
// glBegin/glEnd per page instead of one per triangle (render/LevelRenderer.h
// keeps which triangle went where). Plain computation: no OpenGL here.
//
// Exactness. Every lightmap is W x H texels, both powers of two, and lands in
// its page at (X, Y) with X a multiple of W and Y a multiple of H; pages are
// powers of two too. A 2 x 2 box-filtered mipmap chain of the page (what
// gluBuild2DMipmaps makes) therefore holds, at level k, exactly the map's own
// level k for every k with 2^k <= min(W, H): each 2 x 2 block of those levels
// lies inside the map. Coarser levels, and minified samples at level 3 or more
// whose footprint reaches past the map's edge (where the map's own texture
// wraps around to its other side), mix in neighbours instead. Level 0 is
// never affected: the baker leaves a margin of 3 texels around each triangle.
//
// Coordinates are remapped so that a point keeps its texel: see RemapToPage.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/Types.h"

namespace vx {


struct LightmapImage;

// Where one lightmap lies, in texels of its page.
struct AtlasSlot {
    int32_t Page = -1;
    uint32_t X = 0, Y = 0;  // lower-left texel (row 0 = the map's row 0)
    uint32_t Width = 0, Height = 0;
};

// One page image: Channels bytes a texel (3: RGB like a lightmap image; 1:
// grey, one byte for the three equal ones of a lightmap), rows of Width *
// Channels bytes without padding, row 0 first. Texels no lightmap covers
// hold FillValue.
struct AtlasPage {
    uint32_t Width = 0, Height = 0;  // powers of two
    uint32_t Channels = 3;
    std::vector<uint8_t> Texels;
};

// Places power-of-two rectangles into power-of-two pages of pageSize x
// pageSize texels, each at a multiple of its own width and height, without
// overlap. A buddy scheme: a free block is always a power-of-two rectangle at
// a multiple of its own size, and is halved (width first, then height) until
// it has the asked size; the halves not taken stay free. Among the free
// blocks that fit, the smallest is taken, then the one on the lowest page,
// row and column. A rectangle wider or taller than pageSize gets a page of
// its own of exactly its size. Place rectangles largest first for a tight
// packing (LightmapAtlasBuilder does).
class AtlasPacker {
public:
    explicit AtlasPacker(uint32_t pageSize);  // a power of two, at least 1
    // Width and Height: powers of two, at least 1 (unchecked beyond that).
    AtlasSlot Place(uint32_t width, uint32_t height);
    // Page sizes: the smallest power-of-two rectangle from the page's origin
    // that holds every slot placed on it (a page of its own: the slot's size).
    std::vector<std::pair<uint32_t, uint32_t>> PageSizes() const;

private:
    struct Block {
        int32_t Page;
        uint32_t X, Y;
    };
    static int Log2(uint32_t v);
    void AddFree(int lw, int lh, const Block& b);
    uint32_t pageSize_;
    int pageLog_;
    // free_[lw][lh]: free blocks of 2^lw x 2^lh, kept sorted by page, row, column.
    std::vector<std::vector<std::vector<Block>>> free_;
    std::vector<std::pair<uint32_t, uint32_t>> used_;  // per page: extent used
    std::vector<bool> ownPage_;
};

// The lightmap coordinate U (or V) of a map size texels long whose slot begins
// at origin, as a coordinate of a page pageSize texels long:
// (origin + U * size) / pageSize. size and pageSize are powers of two, so the
// multiplication and the division are exact; the sum is rounded towards minus
// infinity, so the result, times pageSize, never passes below a texel edge or
// a texel centre that origin + U * size lies on or above. Thus GL_NEAREST picks
// the same texel, and GL_LINEAR the same pair, at every point exactly, and
// texel edges and centres map onto texel edges and centres; the bilinear
// weights differ by less than one unit in the last place of the page
// coordinate. NaN and infinities pass through.
float RemapToPage(float u, uint32_t origin, uint32_t size, uint32_t pageSize);
TexCoord RemapToPage(const TexCoord& coord, const AtlasSlot& slot, uint32_t pageWidth,
                        uint32_t pageHeight);

// Slots for maps of the given sizes (width, height; in map order), packed
// largest first (equal sizes keep their order) as LightmapAtlasBuilder packs
// them, and the pages they need, every texel kFillValue.
// Pages of channels bytes a texel (1 or 3).
void PackAtlasSlots(const std::vector<std::pair<uint32_t, uint32_t>>& sizes, uint32_t pageSize,
                    std::vector<AtlasSlot>& slots, std::vector<AtlasPage>& pages,
                    uint32_t channels = 3);

// Copies a map's RGB texels (Width x Height of its slot, rows without
// padding) into its slot of the page. Into a grey page it copies the red of
// each texel and returns false, having copied part or none, when a texel is
// not grey; else true.
bool CopyIntoPage(const uint8_t* texels, const AtlasSlot& slot, AtlasPage& page);

// Collects lightmap images, then packs them into pages (largest first; equal
// sizes keep their order) and copies their texels in.
class LightmapAtlasBuilder {
public:
    static constexpr uint32_t kDefaultPageSize = 1024;
    static constexpr uint8_t kFillValue = 128;  // texels no map covers

    explicit LightmapAtlasBuilder(uint32_t pageSize = kDefaultPageSize) : pageSize_(pageSize) {}
    // Keeps a copy of the image; returns its number (0, 1, ... in call order).
    std::size_t Add(const LightmapImage& image);
    std::size_t Count() const { return images_.size(); }
    uint32_t PageSize() const { return pageSize_; }
    // Packs every image added. Slots are indexed by image number.
    void Pack(std::vector<AtlasSlot>& slots, std::vector<AtlasPage>& pages);

private:
    struct Stored {
        uint32_t Width, Height;
        std::vector<uint8_t> Texels;
    };
    uint32_t pageSize_;
    std::vector<Stored> images_;
};

}  // namespace vx
