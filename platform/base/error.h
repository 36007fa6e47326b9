#pragma once
// The one error type of the program. It carries the exact text the user sees
// in the error box (without the full stop the box adds) and, for I/O errors,
// the numeric code. Thrown where a fault is found, caught once by the shell.
#include <stdexcept>
#include <string>

namespace vx {

class VxError : public std::runtime_error {
public:
    explicit VxError(const std::string& text, int code = 0)
        : std::runtime_error(text), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// Run-time I/O error codes and their texts: 2 "File not found",
// 3 "Invalid filename", 4 "Too many open files", 5 "File access denied",
// 100 "Read beyond end of file", 101 "Disk full", 106 "Invalid numeric input",
// any other "I/O error <code>".
std::string IoErrorText(int code);
[[noreturn]] void ThrowIoError(int code);

// Errors of the array sizing of file readers.
[[noreturn]] void ThrowRangeCheck();   // "Range check error"
[[noreturn]] void ThrowOutOfMemory();  // "Out of memory"

// The text shown in an error box: the message with a full stop added when it
// does not already end with one.
std::string BoxText(const std::string& message);

}  // namespace vx
