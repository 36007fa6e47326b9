#pragma once
// The one scan of the configuration file that the key, video and player
// readers share. A setting is "/" followed directly by a keyword; everything
// else is passed over one character at a time, so the three families and any
// free text may be mixed. Each reader knows only its own keywords.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace vx {

class TextReader;

struct ConfigScanRules {
    // Keywords in the order they are compared. Exact match: same length,
    // same characters, case counts.
    const std::string_view* Keywords = nullptr;
    std::size_t KeywordCount = 0;
    // Characters read as the keyword after "/" (fewer when the line ends).
    std::size_t KeywordLength = 8;
    // One character after the keyword is read and dropped, whatever it is.
    bool DropSeparator = true;
    // A file that does not exist is passed over silently; otherwise opening
    // it fails with I/O error 2.
    bool SkipMissingFile = true;
    // The rest of the line is skipped after a matched keyword's values.
    bool SkipLineAfterValues = true;
};

// Reads the values of keyword number index (into Keywords) from the reader.
// It stores each value as soon as it is read, so an error part-way through
// keeps what came before.
using ConfigValueReader = std::function<void(std::size_t index, TextReader& reader)>;

// Scans the whole file once. Errors of the reads (106 for a value that does
// not convert, open errors) propagate at once; settings stored before stay.
void ScanConfigFile(const std::string& fileName, const ConfigScanRules& rules,
                    const ConfigValueReader& readValues);

// An ENB_ flag's value: on exactly when the whole number's low 8 bits are 1
// (257 is on, 2 is off).
bool ReadFlag(TextReader& reader);

}  // namespace vx
