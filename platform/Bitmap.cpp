// The platform bitmap on SDL2: SDL reads every BMP variant it knows (palettes,
// 16/24/32 bits, RLE, bottom-up and top-down) and writes 24-bit files.
#include "platform/Bitmap.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "platform/base/error.h"
#include "platform/base/files.h"

namespace vx {

namespace {

// SDL sizes (and clears) a surface from the header's width and height before
// it reads a single pixel, and converting it takes as much again: a header
// that claims a huge picture must be refused before SDL sees it.
constexpr int64_t kMaxBitmapSide = 32768;
constexpr int64_t kMaxBitmapPixels = int64_t(1) << 26;

int64_t Le(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    // Sign-extend: widths and heights are signed.
    const int shift = 64 - 8 * bytes;
    return static_cast<int64_t>(v << shift) >> shift;
}

// The picture size the header claims, as SDL reads it: the 12-byte core
// header holds unsigned 16-bit fields, every later header signed 32-bit ones
// at the same place. SDL takes a header cut short as zeros from the cut on,
// so the size counts whatever bytes are there. False for a file that is no
// BMP (SDL refuses it itself).
bool ClaimedSize(std::FILE* f, int64_t& width, int64_t& height) {
    uint8_t h[26] = {};
    const std::size_t n = std::fread(h, 1, sizeof h, f);
    if (n < 2 || h[0] != 'B' || h[1] != 'M') return false;
    if (Le(h + 14, 4) == 12) {
        width = Le(h + 18, 2) & 0xFFFF;
        height = Le(h + 20, 2) & 0xFFFF;
    } else {
        width = Le(h + 18, 4);
        height = Le(h + 22, 4);
    }
    return true;
}

}  // namespace

Bitmap LoadBitmapFile(const std::string& fileName) {
    const std::string failure = "Cannot open file " + fileName;
    // Only a regular file: a FIFO or a device would block or never end.
    struct stat st {};
    const std::string path = MapPath(fileName);
    if (::stat(path.c_str(), &st) != 0) throw VxError(failure, 0, MissingFileContext(fileName));
    ErrorContext context;
    context.File = path;
    if (!S_ISREG(st.st_mode)) {
        context.Note = S_ISDIR(st.st_mode) ? "a folder, not a file" : "not a regular file";
        throw VxError(failure, 0, context);
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw VxError(failure);
    int64_t w = 0, h = 0;
    if (ClaimedSize(file, w, h)) {
        const int64_t rows = h < 0 ? -h : h;
        if (w > kMaxBitmapSide || rows > kMaxBitmapSide || w * rows > kMaxBitmapPixels) {
            std::fclose(file);
            throw VxError(failure + ": the picture is " + std::to_string(w) + " x " +
                          std::to_string(rows) + " pixels, more than the " +
                          std::to_string(kMaxBitmapPixels) + " pixels a bitmap may have");
        }
    }
    std::rewind(file);
    SDL_RWops* rw = SDL_RWFromFP(file, SDL_TRUE);  // closes the file
    if (!rw) {
        std::fclose(file);
        throw VxError(failure);
    }
    SDL_Surface* loaded = SDL_LoadBMP_RW(rw, 1);
    if (!loaded) {
        context.Note = std::string("not a BMP picture that can be read (") + SDL_GetError() + ")";
        throw VxError(failure, 0, context);
    }
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    SDL_FreeSurface(loaded);
    if (!rgb) throw VxError(failure);

    Bitmap bmp;
    if (SDL_LockSurface(rgb) != 0) {
        SDL_FreeSurface(rgb);
        throw VxError(failure);
    }
    bmp.SetSize(rgb->w, rgb->h);
    const std::size_t rowBytes = std::size_t(rgb->w) * 3;
    for (int y = 0; y < rgb->h; ++y) {
        const uint8_t* src = static_cast<const uint8_t*>(rgb->pixels) + std::size_t(y) * rgb->pitch;
        std::memcpy(bmp.Pixels.data() + std::size_t(y) * rowBytes, src, rowBytes);
    }
    SDL_UnlockSurface(rgb);
    SDL_FreeSurface(rgb);
    return bmp;
}

namespace {

// An SDL stream into a growing byte array: SDL_SaveBMP_RW writes the headers,
// the pixels, then seeks back to fill in the sizes.
struct MemoryStream {
    std::vector<uint8_t> Bytes;
    std::size_t At = 0;
};

MemoryStream& StreamOf(SDL_RWops* rw) { return *static_cast<MemoryStream*>(rw->hidden.unknown.data1); }

Sint64 SDLCALL StreamSize(SDL_RWops* rw) { return Sint64(StreamOf(rw).Bytes.size()); }

Sint64 SDLCALL StreamSeek(SDL_RWops* rw, Sint64 offset, int whence) {
    MemoryStream& s = StreamOf(rw);
    const Sint64 base = whence == RW_SEEK_SET ? 0
                        : whence == RW_SEEK_CUR ? Sint64(s.At)
                                                : Sint64(s.Bytes.size());
    if (offset < -base) return SDL_SetError("seek before the start of the picture");
    s.At = std::size_t(base + offset);
    return Sint64(s.At);
}

size_t SDLCALL StreamRead(SDL_RWops*, void*, size_t, size_t) { return 0; }

size_t SDLCALL StreamWrite(SDL_RWops* rw, const void* data, size_t size, size_t count) {
    MemoryStream& s = StreamOf(rw);
    const std::size_t n = size * count;
    if (s.Bytes.size() < s.At + n) s.Bytes.resize(s.At + n);
    std::memcpy(s.Bytes.data() + s.At, data, n);
    s.At += n;
    return count;
}

int SDLCALL StreamClose(SDL_RWops* rw) {
    SDL_FreeRW(rw);
    return 0;
}

}  // namespace

std::vector<uint8_t> EncodeBmp(const Bitmap& bmp) {
    const std::string failure = "Cannot encode a " + std::to_string(bmp.Width) + " x " +
                                std::to_string(bmp.Height) + " picture as BMP";
    if (bmp.Width < 0 || bmp.Height < 0 ||
        bmp.Pixels.size() < std::size_t(bmp.Width) * std::size_t(bmp.Height) * 3)
        throw VxError(failure);
    // SDL only reads the pixels; the surface borrows the bitmap's buffer.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(bmp.Pixels.data()), bmp.Width, bmp.Height, 24, bmp.Width * 3,
        SDL_PIXELFORMAT_RGB24);
    if (!surface) throw VxError(failure + " (" + SDL_GetError() + ")");
    MemoryStream stream;
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) {
        SDL_FreeSurface(surface);
        throw VxError(failure + " (" + SDL_GetError() + ")");
    }
    rw->size = StreamSize;
    rw->seek = StreamSeek;
    rw->read = StreamRead;
    rw->write = StreamWrite;
    rw->close = StreamClose;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = &stream;
    const int rc = SDL_SaveBMP_RW(surface, rw, 1);  // closes the stream
    SDL_FreeSurface(surface);
    if (rc != 0) throw VxError(failure + " (" + SDL_GetError() + ")");
    return std::move(stream.Bytes);
}

void SaveBitmapFile(const Bitmap& bmp, const std::string& fileName) {
    std::vector<uint8_t> bytes;
    try {
        bytes = EncodeBmp(bmp);
    } catch (const VxError&) {
        throw VxError("Cannot create file " + fileName);
    }
    WriteFileAtomically(fileName, bytes.data(), bytes.size());
}

}  // namespace vx
