#pragma once
// The one error type of the program. It carries the exact text the user sees
// in the error box (without the full stop the box adds) and, for I/O errors,
// the numeric code. Thrown where a fault is found, caught once by the shell.
//
// Besides the box text an error may carry where it was found: the file, the
// line, the setting being read, what was wrong there. The box never shows
// these (its text stays as it always was); the line printed on stderr before
// the box text does, so that a newcomer can find the fault.
#include <stdexcept>
#include <string>
#include <utility>

namespace vx {

struct ErrorContext {
    std::string File;     // the file the fault is in, '/' between folders
    long long Line = 0;   // 1-based line in File; 0: not known
    std::string Setting;  // the setting being read, as written ("/SET_MAGL")
    std::string Note;     // what was wrong there ("\"linear\" is not a number")
    bool MissingFile = false;  // File does not exist
};

class VxError : public std::runtime_error {
public:
    explicit VxError(const std::string& text, int code = 0)
        : std::runtime_error(text), code_(code) {}
    VxError(const std::string& text, int code, ErrorContext context)
        : std::runtime_error(text), code_(code), context_(std::move(context)) {}
    int code() const { return code_; }

    const ErrorContext& context() const { return context_; }
    // Readers add what they know on the way out; a field already set by a
    // reader nearer the fault is kept.
    ErrorContext& context() { return context_; }

    // The context as one line ("VXcfg.txt, line 12, /SET_MAGL: \"linear\" is
    // not a number"); empty when there is none.
    std::string detail() const;

private:
    int code_;
    ErrorContext context_;
};

// The context as one line (see VxError::detail).
std::string DetailText(const ErrorContext& context);

// Run-time I/O error codes and their texts: 2 "File not found",
// 3 "Invalid filename", 4 "Too many open files", 5 "File access denied",
// 100 "Read beyond end of file", 101 "Disk full", 106 "Invalid numeric input",
// any other "I/O error <code>".
std::string IoErrorText(int code);
[[noreturn]] void ThrowIoError(int code);
[[noreturn]] void ThrowIoError(int code, ErrorContext context);

// Errors of the array sizing of file readers.
[[noreturn]] void ThrowRangeCheck();   // "Range check error"
[[noreturn]] void ThrowOutOfMemory();  // "Out of memory"

// The text shown in an error box: the message with a full stop added when it
// does not already end with one.
std::string BoxText(const std::string& message);

}  // namespace vx
