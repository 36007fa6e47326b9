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

void SaveBitmapFile(const Bitmap& bmp, const std::string& fileName) {
    const std::string failure = "Cannot create file " + fileName;
    const std::string path = MapPath(fileName);
    ErrorContext context;
    context.File = path;
    if (bmp.Width < 0 || bmp.Height < 0 ||
        bmp.Pixels.size() < std::size_t(bmp.Width) * std::size_t(bmp.Height) * 3)
        throw VxError(failure);

    // SDL only reads the pixels; the surface borrows the bitmap's buffer.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(bmp.Pixels.data()), bmp.Width, bmp.Height, 24, bmp.Width * 3,
        SDL_PIXELFORMAT_RGB24);
    if (!surface) throw VxError(failure);
    const bool existed = FileExists(fileName);
    const int rc = SDL_SaveBMP(surface, path.c_str());
    SDL_FreeSurface(surface);
    if (rc != 0) {
        // A write that failed half-way must not leave a broken file behind.
        if (!existed) std::remove(path.c_str());
        context.Note = SDL_GetError();
        throw VxError(failure, 0, context);
    }
}

}  // namespace vx
