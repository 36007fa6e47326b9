/*
 * Fills a VideoSettings from the configuration file. A scan driven by the keyword table calls back
 * with a keyword's index and the reader, and a switch reads the values that belong to it straight
 * into the caller's struct, so an error thrown midway leaves earlier values in place. Once the
 * scan has returned, a texel size that is still 0 gets its default. The texel-size check is a
 * function of its own and runs before the value is stored.
 */
#include "config/VideoSettings.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "config/ConfigScan.h"
#include "config/TextReader.h"
#include "platform/base/error.h"

namespace vx {

namespace {

// Indices into VideoKeywords.
enum : std::size_t {
    // The order must match VideoKeywords entry by entry: kSetKsjL is 2 because "SET_KSJL" stands
    // at index 2. A keyword inserted in one list only would send the later ones to the wrong case.
    kSetMagL, kSetMinL, kSetKsjL, kEnbLgmp, kEnbTxmp, kSetMagF, kSetMinF, kSetDevM, kEnbAtls,
    kEnbMtex, kSetHtrm, kEnbShdw, kSetSmpl, kSetLrad, kEnbAocc, kEnbVbos, kEnbCull,
    kEnbPngs, kEnbLmcf
};

// 0 and 2 are removal modes of their own; anything else is the usual one, 1.
int32_t ReadRemovalMode(vx::TextReader& reader) {
    // The whole integer is compared, without a mask: 256 and -1 both give 1. A keyword with no
    // value before the end of the file reads as 0.
    const int32_t value = reader.ReadInteger();
    return value == 0 || value == 2 ? value : 1;
}

// 1 (frustum and occlusion) and 2 (frustum only); anything else is off.
int32_t ReadCullingMode(vx::TextReader& reader) {
    // Only the low 8 bits count: 258 reads as 2, 4 as 0; 3 is kept too.
    const int32_t value = reader.ReadInteger() & 0xFF;
    return value >= 1 && value <= 3 ? value : 0;
}

}  // namespace

void LoadVideoSettings(const std::string& fileName, VideoSettings& settings) {
    vx::ConfigScanRules rules;
    rules.Keywords = VideoKeywords.data();
    rules.KeywordCount = VideoKeywords.size();
    // Every entry of VideoKeywords has exactly this length; a new one must too.
    rules.KeywordLength = 8;
    rules.DropSeparator = true;
    rules.SkipMissingFile = true;
    rules.SkipLineAfterValues = true;
    vx::ScanConfigFile(fileName, rules, [&](std::size_t index, vx::TextReader& reader) {
        switch (index) {
            case kSetMagL: settings.LightmapMagFilter = reader.ReadInteger(); break;
            case kSetMinL: settings.LightmapMinFilter = reader.ReadInteger(); break;
            case kSetKsjL: {
                const double size = reader.ReadReal();
                // Checked before the store, so a refused size leaves the old one standing.
                CheckLightmapTexelSize(size, "SET_KSJL");
                settings.LightmapTexelSize = static_cast<float>(size);
                break;
            }
            case kEnbLgmp: settings.LightmapsEnabled = ReadFlag(reader); break;
            case kEnbTxmp: settings.TexturesEnabled = ReadFlag(reader); break;
            case kSetMagF: settings.TextureMagFilter = reader.ReadInteger(); break;
            case kSetMinF: settings.TextureMinFilter = reader.ReadInteger(); break;
            case kSetDevM:
                // Numeric reads cross line ends: with fewer than three numbers on the line, the
                // next line's first token is taken as a value, and error 106 follows if it is no
                // number.
                for (int32_t& v : settings.DisplayMode) v = reader.ReadInteger();
                break;
            case kEnbAtls: settings.AtlasEnabled = ReadFlag(reader); break;
            case kEnbMtex: settings.PerMeshTextures = ReadFlag(reader); break;
            case kSetHtrm: settings.HiddenTriangleRemoval = ReadRemovalMode(reader); break;
            case kEnbShdw: settings.Lighting.Shadows = ReadFlag(reader); break;
            case kSetSmpl: settings.Lighting.SamplesPerSide = reader.ReadInteger(); break;
            case kSetLrad:
                settings.Lighting.LightRadius = static_cast<float>(reader.ReadReal());
                break;
            case kEnbAocc: settings.Lighting.AmbientOcclusion = ReadFlag(reader); break;
            case kEnbVbos: settings.VertexArrays = ReadFlag(reader); break;
            case kEnbCull: settings.Culling = ReadCullingMode(reader); break;
            case kEnbPngs: settings.PngScreenshots = ReadFlag(reader); break;
            case kEnbLmcf: settings.LightmapFile = ReadFlag(reader); break;
        }
    });
    // Also catches a tiny size such as 1e-50, which became 0 as a float.
    if (settings.LightmapTexelSize == 0 || std::isnan(settings.LightmapTexelSize))
        settings.LightmapTexelSize = 8;
}

void CheckLightmapTexelSize(double value, const char* name) {
    const float size = static_cast<float>(value);  // as the lightmaps use it
    // NaN fails every comparison, so it needs its own test.
    if (size == 0 || std::isnan(size) || (size > 0 && std::isfinite(size))) return;
    char text[32];
    // Prints the double as given, so 1e39 shows as 1e+39, not as the infinity it becomes.
    std::snprintf(text, sizeof text, "%g", value);
    throw vx::VxError("Invalid lightmap setting: " + std::string(name) + " " + text +
                      " (a texel size of more than 0 world units, finite; 0 for the usual 8)");
}

void RestoreDisplayMode() {}

}  // namespace vx
