#pragma once
// Lightmap atlases: the per-triangle lightmaps of the level packed into a few
// large textures (pages), so that a mesh is drawn with one bind and one
// glBegin/glEnd per page instead of one per triangle.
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
//
// Everything here is plain computation; the upload and the drawing go through
// the GlApi seam (LightmapAtlasGL.cpp).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/types.h"
#include "render/TextureGL.h"

struct GlApi;
class TGLMesh1;
class TGLMultiMesh1;

namespace vx {

struct LightmapImage;

// Where one lightmap lies, in texels of its page.
struct AtlasSlot {
    int32_t Page = -1;
    uint32_t X = 0, Y = 0;  // lower-left texel (row 0 = the map's row 0)
    uint32_t Width = 0, Height = 0;
};

// One page image: RGB bytes, rows of Width * 3 bytes without padding, row 0
// first, like a lightmap image. Texels no lightmap covers hold FillValue.
struct AtlasPage {
    uint32_t Width = 0, Height = 0;  // powers of two
    std::vector<uint8_t> Texels;
};

// Places power-of-two rectangles into power-of-two pages of PageSize x
// PageSize texels, each at a multiple of its own width and height, without
// overlap. A buddy scheme: a free block is always a power-of-two rectangle at
// a multiple of its own size, and is halved (width first, then height) until
// it has the asked size; the halves not taken stay free. Among the free
// blocks that fit, the smallest is taken, then the one on the lowest page,
// row and column. A rectangle wider or taller than PageSize gets a page of
// its own of exactly its size. Place rectangles largest first for a tight
// packing (LightmapAtlasBuilder does).
class AtlasPacker {
public:
    explicit AtlasPacker(uint32_t PageSize);  // a power of two, at least 1
    // Width and Height: powers of two, at least 1 (unchecked beyond that).
    AtlasSlot Place(uint32_t Width, uint32_t Height);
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

// The lightmap coordinate U (or V) of a map Size texels long whose slot begins
// at Origin, as a coordinate of a page PageSize texels long:
// (Origin + U * Size) / PageSize. Size and PageSize are powers of two, so the
// multiplication and the division are exact; the sum is rounded towards minus
// infinity, so the result, times PageSize, never passes below a texel edge or
// a texel centre that Origin + U * Size lies on or above. Thus GL_NEAREST picks
// the same texel, and GL_LINEAR the same pair, at every point exactly, and
// texel edges and centres map onto texel edges and centres; the bilinear
// weights differ by less than one unit in the last place of the page
// coordinate. NaN and infinities pass through.
float RemapToPage(float U, uint32_t Origin, uint32_t Size, uint32_t PageSize);
TTexCoord2f RemapToPage(const TTexCoord2f& Coord, const AtlasSlot& Slot, uint32_t PageWidth,
                        uint32_t PageHeight);

// Collects lightmap images, then packs them into pages (largest first; equal
// sizes keep their order) and copies their texels in.
class LightmapAtlasBuilder {
public:
    static constexpr uint32_t kDefaultPageSize = 1024;
    static constexpr uint8_t kFillValue = 128;

    explicit LightmapAtlasBuilder(uint32_t PageSize = kDefaultPageSize) : pageSize_(PageSize) {}
    // Keeps a copy of the image; returns its number (0, 1, ... in call order).
    std::size_t Add(const LightmapImage& Image);
    std::size_t Count() const { return images_.size(); }
    // Packs every image added. Slots are indexed by image number.
    void Pack(std::vector<AtlasSlot>& Slots, std::vector<AtlasPage>& Pages);

private:
    struct Stored {
        uint32_t Width, Height;
        std::vector<uint8_t> Texels;
    };
    uint32_t pageSize_;
    std::vector<Stored> images_;
};

// The level's lightmaps in atlas pages and, for each mesh the atlas draws, its
// triangles grouped by page with their lightmap coordinates remapped.
//
// Startup: while the lightmaps are baked, the sink Offers each image; what the
// atlas does not take is uploaded per triangle as usual. After baking, Pack,
// then Upload (through the GL seam). From then on Render draws the scene.
// The atlas keeps mesh and triangle indices: the scene's meshes must not be
// added, removed or changed in between (nothing does after startup).
class SceneLightmapAtlas {
public:
    struct Batch {
        int32_t Page = 0;
        std::vector<int32_t> Triangles;      // ascending
        std::vector<TLightmapCoords> Coords;  // remapped, one per entry of Triangles
    };

    explicit SceneLightmapAtlas(uint32_t PageSize = LightmapAtlasBuilder::kDefaultPageSize)
        : builder_(PageSize) {}

    // The meshes whose picture the atlas reproduces: separate triangles
    // (PrimitiveMode GL_TRIANGLES) that send their own texture coordinates
    // (Textured). Others keep the per-triangle drawing: in strips or fans a
    // bind between triangles cannot be merged away, and an untextured mesh
    // samples each triangle's own map at coordinates carried over from
    // earlier calls, which a page cannot give.
    static bool Draws(const TGLMesh1& Mesh);

    // Takes Image when Texture is LightmapTextures[i] of a scene mesh that the
    // atlas draws (found by its address; the mesh's LightmapTextures must
    // already have their final size, as in a lightmap sink). Returns false,
    // taking nothing, otherwise: the caller uploads it itself.
    bool Offer(const TGLMultiMesh1& Scene, const TTextureGL& Texture, const LightmapImage& Image);
    // Packs what was offered into page images and builds every mesh's batches.
    void Pack(const TGLMultiMesh1& Scene);

    // GL side (LightmapAtlasGL.cpp). Upload: one texture per page with its
    // full mipmap chain (TTextureGL::UploadRGB), then frees the page images.
    void Upload(const GlApi& gl, int32_t MagFilter, int32_t MinFilter);
    // Draws the scene like TGLMultiMesh1::Render: the surface texture bound
    // once, the meshes in order; meshes with batches one bind of a page on
    // unit 1 and one glBegin(GL_TRIANGLES)/glEnd per batch (without Lightmaps
    // one glBegin/glEnd for the mesh, nothing bound), every other mesh by
    // its own Render. After a batched mesh the current texture coordinates of
    // both units are set to what the per-triangle drawing leaves (its last
    // triangle's last corner, in the map's own coordinates), so a following
    // untextured mesh samples as it would there.
    void Render(const GlApi& gl, const TGLMultiMesh1& Scene, bool Lightmaps, bool Textures) const;

    bool Packed() const { return packed_; }
    // Per mesh index; empty for meshes drawn per triangle (or with no triangles).
    const std::vector<std::vector<Batch>>& MeshBatches() const { return batches_; }
    const std::vector<AtlasPage>& Pages() const { return pages_; }
    const std::vector<TTextureGL>& PageTextures() const { return pageTextures_; }
    std::size_t PageCount() const { return pageSizes_.size(); }

private:
    struct Offered {
        int32_t Mesh, Triangle;
        TLightmapCoords Coords;  // in the map's own texture
    };
    int32_t FindMesh(const TGLMultiMesh1& Scene, const TTextureGL& Texture);

    LightmapAtlasBuilder builder_;
    std::vector<Offered> offered_;  // per builder image number
    int32_t meshHint_ = 0;
    bool packed_ = false;
    std::vector<std::vector<Batch>> batches_;
    std::vector<std::pair<uint32_t, uint32_t>> pageSizes_;
    std::vector<AtlasPage> pages_;         // freed by Upload
    std::vector<TTextureGL> pageTextures_;  // filled by Upload
};

}  // namespace vx
