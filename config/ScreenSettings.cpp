#include "config/ScreenSettings.h"

#include "config/ConfigScan.h"
#include "config/TextReader.h"

namespace vx {

namespace {

enum : std::size_t { kEnbHudb, kEnbFixt, kEnbLoad };

bool ReadFlag(TextReader& reader) { return (reader.ReadInteger() & 0xFF) == 1; }

}  // namespace

void LoadScreenSettings(const std::string& fileName, ScreenSettings& settings) {
    ConfigScanRules rules;
    rules.Keywords = ScreenKeywords.data();
    rules.KeywordCount = ScreenKeywords.size();
    rules.KeywordLength = 8;
    rules.DropSeparator = true;
    rules.SkipMissingFile = true;
    rules.SkipLineAfterValues = true;
    ScanConfigFile(fileName, rules, [&](std::size_t index, TextReader& reader) {
        switch (index) {
            case kEnbHudb: settings.OverlayBackdrop = ReadFlag(reader); break;
            case kEnbFixt: settings.FixedTimeStep = ReadFlag(reader); break;
            case kEnbLoad: settings.LoadingScreen = ReadFlag(reader); break;
        }
    });
}

}  // namespace vx
