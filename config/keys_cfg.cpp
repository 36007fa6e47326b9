/*
 * Fills the key bindings from a configuration file, using each matched keyword's index as the slot
 * to store its key in.
 */
#include "config/keys_cfg.h"

#include "config/ConfigScan.h"
#include "config/TextReader.h"

void LoadKeyBindings(const std::string& FileName, TKeyBindings& KeyBindings) {
    vx::ConfigScanRules rules;
    rules.Keywords = KeyKeywords.data();
    rules.KeywordCount = KeyKeywords.size();
    rules.KeywordLength = 8;
    rules.DropSeparator = true;
    rules.SkipMissingFile = true;
    rules.SkipLineAfterValues = false;
    vx::ScanConfigFile(FileName, rules, [&](std::size_t index, vx::TextReader& reader) {
        uint8_t key = reader.ReadChar();
        // After '#' the key is a number cut to its low byte, so 300 gives 44; 97 still becomes 65
        // below.
        if (key == '#') key = static_cast<uint8_t>(reader.ReadInteger() & 0xFF);
        if (key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 'a' + 'A');
        KeyBindings[index] = key;
    });
}
