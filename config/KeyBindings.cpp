#include "config/KeyBindings.h"

#include "config/ConfigScan.h"
#include "config/TextReader.h"

namespace vx {

void LoadKeyBindings(const std::string& fileName, KeyBindings& keyBindings) {
    vx::ConfigScanRules rules;
    rules.Keywords = KeyKeywords.data();
    rules.KeywordCount = KeyKeywords.size();
    rules.KeywordLength = 8;
    rules.DropSeparator = true;
    rules.SkipMissingFile = true;
    rules.SkipLineAfterValues = false;
    vx::ScanConfigFile(fileName, rules, [&](std::size_t index, vx::TextReader& reader) {
        uint8_t key = reader.ReadChar();
        if (key == '#') key = static_cast<uint8_t>(reader.ReadInteger() & 0xFF);
        if (key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 'a' + 'A');
        keyBindings[index] = key;
    });
}

}  // namespace vx
