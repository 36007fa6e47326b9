#include "platform/base/files.h"

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

#include "platform/base/error.h"

namespace vx {

std::string MapPath(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

bool FileExists(const std::string& name) {
    struct stat st {};
    return ::stat(MapPath(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::FILE* OpenForReading(const std::string& name) {
    std::string path = MapPath(name);
    struct stat st {};
    // Only regular files: opening a FIFO blocks, and a device may never end.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) ThrowIoError(5);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f) return f;
    switch (errno) {
        case ENOENT: case ENOTDIR: ThrowIoError(2);
        case EACCES: case EPERM: case EISDIR: ThrowIoError(5);
        case EMFILE: case ENFILE: ThrowIoError(4);
        default: ThrowIoError(3);
    }
}

void CheckArrayCount(long long count, std::size_t elemBytes) {
    if (count < 0) ThrowRangeCheck();
    if (elemBytes != 0 && static_cast<unsigned long long>(count) > kMaxArrayBytes / elemBytes)
        ThrowOutOfMemory();
}

}  // namespace vx
