#pragma once
// LevelRenderer: everything of a level that lives in OpenGL. It uploads the
// surface textures, takes every triangle's baked lightmap (as a texture of its
// own, or into an atlas page), owns those texture names and draws the level.
// The level itself (scene/Level.h) holds geometry and CPU data only.
//
// Startup: UploadSurfaceTextures; BeginLightmaps; AddLightmap for every
// triangle as it is baked; FinishLightmaps. From then on Draw, every frame.
// It keeps mesh and triangle indices: the level's meshes must not be added,
// removed or changed in between (nothing does after startup).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/Types.h"
#include "render/GlTexture.h"
#include "render/LightmapAtlas.h"
#include "render/ViewCulling.h"

namespace vx {

struct GlApi;
struct LightmapImage;
class Level;
class Mesh;

// How lightmaps are uploaded: the program's own mipmap chain (Fast, the same
// texture level for level) or gluBuild2DMipmaps (Glu, the reference).
enum class LightmapUpload { Fast, Glu };

class LevelRenderer {
public:
    // A run of a mesh's triangles whose lightmaps lie on one atlas page.
    struct Batch {
        int32_t Page = 0;
        std::vector<int32_t> Triangles;      // ascending
        // Remapped, one per entry of Triangles; freed once the vertex arrays
        // are in a buffer object, which holds them from then on.
        std::vector<TriangleTexCoords> Coords;
        // In the vertex arrays (BuildVertexArrays): the first vertex and the
        // count, three a triangle in the order of Triangles.
        int32_t First = 0, Count = 0;
        // Its chunks (BuildVertexArrays with chunks): Chunks()[FirstChunk]
        // on, ChunkCount of them, which together hold its vertices.
        int32_t FirstChunk = 0, ChunkCount = 0;
        Box3 Bounds;  // with chunks: the box of its chunks
    };

    // A run of a batch's triangles drawn or skipped as one: up to
    // kChunkTriangles triangles close to each other (a batch's triangles
    // go into the arrays in the order of their centres' Morton codes and are
    // cut into chunks in that order), their vertices in the arrays from First
    // on (Count of them), and their bounding box.
    struct Chunk {
        int32_t First = 0, Count = 0;
        Box3 Bounds;
    };
    static constexpr std::size_t kChunkTriangles = 256;

    // How much of the level the last Draw sent, in chunks (both 0 without
    // chunks).
    struct DrawCounts {
        std::size_t Chunks = 0, Drawn = 0;
    };

    explicit LevelRenderer(uint32_t atlasPageSize = LightmapAtlasBuilder::kDefaultPageSize)
        : atlasBuilder_(atlasPageSize) {}

    // One texture per entry of Level.TextureImages, file order, with its full
    // mipmap chain; an image that is not Valid gets no texture (name 0). An
    // entry that shares an earlier entry's image (Level::TextureSource) gets
    // that entry's texture name, uploaded once.
    void UploadSurfaceTextures(const GlApi& gl, const Level& level, int32_t magFilter,
                               int32_t minFilter);

    // Sizes the per-triangle tables for the level's meshes. With useAtlas, the
    // lightmaps of the meshes the atlas draws (AtlasDraws) go into atlas pages
    // instead of a texture each.
    void BeginLightmaps(const Level& level, bool useAtlas);
    // With the atlas on, after BeginLightmaps and before any AddLightmap:
    // plans the slot of every atlas mesh's lightmap from its size (what
    // lightmap::PlanLayout gives at texelSize, as the bakers do) and makes the
    // pages, so that AddLightmap copies each image straight into its page and
    // keeps nothing else. The same pages as packing kept copies at the end,
    // without holding every image twice.
    void PlanAtlas(const Level& level, float texelSize);
    // Triangle Triangle of mesh meshIndex has been baked: keeps its lightmap
    // coordinates and size, then uploads the image as its own texture (with
    // the filters given) or, for an atlas mesh, copies it into its planned
    // slot or keeps a copy for the atlas. Throws std::logic_error when a
    // planned image comes with another size than planned.
    // Indices must lie inside what BeginLightmaps sized (unchecked).
    void AddLightmap(const GlApi& gl, std::size_t meshIndex, std::size_t triangle,
                     const LightmapImage& image, int32_t magFilter, int32_t minFilter,
                     LightmapUpload upload = LightmapUpload::Fast);
    // With the atlas on: packs what was kept into pages, builds every atlas
    // mesh's batches, uploads one texture per page (its full mipmap chain)
    // and frees the page images. Without it, nothing.
    void FinishLightmaps(const GlApi& gl, const Level& level, int32_t magFilter,
                         int32_t minFilter);

