/*
 * Fills tables of 8-bit key codes from the configuration file. Both loaders pass their own keyword
 * list and table to one shared scan, which stores the key of keyword i in entry i, so a table
 * needs at least as many entries as its list.
 */
#include "config/KeyBindings.h"

#include "config/ConfigScan.h"
#include "config/TextReader.h"

namespace vx {

namespace {

// One scan for the keywords of one table; bindings[i] is keyword i's key.
void LoadBindings(const std::string& fileName, const std::string_view* keywords, std::size_t count,
                  uint8_t* bindings) {
    vx::ConfigScanRules rules;
    rules.Keywords = keywords;
    rules.KeywordCount = count;
    rules.KeywordLength = 8;
    rules.DropSeparator = true;
    rules.SkipMissingFile = true;
    rules.SkipLineAfterValues = false;
    vx::ScanConfigFile(fileName, rules, [&](std::size_t index, vx::TextReader& reader) {
        uint8_t key = reader.ReadChar();
        // The character # itself can only be bound as #35. Numbers wrap at 256: #321 gives 65, the
        // key A.
        if (key == '#') key = static_cast<uint8_t>(reader.ReadInteger() & 0xFF);
        if (key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 'a' + 'A');
        bindings[index] = key;
    });
}

}  // namespace

void LoadKeyBindings(const std::string& fileName, KeyBindings& keyBindings) {
    LoadBindings(fileName, KeyKeywords.data(), KeyKeywords.size(), keyBindings.data());
}

void LoadMoreKeyBindings(const std::string& fileName, MoreKeyBindings& keyBindings) {
    LoadBindings(fileName, MoreKeyKeywords.data(), MoreKeyKeywords.size(), keyBindings.data());
}

}  // namespace vx
