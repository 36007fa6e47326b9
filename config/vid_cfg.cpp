/*
 * Reads the video settings from a configuration file. The shared scanner matches keywords and
 * passes each one's index to a callback, which reads the value into its field. The texel size is
 * checked once the scan is over.
 */
#include "config/vid_cfg.h"

#include <cmath>

#include "config/ConfigScan.h"
#include "config/TextReader.h"

namespace {

// Indices into VideoKeywords.
enum : std::size_t {
    // The order must follow VideoKeywords, because the switch below picks the field by this index
    // alone.
    kSetMagL, kSetMinL, kSetKsjL, kEnbLgmp, kEnbTxmp, kSetMagF, kSetMinF, kSetDevM, kEnbAtls
};

// Only the low byte counts: 1 and 257 mean on, 0 and 2 mean off.
bool ReadFlag(vx::TextReader& reader) { return (reader.ReadInteger() & 0xFF) == 1; }

}  // namespace

void LoadVideoSettings(const std::string& FileName, VideoSettings& Settings) {
    vx::ConfigScanRules rules;
    rules.Keywords = VideoKeywords.data();
    rules.KeywordCount = VideoKeywords.size();
    rules.KeywordLength = 8;
    rules.DropSeparator = true;
    rules.SkipMissingFile = true;
    rules.SkipLineAfterValues = true;
    vx::ScanConfigFile(FileName, rules, [&](std::size_t index, vx::TextReader& reader) {
        switch (index) {
            case kSetMagL: Settings.LightmapMagFilter = reader.ReadInteger(); break;
            case kSetMinL: Settings.LightmapMinFilter = reader.ReadInteger(); break;
            case kSetKsjL: Settings.LightmapTexelSize = static_cast<float>(reader.ReadReal()); break;
            case kEnbLgmp: Settings.LightmapsEnabled = ReadFlag(reader); break;
            case kEnbTxmp: Settings.TexturesEnabled = ReadFlag(reader); break;
            case kSetMagF: Settings.TextureMagFilter = reader.ReadInteger(); break;
            case kSetMinF: Settings.TextureMinFilter = reader.ReadInteger(); break;
            case kSetDevM:
                for (int32_t& v : Settings.DisplayMode) v = reader.ReadInteger();
                break;
            case kEnbAtls: Settings.AtlasEnabled = ReadFlag(reader); break;
        }
    });
    // Texel size is a divisor when edges are measured in texels, so 0 and NaN become 8; negative
    // values pass. Running after the scan, this also covers a value the caller passed in.
    if (Settings.LightmapTexelSize == 0 || std::isnan(Settings.LightmapTexelSize))
        Settings.LightmapTexelSize = 8;
}

void RestoreDisplayMode() {}
