#include "config/ConfigScan.h"

#include "config/TextReader.h"
#include "platform/base/error.h"
#include "platform/base/files.h"

namespace vx {

void ScanConfigFile(const std::string& fileName, const ConfigScanRules& rules,
                    const ConfigValueReader& readValues) {
    if (rules.SkipMissingFile && !FileExists(fileName)) return;
    TextReader reader(fileName);
    // Eof is tested after each pass, so an empty file still runs one pass,
    // which reads the end-of-file character and stops.
    do {
        if (reader.ReadChar() != '/') continue;
        std::string keyword = reader.ReadString(rules.KeywordLength);
        if (rules.DropSeparator) reader.ReadChar();
        for (std::size_t i = 0; i < rules.KeywordCount; ++i) {
            if (keyword != rules.Keywords[i]) continue;
            try {
                readValues(i, reader);
            } catch (VxError& e) {
                // The setting whose value did not read.
                if (e.context().Setting.empty()) e.context().Setting = "/" + keyword;
                throw;
            }
            if (rules.SkipLineAfterValues) reader.ReadLn();
            break;
        }
    } while (!reader.Eof());
    reader.Close();
}

bool ReadFlag(TextReader& reader) { return (reader.ReadInteger() & 0xFF) == 1; }

}  // namespace vx
