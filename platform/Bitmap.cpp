// The platform bitmap on SDL2: SDL reads every BMP variant it knows (palettes,
// 16/24/32 bits, RLE, bottom-up and top-down) and writes 24-bit files.
#include "platform/Bitmap.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/base/error.h"
#include "platform/base/files.h"

namespace vx {

Bitmap LoadBitmapFile(const std::string& fileName) {
    const std::string failure = "Cannot open file " + fileName;
    SDL_Surface* loaded = SDL_LoadBMP(MapPath(fileName).c_str());
    if (!loaded) throw VxError(failure);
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
        throw VxError(failure);
    }
}

}  // namespace vx
