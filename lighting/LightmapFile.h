#pragma once
// The lightmap file: every baked lightmap image of a level kept in one file
// in the level's folder, so that a later start that would bake exactly the
// same images reads them instead.
//
// Whether the images still fit is told by a key: a SHA-256 of everything the
// bake reads (LightmapKey). Anything that does not check out - another key,
// a short, damaged or foreign file, another format version, a folder or a
// FIFO in its place, a file that cannot be read - reads as no file: the
// caller bakes. Nothing here throws for a bad file.
//
// Layout (numbers in the machine's byte order, little-endian here):
//   header, 128 bytes:
//     0   magic "VXLMAPS" 0x1A
//     8   u32 format version (kLightmapFileVersion), u32 header size (128)
//     16  key: 32 bytes (LightmapKey)
//     48  u64 mesh count, u64 image count, u64 texel count, u64 payload bytes
//     80  SHA-256 of the payload
//     112 the first 16 bytes of the SHA-256 of bytes 0..111
//   payload:
//     u32 triangle count of every mesh
//     every image in mesh and triangle order: u16 width, u16 height,
//     6 f32 corner coordinates (U V of P1, P2, P3), then width x height
//     texel bytes, row 0 first (the images are grey: one byte a texel)
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lighting/Lightmap.h"
#include "lighting/LightingSettings.h"
#include "lighting/Sha256.h"

namespace vx {

class LightList;
class Mesh;

// The file's name in the level folder.
constexpr const char* kLightmapFileName = "lightmaps.vxl";
constexpr uint32_t kLightmapFileVersion = 1;
// The baker's version: bumped whenever a change of the bake (plain or lit,
// fast or straightforward, the layout of the images) changes any image, so
// that files of the earlier bake read as stale.
constexpr uint32_t kLightmapBakeVersion = 1;
constexpr std::size_t kLightmapFileHeaderSize = 128;

// Everything the bake's images depend on beyond the geometry and lights.
struct LightmapBakeInputs {
    float TexelSize = 8;
    LightingSettings Lighting;
    int32_t RemovalMode = 1;     // SET_HTRM as applied (scene/HiddenTriangles.h)
    int32_t Implementation = 0;  // 0 the fast paths, 1 the straightforward ones
};

// The key of a bake: SHA-256 over the baker's version, the inputs, the
// lights as read and every mesh's kept geometry as the bake reads it
// (vertices, faces and face normals after hidden-triangle removal).
Sha256Digest LightmapKey(const std::vector<Mesh>& meshes, const LightList& lights,
                         const LightmapBakeInputs& inputs);

enum class LightmapFileState {
    Valid,       // the key matches and every byte checks out
    Missing,     // no file of that name
    Stale,       // a sound file of another key, level shape or format version
    Damaged,     // short, corrupt or foreign
    Unreadable,  // a folder, FIFO or device in its place, or it cannot be read
};
const char* LightmapFileStateName(LightmapFileState state);  // "valid", "missing", ...

// Receives image Triangle of mesh Mesh (valid only during the call).
using LightmapFileSink =
    std::function<void(std::size_t mesh, std::size_t triangle, const LightmapImage& image)>;

// Reads the file at path (already mapped) in one go and checks it against the
// key and every mesh's triangle count. Only when it is Valid, and only after
// the whole file is checked, each image goes to the sink in order (sink may
// be empty: a check only). A regular file only: a FIFO is never opened for
// reading, a folder never read.
LightmapFileState ReadLightmapFile(const std::string& path, const Sha256Digest& key,
                                   const std::vector<int32_t>& triangleCounts,
                                   const LightmapFileSink& sink);

// Writes the file while the bake runs: the images are added in order as they
// come, into a new temporary file in the same folder; Finish syncs it and
// gives it the name, replacing the old file at once. Until then, and after
// any failure (also a kill), the old file stays as it was, or none. Two
// writers never share a temporary file. A failure never throws: Add stops
// taking images, Finish says why.
class LightmapFileWriter {
public:
    LightmapFileWriter(const std::string& path, const Sha256Digest& key,
                       const std::vector<int32_t>& triangleCounts);
    ~LightmapFileWriter();  // removes the temporary file unless finished
    LightmapFileWriter(const LightmapFileWriter&) = delete;
    LightmapFileWriter& operator=(const LightmapFileWriter&) = delete;

    void Add(const LightmapImage& image);
    // "" when the file is in place, otherwise why it is not (nothing left).
    std::string Finish();
    uint64_t Bytes() const { return kLightmapFileHeaderSize + payload_; }

private:
    void Put(const void* bytes, std::size_t size);
    void Flush();
    void Fail(const std::string& why);
    std::string NewTempName() const;
    bool NameTemporary();

    std::string path_, folder_, base_;
    std::string temp_;  // the temporary name, once the file has one
    int fd_ = -1;
    std::string error_;
    Sha256Digest key_{};
    Sha256 payloadHash_;
    std::vector<int32_t> counts_;
    uint64_t images_ = 0, expected_ = 0, texels_ = 0, payload_ = 0;
    std::vector<uint8_t> buffer_;
    bool finished_ = false;
};

}  // namespace vx
