/*
 * Sets three on/off screen options from their keywords in the configuration file; an option whose
 * keyword is absent keeps its value.
 */
#include "config/ScreenSettings.h"

#include "config/ConfigScan.h"
#include "config/TextReader.h"

namespace vx {

namespace {

// Positions in ScreenKeywords: both lists must keep the same order, or a flag would land in
// another option.
enum : std::size_t { kEnbHudb, kEnbFixt, kEnbLoad };

}  // namespace

void LoadScreenSettings(const std::string& fileName, ScreenSettings& settings) {
    ConfigScanRules rules;  // the usual rules: 8 characters, a missing file passed over
    rules.Keywords = ScreenKeywords.data();
    rules.KeywordCount = ScreenKeywords.size();
    ScanConfigFile(fileName, rules, [&](std::size_t index, TextReader& reader) {
        switch (index) {
            case kEnbHudb: settings.OverlayBackdrop = ReadFlag(reader); break;
            case kEnbFixt: settings.FixedTimeStep = ReadFlag(reader); break;
            case kEnbLoad: settings.LoadingScreen = ReadFlag(reader); break;
        }
    });
}

}  // namespace vx
