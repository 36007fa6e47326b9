#pragma once
// File names as the data files write them use '\' between folders; on this
// platform they open with '/'. Every path that reaches the file system goes
// through MapPath.
#include <cstddef>
#include <cstdio>
#include <string>

namespace vx {

std::string MapPath(const std::string& name);

// True only for an existing regular file (after MapPath).
bool FileExists(const std::string& name);

// The process's working directory ("?" when it cannot be told).
std::string WorkingDirectory();

// The context of a file that does not exist: its name as the file system
// sees it and, for a relative name, the folder it was looked for in.
struct ErrorContext;
ErrorContext MissingFileContext(const std::string& name);

// Opens a file for reading and maps errno to the I/O error codes
// (2 missing, 5 access denied, 4 too many open files, 3 otherwise). Anything
// but a regular file (a folder, a FIFO, a device) is 5 as well.
// The error names the file and why (ErrorContext). Returns a FILE* the
// caller closes.
std::FILE* OpenForReading(const std::string& name);

// Writes bytes as the file name (after MapPath), whole or not at all: into a
// new temporary file in the same folder, which then takes the name (an
// existing file of that name is replaced at once). On failure nothing is
// left behind and a VxError "Cannot create file <name>" is thrown, its
// context saying why.
void WriteFileAtomically(const std::string& name, const void* bytes, std::size_t size);

// Largest number of array elements a file count may ask for before the
// reader refuses it with "Out of memory" (nothing is allocated first).
// Sized so that no single array a level asks for exceeds about 1 GiB.
constexpr std::size_t kMaxArrayBytes = std::size_t(1) << 30;

// Checks a count read from a file before arrays of elemBytes per entry are
// sized from it: negative -> "Range check error", more than kMaxArrayBytes in
// all -> "Out of memory".
void CheckArrayCount(long long count, std::size_t elemBytes);

// The most meshes, textures or lights one level may have: their counts are
// 16-bit.
constexpr long long kMaxLevelCount = 65535;

// Checks one of those counts as a file gives it, before anything is sized
// from it: negative -> "Range check error" (the context's note names the
// count); above kMaxLevelCount -> "Too many <what>: <fileName> gives
// <count>, more than the 65535 a level may have".
void CheckLevelCount(long long count, const char* what, const std::string& fileName);

}  // namespace vx
