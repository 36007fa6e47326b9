#pragma once
// One picture of all the lightmaps of a mesh, for a level author to look at.
// Maps are laid out in triangle order on shelves, left to right, a new shelf
// when the next map would pass the wrap width (1024 pixels, or the widest map
// if that is wider), 1 pixel of background (black, value 0: every lightmap
// texel is 60 or more) around each map. Each map is drawn with its row 0 at
// the bottom, as it lies on the triangle when drawn (t grows upward).
#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"

namespace vx {

struct LightmapImage;

namespace tool {

class LightmapSheet {
public:
    // Keeps a one-byte-per-texel copy of the image. Throws "Out of memory"
    // when the copies of one sheet would pass the reader's array limit.
    void Add(const vx::LightmapImage& image);
    // The packed picture; 1 x 1 background when no map was added. Throws
    // "Out of memory" for a sheet over the array limit.
    vx::Bitmap Compose() const;
    void Clear();

private:
    struct Map {
        int Width = 0, Height = 0;
        std::vector<uint8_t> Grey;  // rows of Width values, row 0 first
    };
    std::vector<Map> maps_;
    std::size_t bytes_ = 0;
};

}  // namespace tool

}  // namespace vx
