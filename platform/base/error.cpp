/*
 * Builds the texts of the program's errors and throws them as VxError, with the numeric code kept
 * beside the text.
 */
#include "platform/base/error.h"

namespace vx {

std::string DetailText(const ErrorContext& c) {
    std::string out = c.File;
    auto part = [&out](const std::string& text) {
        // The separator depends on what is already there, so a missing file name leaves no leading
        // comma.
        if (!out.empty()) out += ", ";
        out += text;
    };
    if (c.Line > 0) part("line " + std::to_string(c.Line));
    if (!c.Setting.empty()) part(c.Setting);
    if (!c.Note.empty()) out += out.empty() ? c.Note : ": " + c.Note;
    return out;
}

std::string VxError::detail() const { return DetailText(context_); }

std::string IoErrorText(int code) {
    switch (code) {
        case 2: return "File not found";
        case 3: return "Invalid filename";
        case 4: return "Too many open files";
        case 5: return "File access denied";
        case 100: return "Read beyond end of file";
        case 101: return "Disk full";
        case 106: return "Invalid numeric input";
        default: return "I/O error " + std::to_string(code);
    }
}

void ThrowIoError(int code) { throw VxError(IoErrorText(code), code); }
void ThrowIoError(int code, ErrorContext context) {
    throw VxError(IoErrorText(code), code, std::move(context));
}
void ThrowRangeCheck() { throw VxError("Range check error", 201); }
void ThrowOutOfMemory() { throw VxError("Out of memory", 203); }

std::string BoxText(const std::string& message) {
    // An empty message has no last character to look at, so it is tested first and becomes a lone
    // full stop.
    if (!message.empty() && message.back() == '.') return message;
    return message + ".";
}

}  // namespace vx
