#pragma once
// Video settings, read from the configuration file. Filters are OpenGL filter
// enumerants handed to OpenGL unchanged (0 too, which OpenGL rejects, leaving
// its default filtering). No value is range-checked, apart from SET_HTRM,
// whose unknown values fall back to the usual removal.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lighting/LightingSettings.h"

namespace vx {

struct VideoSettings {
    int32_t LightmapMagFilter = 0, LightmapMinFilter = 0;  // SET_MAGL, SET_MINL
    float LightmapTexelSize = 0;  // SET_KSJL: world units per lightmap texel; 8 after loading if 0
    bool LightmapsEnabled = false, TexturesEnabled = false;  // ENB_LGMP, ENB_TXMP
    int32_t TextureMagFilter = 0, TextureMinFilter = 0;      // SET_MAGF, SET_MINF
    int32_t DisplayMode[3] = {0, 0, 0};  // SET_DEVM: read and kept, used nowhere
    // ENB_ATLS: separate-triangle meshes drawn from packed lightmap atlas
    // pages (one bind per page and mesh) instead of one texture per triangle.
    bool AtlasEnabled = false;
    // ENB_MTEX: every mesh drawn with the surface texture its own index
    // names, instead of the first mesh's texture for the whole level.
    bool PerMeshTextures = false;
    // SET_HTRM: which meshes hide the triangles they enclose at load
    // (scene/HiddenTriangles.h): 0 none, 1 every mesh, 2 closed meshes only.
    // Any value other than 0 and 2 reads as 1.
    int32_t HiddenTriangleRemoval = 1;
    // ENB_VBOS: with the atlas on, its batches drawn from vertex arrays (in
    // buffer objects where the driver has them) instead of one vertex call
    // at a time; the same picture.
    bool VertexArrays = false;
    // ENB_CULL: with the vertex arrays, the level cut into chunks, and a
    // chunk not drawn where the view's frustum does not reach it (1, 2 and
    // 3) or where nearer surfaces hide its box: with 1 asked with the
    // driver's occlusion queries, with 3 tested against the depth the frame
    // has drawn, read back; the same picture. 0 (and any other value) draws
    // all.
    int32_t Culling = 0;
    // ENB_SHDW, SET_SMPL, SET_LRAD, ENB_AOCC: how the lightmaps are lit
    // (lighting/LightingSettings.h). Read as given; CheckLightingSettings
    // (lighting/LightmapLimits.h) refuses values out of range before a bake.
    LightingSettings Lighting;
    // ENB_PNGS: screenshots saved as PNG files ("ScrShts\scrshtN.png")
    // instead of BMP files.
    bool PngScreenshots = false;
    // ENB_LMCF: the baked lightmaps kept in the level folder's lightmap file
    // ("lightmaps.vxl", world/LightmapCache.h) and read from it at the next
    // start while everything the bake reads is unchanged; the same picture.
    bool LightmapFile = false;
};

// Keywords in the order they are compared.
inline constexpr std::array<std::string_view, 19> VideoKeywords = {
    "SET_MAGL", "SET_MINL", "SET_KSJL", "ENB_LGMP", "ENB_TXMP", "SET_MAGF",
    "SET_MINF", "SET_DEVM", "ENB_ATLS", "ENB_MTEX", "SET_HTRM", "ENB_SHDW",
    "SET_SMPL", "SET_LRAD", "ENB_AOCC", "ENB_VBOS", "ENB_CULL",
    "ENB_PNGS", "ENB_LMCF",
};

// Sets the settings whose keywords are found; others keep their value. The
// values are integers (a real for SET_KSJL and SET_LRAD, three integers for SET_DEVM);
// the rest of the setting's line is skipped after them. ENB_ flags are on
// exactly when the value's low 8 bits are 1. Afterwards a LightmapTexelSize
// of 0 (or NaN) becomes 8, also when the file is missing, which is no error.
// Throws vx::VxError 106 for a value that does not convert, and "Invalid
// lightmap setting: SET_KSJL ..." for a texel size that is negative or not
// finite (CheckLightmapTexelSize); settings stored before stay and the
// texel-size default is not applied.
void LoadVideoSettings(const std::string& fileName, VideoSettings& settings);

// Refuses a texel size no lightmap can have: a value that, as a 32-bit
// float, is negative or infinite ("Invalid lightmap setting: <name> <value>
// (...)", name as the value was given: "SET_KSJL"). 0 and NaN pass: startup
// takes them as the usual 8.
void CheckLightmapTexelSize(double value, const char* name);

// Run once at shutdown. Does nothing on this platform: the program never
// changes the display mode, so there is nothing to restore.
void RestoreDisplayMode();

}  // namespace vx
