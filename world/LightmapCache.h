#pragma once
// The level's baked lightmaps kept in the lightmap file (lighting/
// LightmapFile.h) of its folder, with ENB_LMCF: read back at a start whose
// bake would give the same images, baked and written otherwise.
#include <cstdint>
#include <string>
#include <vector>

#include "lighting/LightmapFile.h"
#include "world/World.h"

namespace vx {

// The key of the world's bake: its meshes as loaded (after removal), lights,
// texel size, lighting settings, removal mode and implementation.
Sha256Digest LightmapKeyOf(const World& w);
// Every mesh's triangle count, as the file lists them.
std::vector<int32_t> TriangleCountsOf(const Level& scene);

// The lightmaps of startup: with the world's ENB_LMCF on, the images of the
// lightmap file at filePath when it is valid for this bake; otherwise
// BakeLightmaps, the images also written into the file (a file that cannot
// be written is a note on stderr, and startup goes on). Without ENB_LMCF
// exactly BakeLightmaps, and nothing is read or written. The sink sees the
// same images, in the same order, either way. Returns the file's state as
// found (Missing without ENB_LMCF).
LightmapFileState BakeOrReadLightmaps(const World& w, const LevelLightmapSink& sink,
                                      const ProgressFn& progress,
                                      const std::string& filePath = kLightmapFileName);

// What BakeLightmapFile did.
struct LightmapFileReport {
    std::string Path;                                      // the file written
    LightmapFileState Before = LightmapFileState::Missing;  // as it was found
    long long Triangles = 0;                               // images in the file
    long long Texels = 0;
    uint64_t Bytes = 0;      // the file's size
    double BakeSeconds = 0;  // the bake and the write
};

// The largest lightmap side a bake outside the program takes: what the
// program's OpenGL takes here (GL_MAX_TEXTURE_SIZE, 16,384 with Mesa).
constexpr int32_t kOfflineMaxLightmapSide = 16384;

// Bakes the lightmaps of the level folder (its VXcfg.txt, scene and light
// list, loaded as startup loads them with the fast paths) and writes its
// lightmap file, whatever ENB_LMCF says: the file a later start with
// ENB_LMCF reads. Throws vx::VxError as startup would for a level it cannot
// load or bake (the same limits), and "Cannot create file <path>" (the
// context saying why) when the file cannot be written; no partial file is
// left. Progress as startup reports it.
LightmapFileReport BakeLightmapFile(const std::string& folder, const ProgressFn& progress);

}  // namespace vx
