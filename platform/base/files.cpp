#include "platform/base/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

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

std::string WorkingDirectory() {
    std::string dir(4096, '\0');
    if (!::getcwd(dir.data(), dir.size())) return "?";
    dir.resize(std::strlen(dir.c_str()));
    return dir;
}

ErrorContext MissingFileContext(const std::string& name) {
    ErrorContext context;
    context.File = MapPath(name);
    context.MissingFile = true;
    context.Note = !context.File.empty() && context.File[0] == '/'
                       ? "no such file"
                       : "no such file in the working directory " + WorkingDirectory();
    return context;
}

std::FILE* OpenForReading(const std::string& name) {
    std::string path = MapPath(name);
    ErrorContext context;
    context.File = path;
    struct stat st {};
    // Only regular files: opening a FIFO blocks, and a device may never end.
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        context.Note = S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file";
        ThrowIoError(5, context);
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f) return f;
    const int error = errno;
    context.Note = std::strerror(error);
    switch (error) {
        case ENOENT: case ENOTDIR: ThrowIoError(2, MissingFileContext(name));
        case EACCES: case EPERM: case EISDIR: ThrowIoError(5, context);
        case EMFILE: case ENFILE: ThrowIoError(4, context);
        default: ThrowIoError(3, context);
    }
}

void WriteFileAtomically(const std::string& name, const void* bytes, std::size_t size) {
    const std::string path = MapPath(name);
    ErrorContext context;
    context.File = path;
    auto fail = [&](int error) {
        context.Note = std::strerror(error);
        if (error == ENOENT) {
            const std::size_t slash = path.find_last_of('/');
            if (slash != std::string::npos)
                context.Note = "the folder " + path.substr(0, slash) + " does not exist";
        }
        throw VxError("Cannot create file " + name, 0, context);
    };
    // The temporary file: hidden, in the same folder (so that the rename
    // stays on one file system), named after the process so that two
    // programs never share one.
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        temp = folder + "." + base + "." + std::to_string(::getpid()) + "." +
               std::to_string(attempt) + ".tmp";
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 99)) fail(errno);
    }
    const char* p = static_cast<const char*>(bytes);
    std::size_t left = size;
    int error = 0;
    while (left > 0 && error == 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        fail(error);
    }
}

void CheckArrayCount(long long count, std::size_t elemBytes) {
    if (count < 0) ThrowRangeCheck();
    if (elemBytes != 0 && static_cast<unsigned long long>(count) > kMaxArrayBytes / elemBytes)
        ThrowOutOfMemory();
}

void CheckLevelCount(long long count, const char* what, const std::string& fileName) {
    if (count < 0) {
        ErrorContext context;
        context.Note = "a count of " + std::to_string(count) + " " + what + " (0 to " +
                       std::to_string(kMaxLevelCount) + ")";
        throw VxError("Range check error", 201, std::move(context));
    }
    if (count > kMaxLevelCount)
        throw VxError("Too many " + std::string(what) + ": " + fileName + " gives " +
                      std::to_string(count) + ", more than the " +
                      std::to_string(kMaxLevelCount) + " a level may have");
}

}  // namespace vx
