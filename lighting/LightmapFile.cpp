/*
 * Saves a bake's grey images to disk and restores them, using SHA-256 digests to decide whether
 * stored bytes may be used. The digest from LightmapKey goes both to the LightmapFileWriter
 * constructor and to ReadLightmapFile, which agree on the byte layout through Store, Load and the
 * shared offsets. The writer is constructed, given one Add per triangle in mesh order, then closed
 * by Finish; output is hashed as it enters buffer_, and the first reason kept in error_ stops
 * further output. The reader checks the header, key, payload hash and record sizes in that order,
 * then walks the records a second time to hand out images.
 */
#include "lighting/LightmapFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

#include "lighting/Lights.h"
#include "scene/Mesh.h"

namespace vx {

namespace {

constexpr char kMagic[8] = {'V', 'X', 'L', 'M', 'A', 'P', 'S', 0x1A};
// 28 bytes in front of the texels. A 4 x 8 image therefore takes 28 + 32 = 60 bytes.
constexpr std::size_t kRecordHead = 2 + 2 + 6 * 4;  // width, height, coordinates
// The header's own hash covers the bytes before it: 112 hashed bytes plus 16 stored hash bytes
// fill the 128-byte header.
constexpr std::size_t kHeaderHashed = 112;

// Padding inside these types would carry indeterminate bytes into the hash, and equal geometry
// could then give different keys.
static_assert(sizeof(Vec3f) == 12 && sizeof(TriangleIndices) == 12 && sizeof(TexCoord) == 8,
              "the key and the file take these as packed numbers");
static_assert(std::is_trivially_copyable<LightParams>::value && sizeof(LightParams) == 8, "");

// Hashes the raw bytes, so the width of T is part of the key: changing a field's type changes the
// key even when its value stays the same. Likewise 0.0f and -0.0f hash differently.
template <typename T>
void HashValue(Sha256& h, const T& value) {
    static_assert(std::is_trivially_copyable<T>::value, "");
    h.Update(&value, sizeof value);
}

// The element count goes in before the elements, so neighbouring arrays cannot run together: {a,
// b} then {c} hashes differently from {a} then {b, c}. The count is limited to the vector's
// length, so nothing is read past its end.
template <typename T>
void HashArray(Sha256& h, const std::vector<T>& items, std::size_t count) {
    count = std::min(count, items.size());
    HashValue(h, uint64_t(count));
    if (count > 0) h.Update(items.data(), count * sizeof(T));
}

// Copies instead of casting the pointer, because a record may start at an odd offset: a 1 x 1
// image has a single texel byte. The type of the argument sets how many bytes are written, so
// callers cast where the file has a fixed width.
template <typename T>
void Store(uint8_t* at, const T& value) {
    std::memcpy(at, &value, sizeof value);
}
template <typename T>
T Load(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Reads size bytes at offset; false on an error or a short file.
bool ReadAll(int fd, uint8_t* to, std::size_t size, uint64_t offset) {
    while (size > 0) {
        // pread takes its own offset and may return fewer bytes than asked, so the loop advances
        // by what arrived. A request above 1 GiB is split over several turns.
        const ssize_t got = ::pread(fd, to, std::min<std::size_t>(size, std::size_t(1) << 30), off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        // Zero means the file ended before size bytes were read.
        if (got <= 0) return false;
        to += got;
        offset += uint64_t(got);
        size -= std::size_t(got);
    }
    return true;
}

// A power of two has a single bit set: 16 & 15 is 0 and passes, 12 & 11 is 8 and fails. Zero needs
// its own test because 0 & anything is 0.
bool IsSide(uint16_t side) { return side != 0 && (side & (side - 1)) == 0; }

}  // namespace

// The order and width of these updates define the key. An input added to the bake must be hashed
// here too, or a file baked with another value of it would still read as Valid.
Sha256Digest LightmapKey(const std::vector<Mesh>& meshes, const LightList& lights,
                         const LightmapBakeInputs& inputs) {
    Sha256 h;
    static const char kDomain[] = "VX lightmap bake";
    h.Update(kDomain, sizeof kDomain);
    HashValue(h, kLightmapBakeVersion);
    HashValue(h, inputs.TexelSize);
    HashValue(h, uint8_t(inputs.Lighting.Shadows));
    HashValue(h, inputs.Lighting.SamplesPerSide);
    HashValue(h, inputs.Lighting.LightRadius);
    HashValue(h, uint8_t(inputs.Lighting.AmbientOcclusion));
    HashValue(h, inputs.RemovalMode);
    HashValue(h, inputs.Implementation);
    // Count is hashed beside the full arrays because UsableLights takes the smaller of Count and
    // the array lengths; Count alone can change which lights are used.
    HashValue(h, lights.Count);
    HashArray(h, lights.Positions, lights.Positions.size());
    HashArray(h, lights.Params, lights.Params.size());
    HashValue(h, uint64_t(meshes.size()));
    for (const Mesh& mesh : meshes) {
        // A negative count hashes no faces or normals. Entries beyond TriangleCount stay out of
        // the key, while the vertex array goes in whole.
        const std::size_t triangles = mesh.TriangleCount > 0 ? std::size_t(mesh.TriangleCount) : 0;
        HashValue(h, mesh.TriangleCount);
        HashValue(h, mesh.VertexCount);
        HashArray(h, mesh.Vertices, mesh.Vertices.size());
        HashArray(h, mesh.Faces, triangles);
        HashArray(h, mesh.FaceNormals, triangles);
    }
    return h.Final();
}

const char* LightmapFileStateName(LightmapFileState state) {
    switch (state) {
        case LightmapFileState::Valid: return "valid";
        case LightmapFileState::Missing: return "missing";
        case LightmapFileState::Stale: return "stale";
        case LightmapFileState::Damaged: return "damaged";
        case LightmapFileState::Unreadable: return "unreadable";
    }
    return "?";
}

LightmapFileState ReadLightmapFile(const std::string& path, const Sha256Digest& key,
                                   const std::vector<int32_t>& triangleCounts,
                                   const LightmapFileSink& sink) {
    // O_NONBLOCK: opening a FIFO neither waits for a writer nor is read; it
    // is told apart by fstat at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // Only a missing name gives Missing; other failures, such as denied permission, give
    // Unreadable.
    if (fd < 0) return errno == ENOENT ? LightmapFileState::Missing : LightmapFileState::Unreadable;
    // Closes the descriptor on each of the many returns below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return LightmapFileState::Unreadable;
    const uint64_t fileSize = uint64_t(st.st_size);

    uint8_t header[kLightmapFileHeaderSize];
    // The first 16 bytes hold the magic, version and header size. They are read alone so that the
    // version can be judged before anything relies on this version's header length.
    if (fileSize < 16 || !ReadAll(fd, header, 16, 0)) return LightmapFileState::Damaged;
    if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return LightmapFileState::Damaged;
    // Tested before the header hash, since another version may place its fields differently and
    // should read as Stale, not Damaged.
    if (Load<uint32_t>(header + 8) != kLightmapFileVersion) return LightmapFileState::Stale;
    if (fileSize < kLightmapFileHeaderSize ||
        !ReadAll(fd, header + 16, kLightmapFileHeaderSize - 16, 16))
        return LightmapFileState::Damaged;
    // The counts and sizes below are used only once this hash has matched.
    const Sha256Digest headerHash = Sha256Of(header, kHeaderHashed);
    if (Load<uint32_t>(header + 12) != kLightmapFileHeaderSize ||
        std::memcmp(header + kHeaderHashed, headerHash.data(), 16) != 0)
        return LightmapFileState::Damaged;
    const uint64_t meshCount = Load<uint64_t>(header + 48);
    const uint64_t imageCount = Load<uint64_t>(header + 56);
    const uint64_t texelCount = Load<uint64_t>(header + 64);
    const uint64_t payloadSize = Load<uint64_t>(header + 72);
    // The subtraction cannot wrap: a file shorter than the header has already been refused.
    if (payloadSize != fileSize - kLightmapFileHeaderSize) return LightmapFileState::Damaged;
    // A stale file is reported here without reading its payload, so damage further in does not
    // change the answer.
    if (std::memcmp(header + 16, key.data(), key.size()) != 0) return LightmapFileState::Stale;

    // The key covers the level's shape, so a file of this key has these
    // counts; another count is a damaged file.
    uint64_t expectedImages = 0;
    // Negative counts are taken as 0, as in the writer, so both sides expect the same number of
    // images.
    for (int32_t n : triangleCounts) expectedImages += uint64_t(std::max(n, 0));
    // Example: one mesh with one triangle and a 4 x 8 image gives 4 + 28 + 32 = 64 payload bytes,
    // in a file of 192 bytes.
    if (meshCount != triangleCounts.size() || imageCount != expectedImages ||
        payloadSize != 4 * meshCount + kRecordHead * imageCount + texelCount)
        return LightmapFileState::Damaged;

    // The payload in one read, checked whole before a single image is used.
    std::unique_ptr<uint8_t[]> payload(new (std::nothrow) uint8_t[std::max<uint64_t>(payloadSize, 1)]);
    // Too little memory is reported as a state, not thrown.
    if (!payload) return LightmapFileState::Unreadable;
    if (!ReadAll(fd, payload.get(), std::size_t(payloadSize), kLightmapFileHeaderSize))
        return LightmapFileState::Damaged;
    const Sha256Digest payloadHash = Sha256Of(payload.get(), std::size_t(payloadSize));
    if (std::memcmp(header + 80, payloadHash.data(), payloadHash.size()) != 0)
        return LightmapFileState::Damaged;
    const uint8_t* p = payload.get();
    for (std::size_t m = 0; m < triangleCounts.size(); ++m)
        if (Load<uint32_t>(p + 4 * m) != uint32_t(std::max(triangleCounts[m], 0)))
            return LightmapFileState::Damaged;
    // Every record within the payload, sides powers of two, to the last byte.
    const uint8_t* const end = p + payloadSize;
    const uint8_t* const records = p + 4 * meshCount;
    const uint8_t* at = records;
    // Compares the bytes left with the bytes needed before each advance, so at never moves beyond
    // end.
    for (uint64_t i = 0; i < imageCount; ++i) {
        if (uint64_t(end - at) < kRecordHead) return LightmapFileState::Damaged;
        const uint16_t w = Load<uint16_t>(at), hgt = Load<uint16_t>(at + 2);
        if (!IsSide(w) || !IsSide(hgt)) return LightmapFileState::Damaged;
        const uint64_t texels = uint64_t(w) * hgt;
        at += kRecordHead;
        if (uint64_t(end - at) < texels) return LightmapFileState::Damaged;
        at += texels;
    }
    if (at != end) return LightmapFileState::Damaged;
    if (!sink) return LightmapFileState::Valid;

    // One image is reused for all calls, so a sink that keeps the texels must copy them.
    LightmapImage image;
    at = records;
    // This pass needs no bounds checks: the counts add up to imageCount, and the first pass walked
    // these same records.
    for (std::size_t m = 0; m < triangleCounts.size(); ++m) {
        for (std::size_t t = 0; t < std::size_t(std::max(triangleCounts[m], 0)); ++t) {
            image.Width = Load<uint16_t>(at);
            image.Height = Load<uint16_t>(at + 2);
            std::memcpy(image.Coords, at + 4, sizeof image.Coords);
            at += kRecordHead;
            const std::size_t texels = std::size_t(image.Width) * image.Height;
            image.Texels.resize(3 * texels);
            uint8_t* out = image.Texels.data();
            for (std::size_t k = 0; k < texels; ++k, out += 3) out[0] = out[1] = out[2] = at[k];
            at += texels;
            sink(m, t, image);
        }
    }
    return LightmapFileState::Valid;
}

LightmapFileWriter::LightmapFileWriter(const std::string& path, const Sha256Digest& key,
                                       const std::vector<int32_t>& triangleCounts)
    : path_(path), key_(key), counts_(triangleCounts) {
    for (int32_t n : counts_) expected_ += uint64_t(std::max(n, 0));
    // A file without a name in the same folder (the rename stays on one file
    // system): a writer killed mid-way leaves nothing. Where the file system
    // has no such files, a hidden temporary name of this process (O_EXCL:
    // never another's file).
    const std::size_t slash = path.find_last_of('/');
    folder_ = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    base_ = slash == std::string::npos ? path : path.substr(slash + 1);
    // The folder, not the path, is opened here; a path without a slash means the current folder.
    fd_ = ::open(folder_.empty() ? "." : folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    // Runs only when the nameless file could not be opened. A taken name is retried, up to 100
    // names in all; any other error ends the attempt.
    for (int attempt = 0; fd_ < 0; ++attempt) {
        temp_ = NewTempName();
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && (errno != EEXIST || attempt >= 99)) {
            const int error = errno;
            // The name was not created by this writer, so it is forgotten before the destructor
            // could unlink it.
            temp_.clear();
            Fail(std::strerror(error));
            return;
        }
    }
    // The header goes in last, once the payload and its hash are known.
    if (::ftruncate(fd_, off_t(kLightmapFileHeaderSize)) != 0 ||
        ::lseek(fd_, off_t(kLightmapFileHeaderSize), SEEK_SET) < 0) {
        Fail(std::strerror(errno));
        return;
    }
    buffer_.reserve(std::size_t(4) << 20);
    for (int32_t n : counts_) {
        const uint32_t count = uint32_t(std::max(n, 0));
        Put(&count, sizeof count);
    }
}

// Closing a nameless file discards it; a named temporary must be unlinked as well.
LightmapFileWriter::~LightmapFileWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (!finished_ && !temp_.empty()) ::unlink(temp_.c_str());
}

// For "maps/a.vxl" in process 1234 the first name is "maps/.a.vxl.1234.0.tmp". The atomic serial
// keeps writers on different threads apart.
std::string LightmapFileWriter::NewTempName() const {
    static std::atomic<unsigned> serial{0};
    return folder_ + "." + base_ + "." + std::to_string(::getpid()) + "." +
           std::to_string(serial++) + ".tmp";
}

// The nameless file gets a temporary name, to be renamed at once.
bool LightmapFileWriter::NameTemporary() {
    if (!temp_.empty()) return true;
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = NewTempName();
        // Linking straight from the descriptor can require a privilege, so the /proc link is tried
        // next; AT_SYMLINK_FOLLOW makes it link the file itself, not the symlink.
        if (::linkat(fd_, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0 ||
            ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temp_ = name;
            return true;
        }
        if (errno != EEXIST) break;
    }
    Fail(std::strerror(errno));
    return false;
}

// Keeps the first reason, since later failures are often only its consequences.
void LightmapFileWriter::Fail(const std::string& why) {
    if (error_.empty()) error_ = why;
}

// write may take part of the buffer, so the loop continues from where it stopped. After a failure
// the rest is dropped, which loses nothing as error_ already rules out the file.
void LightmapFileWriter::Flush() {
    const uint8_t* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0 && error_.empty()) {
        const ssize_t put = ::write(fd_, p, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            Fail(put < 0 ? std::strerror(errno) : "nothing written");
            break;
        }
        p += put;
        left -= std::size_t(put);
    }
    buffer_.clear();
}

// Hashing happens on the way into the buffer, so bytes must be put in file order and Finish need
// not read them back.
void LightmapFileWriter::Put(const void* bytes, std::size_t size) {
    if (!error_.empty()) return;
    payloadHash_.Update(bytes, size);
    payload_ += size;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    buffer_.insert(buffer_.end(), p, p + size);
    if (buffer_.size() >= (std::size_t(4) << 20)) Flush();
}

// Checks the number and shape of images but not which triangle they belong to; the caller keeps
// the order.
void LightmapFileWriter::Add(const LightmapImage& image) {
    if (!error_.empty()) return;
    if (images_ >= expected_) return Fail("more images than triangles");
    const std::size_t texels = std::size_t(image.Width) * image.Height;
    if (!IsSide(image.Width) || !IsSide(image.Height) || image.Texels.size() != 3 * texels)
        return Fail("an image of an unexpected size");
    uint8_t head[kRecordHead];
    Store(head, image.Width);
    Store(head + 2, image.Height);
    std::memcpy(head + 4, image.Coords, sizeof image.Coords);
    Put(head, sizeof head);
    // One byte a texel: the images are grey. One that is not cannot be kept.
    const std::size_t start = buffer_.size();
    // The texels go straight into buffer_ without Put, so the hash and payload_ are updated by
    // hand below. If the image proves not grey, error_ keeps these bytes from being flushed.
    buffer_.resize(start + texels);
    uint8_t* grey = buffer_.data() + start;
    const uint8_t* rgb = image.Texels.data();
    bool equal = true;
    for (std::size_t k = 0; k < texels; ++k, rgb += 3) {
        grey[k] = rgb[0];
        equal &= rgb[1] == rgb[0] && rgb[2] == rgb[0];
    }
    if (!equal) return Fail("an image that is not grey");
    payloadHash_.Update(grey, texels);
    payload_ += texels;
    texels_ += texels;
    ++images_;
    if (buffer_.size() >= (std::size_t(4) << 20)) Flush();
}

std::string LightmapFileWriter::Finish() {
    // A repeated call after success returns "" again; after a failure the steps below are skipped
    // and the same reason comes back.
    if (finished_) return error_;
    if (error_.empty() && images_ != expected_) Fail("the bake ended early");
    if (error_.empty()) Flush();
    if (error_.empty()) {
        uint8_t header[kLightmapFileHeaderSize] = {};
        std::memcpy(header, kMagic, sizeof kMagic);
        Store(header + 8, kLightmapFileVersion);
        Store(header + 12, uint32_t(kLightmapFileHeaderSize));
        std::memcpy(header + 16, key_.data(), key_.size());
        Store(header + 48, uint64_t(counts_.size()));
        Store(header + 56, images_);
        Store(header + 64, texels_);
        Store(header + 72, payload_);
        const Sha256Digest payloadHash = payloadHash_.Final();
        std::memcpy(header + 80, payloadHash.data(), payloadHash.size());
        // Must follow every Store above, as it covers the key, counts and payload hash.
        const Sha256Digest headerHash = Sha256Of(header, kHeaderHashed);
        std::memcpy(header + kHeaderHashed, headerHash.data(), 16);
        // Fills the gap left at the start of the file. The sync comes before any naming, so the
        // final name is not given to contents that failed to reach the disk.
        if (::pwrite(fd_, header, sizeof header, 0) != ssize_t(sizeof header))
            Fail(std::strerror(errno));
        else if (::fsync(fd_) != 0)
            Fail(std::strerror(errno));
        else
            NameTemporary();
    }
    // close can report a delayed write error, so its result still counts before the rename.
    if (fd_ >= 0 && ::close(fd_) != 0) Fail(std::strerror(errno));
    fd_ = -1;
    if (error_.empty() && std::rename(temp_.c_str(), path_.c_str()) != 0) Fail(std::strerror(errno));
    if (!error_.empty()) {
        if (!temp_.empty()) ::unlink(temp_.c_str());
        temp_.clear();
        return error_;
    }
    // temp_ still holds the name used before the rename; this flag stops the destructor from
    // unlinking it.
    finished_ = true;
    return "";
}

}  // namespace vx