    // Draws the level under the current transformation: the texture named by
    // the first mesh's index bound once on unit 0 for every mesh (when
    // Textures), then the meshes in order. A mesh drawn per triangle binds
    // each triangle's lightmap on unit 1 and sends it in a glBegin/glEnd of its
    // own; a mesh with atlas batches binds each batch's page once and sends
    // the batch in one glBegin(GL_TRIANGLES)/glEnd (without lightmaps, the
    // whole mesh in one, nothing bound). Both give the same picture.
    // With perMeshTextures (and Textures), each mesh is drawn with the
    // texture its own index names instead (MeshSurfaceTexture), bound on
    // unit 0 before the mesh whenever it differs from the one the previous
    // mesh was drawn with (the first mesh always binds); meshes without
    // triangles draw nothing and bind nothing.
    // With chunks in the arrays and a cull view, a chunk wholly outside the
    // frustum is not sent (nor a mesh or batch whose box is). With its
    // Occlusion too (and the driver's occlusion queries), the chunks that
    // were seen at their last query are drawn first, in order; then the
    // boxes of the other chunks in the frustum are drawn into a query each
    // (nothing written, depth only) and the frame waits for those answers
    // once, drawing the chunks whose box showed; last, a third of the
    // chunks drawn first have their box asked again, answers read by a
    // later frame without waiting. With OcclusionByDepth in place of the
    // queries, the depth drawn so far is read back once and the put-off
    // chunks' boxes are tested against it (DepthTiles); every fourth frame
    // the whole frame's depth is read again to put off the chunks drawn
    // first that it hides. A chunk is left out only where its box is wholly
    // hidden by what was drawn before it, so the picture is the same.
    void Draw(const GlApi& gl, const Level& level, bool lightmaps, bool textures,
              bool perMeshTextures = false, const CullView* cull = nullptr) const;
    // Deletes the occlusion queries (while the context is current).
    void DeleteQueries(const GlApi& gl);
    // With the atlas packed (and the multitexture and client-array entry
    // points present): every batch's triangles once into one array of
    // vertices (position, normal, the two units' texture coordinates; 40
    // bytes a corner), in a buffer object where the driver has
    // GL_ARB_vertex_buffer_object (GlApi's buffer entries set; the program's
    // copy is then freed), kept in memory otherwise. From then on Draw sends
    // each batch with one glDrawArrays instead of its vertices one by one:
    // the same vertices with the same values in the same order, so the same
    // picture. (Without lightmaps the immediate path stays.) With chunks,
    // each batch's triangles go in chunk by chunk instead (see Chunk), so
    // that Draw can leave out what a frustum does not hold. Returns whether
    // the arrays are in use.
    bool BuildVertexArrays(const GlApi& gl, const Level& level, bool chunks = false);
    bool VertexArraysReady() const { return arraysReady_; }
    uint32_t VertexBuffer() const { return vertexBuffer_; }
    const std::vector<Chunk>& Chunks() const { return chunks_; }
    DrawCounts LastDrawCounts() const { return lastCounts_; }

    // The texture name mesh meshIndex is drawn with when each mesh has its
    // own: the surface texture its index names, or 0 (no texture: the mesh
    // shows untextured, not the previous mesh's texture) for an index outside
    // the texture list or a texture that did not load.
    uint32_t MeshSurfaceTexture(const Level& level, std::size_t meshIndex) const;

    // The meshes whose picture the atlas reproduces: separate triangles
    // (PrimitiveMode GL_TRIANGLES) that send their own texture coordinates
    // (Textured). Others keep the per-triangle drawing: in strips or fans a
    // bind between triangles cannot be merged away, and an untextured mesh
    // samples each triangle's own map at coordinates carried over from
    // earlier calls, which a page cannot give.
    static bool AtlasDraws(const Mesh& mesh);

