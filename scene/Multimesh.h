#pragma once
// TGLMultiMesh1: the level. The surface textures and meshes of the scene file,
// plus the light list that startup attaches. Owns all of them.
//
// Scene file text format:
//   TextureCount                 (low 16 bits kept)
//   TextureCount lines: texture file name (the line up to 100 characters,
//                       blanks included; relative to the scene file's folder)
//   then per mesh: its zero-based texture index on one line, then its mesh
//   block (see Mesh.h) beginning with a line that is exactly "{".
// The number of meshes is the number of lines that are exactly "{", counted
// over the whole file before anything else is read.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/TextureGL.h"
#include "render/ligths.h"
#include "scene/Mesh.h"

struct GlApi;

class TGLMultiMesh1 {
public:
    uint16_t MeshCount = 0;     // lines "{" in the scene file (wraps at 65536)
    uint16_t TextureCount = 0;  // low 16 bits of the file's count
    std::vector<TTextureGL> Textures;          // file order, TextureCount entries
    std::vector<TGLMesh1> Meshes;              // file order, MeshCount entries
    std::vector<int32_t> MeshTextureIndexes;   // one per mesh, as read (not range-checked)
    std::vector<std::string> TextureNames;     // one per texture, as read (at most 100 chars)
    std::unique_ptr<TGLligths> Lights;         // none until startup creates and loads it
    // Bytes the arrays of all meshes may take together (see MeshMemoryBudget).
    std::size_t MeshMemoryLimit = vx::kMaxLevelMeshBytes;

    // Loads one texture: Path is the scene file's folder part followed by the
    // name as read. The program passes an uploader, the tools a checker.
    using TextureLoader = std::function<void(TTextureGL& Texture, const std::string& Path,
                                             int32_t MagFilter, int32_t MinFilter)>;

    // Two passes: the first counts the "{" lines, the second reads the
    // textures (LoadTexture called for each, in file order, before any mesh
    // is read; an empty loader loads nothing) and then MeshCount pairs of
    // texture index and mesh block. Errors of the reader or of a block end
    // the load where they occur and leave what was read so far. A file with
    // more "{" lines than blocks reads the extra meshes empty from its end.
    void LoadFromFile(const std::string& FileName, int32_t MagFilter, int32_t MinFilter,
                      const TextureLoader& LoadTexture);
    // Shutdown: Clear on every mesh, counts 0, meshes, texture objects and
    // texture indexes emptied. OpenGL texture names are not deleted here.
    void FreeMeshes();
    // Drops every triangle whose three corners lie inside another mesh whose
    // box overlaps (or touches) its own mesh's box, then recomputes each
    // mesh's bounds (which come out unchanged). Vertex normals are kept.
    void RemoveHiddenTriangles();
    // The same removal, straightforwardly: every ordered pair, every triangle,
    // every plane. Kept for comparison; leaves exactly the same meshes.
    void RemoveHiddenTrianglesScan();
    // Builds every mesh's collision index (TGLMesh1::BuildCollisionIndex);
    // startup calls it once, after hidden-triangle removal.
    void BuildCollisionIndexes();
    // Binds the texture named by the first mesh's index once and draws every
    // mesh with it.
    void Render(const GlApi& gl, bool Lightmaps, bool Textures) const;
};
