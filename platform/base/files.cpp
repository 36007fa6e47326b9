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

namespace {

// Writes every byte and syncs them to the disk: 0, or the errno of the first
// failure (a write that takes nothing counts as a full disk).
int WriteAllAndSync(int fd, const void* bytes, std::size_t size) {
    const char* p = static_cast<const char*>(bytes);
    std::size_t left = size;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return ::fsync(fd) != 0 ? errno : 0;
}

}  // namespace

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
    int error = WriteAllAndSync(fd, bytes, size);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(temp.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        fail(error);
    }
}

NewFileFolder::NewFileFolder(const std::string& folder, bool anonymous) : anonymous_(anonymous) {
    // O_PATH: a folder the user may write into but not list still takes files.
    dir_ = ::open(MapPath(folder).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_ < 0) error_ = errno;
}

NewFileFolder::~NewFileFolder() {
    Discard();
    if (dir_ >= 0) ::close(dir_);
}

int NewFileFolder::Look(const std::string& name) const {
    if (dir_ < 0) return error_;
    struct stat st {};
    // Not following a link: a link has the name whatever it leads to.
    if (::fstatat(dir_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return errno == ENOENT ? 0 : errno;
}

void NewFileFolder::Discard() {
    if (file_ >= 0) ::close(file_);  // a nameless file goes with its last descriptor
    file_ = -1;
    if (!temp_.empty()) ::unlinkat(dir_, temp_.c_str(), 0);  // made here, O_EXCL
    temp_.clear();
}

int NewFileFolder::Stage(const void* bytes, std::size_t size) {
    if (dir_ < 0) return error_;
    Discard();
    bytes_ = bytes;
    size_ = size;
    if (!anonymous_) return StageNamed();
    file_ = ::openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (file_ < 0) return StageNamed();  // the file system has no nameless files
    const int error = WriteAllAndSync(file_, bytes_, size_);
    if (error != 0) Discard();
    return error;
}

int NewFileFolder::StageNamed() {
    for (int attempt = 0;; ++attempt) {
        temp_ = ".vxnew." + std::to_string(::getpid()) + "." + std::to_string(attempt) + ".tmp";
        // O_EXCL: never an existing file, never through a link.
        const int fd = ::openat(dir_, temp_.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            int error = WriteAllAndSync(fd, bytes_, size_);
            if (::close(fd) != 0 && error == 0) error = errno;
            if (error != 0) Discard();
            return error;
        }
        const int error = errno;
        temp_.clear();
        if (error != EEXIST || attempt >= 99) return error;
    }
}

int NewFileFolder::Publish(const std::string& name) {
    if (file_ < 0) return temp_.empty() ? EBADF : PublishNamed(name);
    // link() never replaces a name. Through /proc (any user), or straight
    // from the descriptor (needs CAP_DAC_READ_SEARCH).
    const std::string self = "/proc/self/fd/" + std::to_string(file_);
    int linked = ::linkat(AT_FDCWD, self.c_str(), dir_, name.c_str(), AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == EEXIST) return EEXIST;
    if (linked != 0) linked = ::linkat(file_, "", dir_, name.c_str(), AT_EMPTY_PATH);
    if (linked == 0) {
        ::close(file_);
        file_ = -1;
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // The nameless file cannot be named here: write the bytes again under a
    // hidden name and name that.
    Discard();
    const int error = StageNamed();
    return error != 0 ? error : PublishNamed(name);
}

int NewFileFolder::PublishNamed(const std::string& name) {
    if (::renameat2(dir_, temp_.c_str(), dir_, name.c_str(), RENAME_NOREPLACE) == 0) {
        temp_.clear();
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
    // No RENAME_NOREPLACE here: a second name, then the temporary one goes.
    if (::linkat(dir_, temp_.c_str(), dir_, name.c_str(), 0) == 0) {
        Discard();
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
    // Nor hard links: look, then rename. Only a file made under the name in
    // the moment between the two could be replaced.
    if (const int look = Look(name)) return look;
    if (::renameat(dir_, temp_.c_str(), dir_, name.c_str()) != 0) return errno;
    temp_.clear();
    return 0;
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