    // What tests and tools look at.
    const std::vector<GlTexture>& SurfaceTextures() const { return surfaceTextures_; }
    const GlTexture& LightmapTexture(std::size_t meshIndex, std::size_t triangle) const {
        return lightmapTextures_[meshIndex][triangle];
    }
    // The triangle's corners in its own lightmap (before any atlas remapping).
    const TriangleTexCoords& LightmapCoords(std::size_t meshIndex, std::size_t triangle) const {
        return lightmapCoords_[meshIndex][triangle];
    }
    bool AtlasPacked() const { return packed_; }
    // Per mesh index; empty for meshes drawn per triangle (or with no triangles).
    const std::vector<std::vector<Batch>>& MeshBatches() const { return batches_; }
    const std::vector<GlTexture>& PageTextures() const { return pageTextures_; }
    std::size_t PageCount() const { return pageSizes_.size(); }

private:
    struct AtlasEntry {
        int32_t Mesh, Triangle;
        TriangleTexCoords Coords;  // in the map's own texture
    };
    void PackAtlas(const Level& level);
    void UploadAtlasPages(const GlApi& gl, int32_t magFilter, int32_t minFilter);
    void DrawPerTriangle(const GlApi& gl, const Mesh& mesh, std::size_t meshIndex, bool lightmaps,
                         bool textures) const;
    void DrawBatched(const GlApi& gl, const Mesh& mesh, std::size_t meshIndex, bool lightmaps,
                     bool textures) const;
    void DrawFromArrays(const GlApi& gl, const Mesh& mesh, std::size_t meshIndex, bool textures,
                        const CullView* cull) const;
    void DrawChunks(const GlApi& gl, std::size_t meshIndex, int32_t batchIndex,
                    const CullView* cull) const;
    void SetArrayPointers(const GlApi& gl, bool texCoords0) const;
    void ClearArrayPointers(const GlApi& gl, bool texCoords0) const;
    bool Occluding(const GlApi& gl, bool lightmaps, const CullView* cull) const;
    void ReadQueryAnswers(const GlApi& gl) const;
    void DrawHiddenChunks(const GlApi& gl, const Level& level, const CullView& cull,
                          bool textures, bool perMeshTextures) const;
    void AskAgain(const GlApi& gl) const;
    void DrawPutOff(const GlApi& gl, const Level& level, bool textures, bool perMeshTextures) const;
    void ReadDepth(const GlApi& gl) const;
    void DrawHiddenByDepth(const GlApi& gl, const Level& level, const CullView& cull,
                           bool textures, bool perMeshTextures) const;
    void RecheckByDepth(const GlApi& gl, const CullView& cull) const;
    void AskBoxes(const GlApi& gl) const;
    bool Answer(const GlApi& gl, uint32_t query) const;
    void LeaveCurrentAsLastMesh(const GlApi& gl, const Level& level, bool lightmaps,
                                bool textures) const;
    void AppendTriangleVertices(const Mesh& mesh, std::size_t triangle,
                                const TriangleTexCoords& lightmap);
    void LeaveCurrentCoords(const GlApi& gl, const Mesh& mesh, std::size_t meshIndex,
                            bool texCoords0) const;

    std::vector<GlTexture> surfaceTextures_;
    std::vector<std::vector<GlTexture>> lightmapTextures_;         // per mesh, per triangle
    std::vector<std::vector<TriangleTexCoords>> lightmapCoords_;   // per mesh, per triangle
    bool useAtlas_ = false;
    std::vector<bool> atlasAllowed_;  // per mesh: its lightmaps go to the atlas
    LightmapAtlasBuilder atlasBuilder_;
    std::vector<AtlasEntry> atlasEntries_;  // per builder image number
    bool planned_ = false;                  // PlanAtlas made the slots and pages
    std::vector<AtlasSlot> plannedSlots_;   // per image number
    std::vector<std::size_t> firstImage_;   // per mesh: its triangle 0's image number
    bool packed_ = false;
    std::vector<std::vector<Batch>> batches_;
    std::vector<std::pair<uint32_t, uint32_t>> pageSizes_;
    std::vector<AtlasPage> pages_;          // freed once uploaded
    std::vector<GlTexture> pageTextures_;
    bool arraysReady_ = false;
    uint32_t vertexBuffer_ = 0;        // 0: the arrays are vertexData_
    std::vector<float> vertexData_;    // 10 floats a vertex, kept without a buffer
    std::vector<Chunk> chunks_;        // with chunks: every batch's, in array order
    std::vector<Box3> meshBounds_;     // with chunks: per mesh index, its chunks' box
    mutable DrawCounts lastCounts_;
    // Occlusion: per chunk its query, whether its box showed when last
    // asked (1 until then), and whether an answer is still to be read; the
    // chunks this frame put off (mesh, batch, chunk); frames drawn.
    struct PutOff {
        std::size_t Mesh;
        int32_t Batch, Chunk;
    };
    mutable std::vector<uint32_t> queries_;
    mutable std::vector<uint8_t> seen_, asked_;
    mutable std::vector<int32_t> askedList_;  // chunks whose answer is still to be read
    mutable bool occluding_ = false;          // this frame asks queries
    mutable std::vector<PutOff> putOff_;
    mutable std::vector<int32_t> drawnFirst_;
    mutable uint64_t frames_ = 0;
    // Cells of kCellChunks chunks close together (Morton order of their
    // boxes' centres), asked as one box first: per chunk its cell; per cell
    // its query and, during a frame, the box and count of its put-off chunks,
    // whether that box showed and whether it came too near the eye to ask.
    static constexpr std::size_t kCellChunks = 16;
    std::vector<int32_t> cellOf_;
    std::size_t cellCount_ = 0;
    mutable std::vector<uint32_t> cellQueries_;
    mutable std::vector<Box3> cellBox_;
    mutable std::vector<int32_t> cellPutOff_;
    mutable std::vector<uint8_t> cellShown_, cellNear_;
    mutable std::vector<int32_t> touchedCells_;
    // Boxes to ask about in one go, with their queries, and their vertices.
    mutable std::vector<Box3> boxes_;
    mutable std::vector<uint32_t> boxQueries_;
    mutable std::vector<float> boxVertices_;
    // Occlusion by depth: the depth buffer as read, and its tiles.
    mutable std::vector<uint32_t> depth_;
    mutable DepthTiles depthTiles_;
};

}  // namespace vx
