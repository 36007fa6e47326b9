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

// A folder that takes new files, each written whole before it gets a name and
// then given only a name nothing has: never written through a link, never
// replacing or removing anything it did not make. The folder is opened once
// (a link to a folder is followed: its user made it) and every name is taken
// inside that open folder, so it cannot be swapped for another mid-way.
//
//   NewFileFolder folder("ScrShts");
//   if (folder.Error() == 0 && folder.Stage(bytes, size) == 0)
//       for (name : candidates)
//           if (folder.Look(name) == 0 && folder.Publish(name) != EEXIST) break;
//
// The bytes wait in a file without a name (O_TMPFILE): a program killed
// mid-write leaves nothing. Where the file system has no such files, they
// wait under a hidden name ".vxnew.<pid>.<n>.tmp" instead, removed on any
// failure; only a kill can leave one behind, and it never looks like a file
// the program reads or numbers.
class NewFileFolder {
public:
    // anonymous false: always the hidden temporary name (tests of that way).
    explicit NewFileFolder(const std::string& folder, bool anonymous = true);
    ~NewFileFolder();
    NewFileFolder(const NewFileFolder&) = delete;
    NewFileFolder& operator=(const NewFileFolder&) = delete;

    // 0, or the errno of opening the folder (ENOENT: none, ENOTDIR: not a
    // folder).
    int Error() const { return error_; }

    // 0 when nothing has the name in the folder; EEXIST when anything has
    // it: a file, a folder, a link (even one that leads nowhere), a FIFO, a
    // device; otherwise the errno of looking (the name is then not free).
    int Look(const std::string& name) const;

    // Writes the bytes, whole and synced, into a file no name shows yet.
    // 0, or the errno of the failure (nothing is left behind). The bytes
    // must stay until Publish succeeds (a way of naming the file that the
    // file system refuses is tried again with them).
    int Stage(const void* bytes, std::size_t size);

    // Gives the staged file the name (no '/') if nothing has it: 0. EEXIST
    // when something has it (the file stays staged for another name); any
    // other errno on failure.
    int Publish(const std::string& name);

private:
    int StageNamed();
    int PublishNamed(const std::string& name);
    void Discard();

    int dir_ = -1;
    int error_ = 0;
    bool anonymous_;
    int file_ = -1;     // the nameless file, staged
    std::string temp_;  // the hidden temporary name, staged
    const void* bytes_ = nullptr;
    std::size_t size_ = 0;
};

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
