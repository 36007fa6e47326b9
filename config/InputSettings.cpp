#include "config/InputSettings.h"

#include <cstdio>

#include "config/ConfigScan.h"
#include "config/TextReader.h"
#include "platform/base/error.h"

namespace vx {

namespace {

enum : std::size_t { kSetMsen, kEnbInvy, kSetGsen, kEnbGpad, kEnbAlte };

// A turning rate of 0 to kMaxDegrees (0 turns nothing); anything else,
// NaN and infinities too, is refused with the keyword and the value.
double ReadDegrees(TextReader& reader, const char* keyword, const char* unit) {
    const double v = reader.ReadReal();
    if (!(v >= 0 && v <= InputSettings::kMaxDegrees)) {
        char text[160];
        std::snprintf(text, sizeof text, "Invalid input setting: %s %g (0 to %g degrees %s)",
                      keyword, v, InputSettings::kMaxDegrees, unit);
        throw VxError(text);
    }
    return v;
}

}  // namespace

void LoadInputSettings(const std::string& fileName, InputSettings& settings) {
    ConfigScanRules rules;  // the usual rules: 8 characters, a missing file passed over
    rules.Keywords = InputKeywords.data();
    rules.KeywordCount = InputKeywords.size();
    ScanConfigFile(fileName, rules, [&](std::size_t index, TextReader& reader) {
        switch (index) {
            case kSetMsen:
                settings.MouseDegreesPerPixel = ReadDegrees(reader, "SET_MSEN", "a pixel");
                break;
            case kEnbInvy: settings.InvertVertical = ReadFlag(reader); break;
            case kSetGsen:
                settings.GamepadDegreesPerFrame = ReadDegrees(reader, "SET_GSEN", "a frame");
                break;
            case kEnbGpad: settings.GamepadEnabled = ReadFlag(reader); break;
            case kEnbAlte: settings.WindowToggle = ReadFlag(reader); break;
        }
    });
}

}  // namespace vx
