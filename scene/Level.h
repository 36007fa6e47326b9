#pragma once
// Level: the surface textures (decoded, not uploaded) and the meshes of one
// scene file. Owns both; nothing here touches OpenGL.
//
// Scene file text format:
//   TextureCount                 (0 to 65535)
//   TextureCount lines: texture file name (the line up to 100 characters,
//                       blanks included; relative to the scene file's folder)
//   then per mesh: its zero-based texture index on one line, then its mesh
//   block (see Mesh.h) beginning with a line that is exactly "{".
// The number of meshes is the number of lines that are exactly "{", counted
// over the whole file before anything else is read. A texture count outside
// 0..65535 or more than 65535 mesh blocks stop the load (CheckLevelCount).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "image/Bmp24.h"
#include "scene/HiddenTriangles.h"
#include "scene/Mesh.h"

namespace vx {

class TextReader;

// What the different surface textures of a level may hold together, decoded
// and in OpenGL (TextureHeldBytes of each file, counted once however often it
// is listed).
constexpr std::size_t kMaxLevelTextureHeldBytes = std::size_t(3) << 29;  // 1.5 GiB

class Level {
public:
    uint16_t MeshCount = 0;     // lines "{" in the scene file (at most 65535)
    uint16_t TextureCount = 0;  // the file's count (0 to 65535)
    // Decoded surface textures, file order, TextureCount entries; an entry is
    // not Valid when its file is not an uncompressed 24-bit BMP. The renderer
    // uploads them; ReleaseTextureImages frees the pixels afterwards.
    std::vector<Bmp24> TextureImages;
    // Per texture entry, the entry whose image it shares: the first entry
    // naming the same file (the same path once resolved), or itself. A shared
    // entry keeps Valid, Problem and the sizes but no pixels: the file is
    // decoded once and uploaded once however often the scene lists it. Empty
    // (as in a level made in code): every entry stands alone.
    std::vector<int32_t> TextureSources;
    std::vector<Mesh> Meshes;                  // file order, MeshCount entries
    std::vector<int32_t> MeshTextureIndexes;   // one per mesh, as read (not range-checked)
    std::vector<std::string> TextureNames;     // one per texture, as read (at most 100 chars)
    // False: LoadFromFile reads the texture names but neither opens nor
    // decodes the files (a headless replay draws nothing).
    bool DecodeTextures = true;
    // Bytes the arrays of all meshes may take together (see MeshMemoryBudget).
    std::size_t MeshMemoryLimit = kMaxLevelMeshBytes;

    // Told the path of a texture that is not an uncompressed 24-bit BMP, at
    // the moment it is read (the program shows "Invalid Bitmap" then).
    using InvalidTextureHandler = std::function<void(const std::string& path)>;

    // Two passes: the first counts the "{" lines, the second decodes the
    // textures (each in file order, before any mesh is read; Path is the
    // scene file's folder part followed by the name as read) and then reads
    // MeshCount pairs of texture index and mesh block. A missing or short
    // texture file throws (reader I/O errors); one that is not a 24-bit BMP
    // goes to onInvalidTexture and the load goes on. Errors of the reader or
    // of a block end the load where they occur and leave what was read so
    // far. A file with more "{" lines than blocks reads the extra meshes
    // empty from its end.
    void LoadFromFile(const std::string& fileName, const InvalidTextureHandler& onInvalidTexture);
    // Frees the decoded texture pixels (once they are uploaded); the entries
    // stay, with their sizes and Valid flags.
    void ReleaseTextureImages();
    // The entry whose pixels texture entry i uses (TextureSources, or i).
    std::size_t TextureSource(std::size_t i) const {
        return i < TextureSources.size() && std::size_t(TextureSources[i]) < TextureImages.size()
                   ? std::size_t(TextureSources[i])
                   : i;
    }
    // Shutdown: Clear on every mesh, counts 0, meshes, texture images and
    // texture indexes emptied.
    void FreeMeshes();
    // Triangles of all meshes together.
    int64_t TriangleTotal() const;
    // Drops every triangle whose three corners lie inside another mesh whose
    // box overlaps (or touches) its own mesh's box, then recomputes each
    // mesh's bounds (which come out unchanged). Vertex normals are kept.
    // The mode says which meshes may enclose: all of them (the default), the
    // closed ones only (removal::IsClosed, as loaded), or none (nothing is
    // dropped).
    void RemoveHiddenTriangles(HiddenTriangleRemoval mode = HiddenTriangleRemoval::AllMeshes);
    // Builds every mesh's collision index (Mesh::BuildCollisionIndex);
    // startup calls it once, after hidden-triangle removal.
    void BuildCollisionIndexes();
    // Every mesh's texture coordinates times factor (startup: 1/64, so that
    // 64 world units are one texture width).
    void ScaleTexCoords(float factor);

private:
    // LoadFromFile's reading, on the open scene file.
    void ReadScene(TextReader& reader, const std::string& fileName,
                   const InvalidTextureHandler& onInvalidTexture);
};

}  // namespace vx
