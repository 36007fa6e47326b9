#include "render/TextureGL.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/Bitmap.h"
#include "platform/Platform.h"
#include "platform/base/error.h"
#include "platform/base/files.h"
#include "render/GlApi.h"
#include "render/Lightmap.h"

namespace vx {
namespace {

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kHeaderBytes = 54;  // file header + BITMAPINFOHEADER
constexpr uint16_t kSignatureBM = 19778;  // "BM"
// Largest side accepted: no OpenGL implementation takes more, and it keeps
// every size product far from overflow.
constexpr int64_t kMaxBmpSide = 32768;

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
int32_t I32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string SizeText(int64_t w, int64_t h) { return std::to_string(w) + " x " + std::to_string(h); }

}  // namespace

Bmp24 LoadBMP24(const std::string& FileName) {
    const std::string path = MapPath(FileName);
    std::unique_ptr<std::FILE, FileCloser> file(OpenForReading(FileName));

    std::fseek(file.get(), 0, SEEK_END);
    const long fileSize = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_SET);

    uint8_t header[kHeaderBytes];
    if (std::fread(header, 1, kHeaderBytes, file.get()) != kHeaderBytes) ThrowIoError(100);

    Bmp24 bmp;
    const uint16_t signature = U16(header + 0);
    const uint32_t offBits = U32(header + 10);
    const uint32_t infoSize = U32(header + 14);
    const int32_t width = I32(header + 18);
    const int32_t height = I32(header + 22);
    const uint16_t bitCount = U16(header + 28);
    const uint32_t compression = U32(header + 30);

    // Anything but an uncompressed 24-bit picture would be decoded as garbage;
    // it takes the same way as a file that is not a BMP at all.
    if (signature != kSignatureBM || bitCount != 24 || compression != 0 || infoSize < 40)
        return bmp;

    // A negative height marks rows stored top-down.
    const bool topDown = height < 0;
    const int64_t rows = topDown ? -int64_t(height) : int64_t(height);
    if (width <= 0 || rows == 0 || width > kMaxBmpSide || rows > kMaxBmpSide)
        throw VxError(path + ": unsupported picture size " + SizeText(width, height));

    const std::size_t rowBytes = std::size_t(width) * 3;
    const std::size_t stride = (rowBytes + 3) / 4 * 4;
    const std::size_t need = stride * std::size_t(rows);
    if (need > kMaxArrayBytes)
        throw VxError(path + ": unsupported picture size " + SizeText(width, height));

    const uint64_t dataStart = offBits;
    if (dataStart < kFileHeaderBytes + uint64_t(infoSize))
        throw VxError(path + ": pixel data offset " + std::to_string(offBits) +
                      " lies inside the headers");
    if (fileSize < 0 || uint64_t(fileSize) < dataStart ||
        uint64_t(fileSize) - dataStart < uint64_t(need))
        throw VxError(path + ": pixel data is shorter than a " + SizeText(width, rows) +
                      " picture needs");

    std::vector<uint8_t> stored(need);
    if (std::fseek(file.get(), long(dataStart), SEEK_SET) != 0 ||
        std::fread(stored.data(), 1, need, file.get()) != need)
        throw VxError(path + ": pixel data is shorter than a " + SizeText(width, rows) +
                      " picture needs");
    file.reset();

    // Output row 0 is the picture's bottom row whichever way the file stores
    // them; each pixel turns from blue-green-red into red-green-blue and the
    // row padding is kept (zeroed) for the 4-byte unpack alignment.
    bmp.Data.assign(need, 0);
    for (int64_t r = 0; r < rows; ++r) {
        const int64_t src = topDown ? rows - 1 - r : r;
        const uint8_t* in = stored.data() + std::size_t(src) * stride;
        uint8_t* out = bmp.Data.data() + std::size_t(r) * stride;
        for (std::size_t k = 0; k < rowBytes; k += 3) {
            out[k + 0] = in[k + 2];
            out[k + 1] = in[k + 1];
            out[k + 2] = in[k + 0];
        }
    }
    bmp.Valid = true;
    bmp.Width = width;
    bmp.Height = int32_t(rows);
    return bmp;
}

}  // namespace vx

namespace {

// The common upload: a new name every time, bound on the active unit, the
// magnification filter before the minification filter, the full mipmap chain.
// Rows that are not a multiple of 4 bytes long are read with an alignment of 1
// and the default of 4 restored afterwards.
void UploadCore(const GlApi& gl, uint32_t& TexName, const void* Data, int Width, int Height,
                int Components, gl::Enum Format, int32_t MagFilter, int32_t MinFilter,
                bool TightRows) {
    gl.GenTextures(1, &TexName);
    gl.BindTexture(gl::TEXTURE_2D, TexName);
    gl.TexParameteri(gl::TEXTURE_2D, gl::TEXTURE_MAG_FILTER, MagFilter);
    gl.TexParameteri(gl::TEXTURE_2D, gl::TEXTURE_MIN_FILTER, MinFilter);
    if (TightRows) gl.PixelStorei(gl::UNPACK_ALIGNMENT, 1);
    (void)gl.Build2DMipmaps(gl::TEXTURE_2D, Components, Width, Height, Format, gl::UNSIGNED_BYTE,
                            Data);
    if (TightRows) gl.PixelStorei(gl::UNPACK_ALIGNMENT, 4);
}

}  // namespace

void TTextureGL::LoadFromBMP24(const GlApi& gl, const std::string& FileName, int32_t MagFilter,
                               int32_t MinFilter) {
    vx::Bmp24 bmp = vx::LoadBMP24(FileName);
    if (!bmp.Valid) {
        vx::ShowPlainMessage("Invalid Bitmap", "Error");
        return;
    }
    // The rows are padded to 4 bytes: the default alignment reads them.
    UploadCore(gl, TexName, bmp.Data.data(), bmp.Width, bmp.Height, 3, gl::RGB, MagFilter,
               MinFilter, false);
}

void TTextureGL::LoadFromBitmapFile(const GlApi& gl, const std::string& FileName, int32_t MagFilter,
                                    int32_t MinFilter) {
    const vx::Bitmap bitmap = vx::LoadBitmapFile(FileName);
    LoadFromBitmap(gl, bitmap, MagFilter, MinFilter);
}

void TTextureGL::LoadFromBitmap(const GlApi& gl, const vx::Bitmap& Bitmap, int32_t MagFilter,
                                int32_t MinFilter) {
    Width = static_cast<uint16_t>(Bitmap.Width);
    Height = static_cast<uint16_t>(Bitmap.Height);
    const std::vector<uint8_t> rgba = ColourKeyedRGBA(Bitmap);
    UploadRGBA(gl, rgba.data(), Width, Height, MagFilter, MinFilter);
}

void TTextureGL::UploadRGB(const GlApi& gl, const uint8_t* Data, uint16_t Width_, uint16_t Height_,
                           int32_t MagFilter, int32_t MinFilter) {
    if (!UploadRGBFast(gl, Data, Width_, Height_, MagFilter, MinFilter))
        UploadRGBReference(gl, Data, Width_, Height_, MagFilter, MinFilter);
}

// Alignment 1 for every width, not only for rows that are not a multiple of 4
// bytes: gluBuild2DMipmaps keeps the levels it makes with unpadded rows and
// hands them to glTexImage2D under the caller's alignment. With 4, a level 2
// or 1 texels wide and more than 1 high (the 2 x 2 level of every square
// lightmap) goes up with its rows shifted and its last bytes read from past
// GLU's own buffer. With 1 every level lands as GLU computed it.
void TTextureGL::UploadRGBReference(const GlApi& gl, const uint8_t* Data, uint16_t Width_,
                                    uint16_t Height_, int32_t MagFilter, int32_t MinFilter) {
    UploadCore(gl, TexName, Data, Width_, Height_, 3, gl::RGB, MagFilter, MinFilter, true);
}

namespace {

constexpr std::size_t kMaxFastTexels = std::size_t(1) << 22;

bool IsPowerOfTwo(unsigned v) { return v != 0 && (v & (v - 1)) == 0; }

// Bytes per row as OpenGL steps through an unpacked image.
std::size_t RowStride(std::size_t width, std::size_t alignment) {
    return (width * 3 + alignment - 1) / alignment * alignment;
}

// The next mipmap level of a power-of-two RGB image, as gluBuild2DMipmaps
// makes it for unsigned bytes (found by reading its levels back from the GL):
// while both sides exceed 1, each texel is the mean of a 2 x 2 block,
// rounded half up, (a + b + c + d + 2) / 4; once one side is 1, the mean of
// the two neighbours along the other side, rounded down, (a + b) / 2.
void HalveRGB(const uint8_t* src, std::size_t srcStride, std::size_t w, std::size_t h,
              uint8_t* dst, std::size_t dstStride) {
    if (w > 1 && h > 1) {
        const std::size_t ow = w / 2, oh = h / 2;
        for (std::size_t y = 0; y < oh; ++y) {
            const uint8_t* a = src + 2 * y * srcStride;  // two texels of this row
            const uint8_t* b = a + srcStride;            // and the two below
            uint8_t* o = dst + y * dstStride;
            for (std::size_t x = 0; x < ow; ++x, a += 6, b += 6, o += 3)
                for (std::size_t c = 0; c < 3; ++c)
                    o[c] = uint8_t((unsigned(a[c]) + a[c + 3] + b[c] + b[c + 3] + 2) >> 2);
        }
    } else if (w > 1) {  // one row
        const uint8_t* a = src;
        uint8_t* o = dst;
        for (std::size_t x = 0; x < w / 2; ++x, a += 6, o += 3)
            for (std::size_t c = 0; c < 3; ++c) o[c] = uint8_t((unsigned(a[c]) + a[c + 3]) >> 1);
    } else {  // one column
        for (std::size_t y = 0; y < h / 2; ++y) {
            const uint8_t* a = src + 2 * y * srcStride;
            const uint8_t* b = a + srcStride;
            for (std::size_t c = 0; c < 3; ++c)
                dst[y * dstStride + c] = uint8_t((unsigned(a[c]) + b[c]) >> 1);
        }
    }
}

}  // namespace

bool TTextureGL::UploadRGBFast(const GlApi& gl, const uint8_t* Data, uint16_t Width_,
                               uint16_t Height_, int32_t MagFilter, int32_t MinFilter) {
    if (!gl.TexImage2D || !gl.GetIntegerv) return false;
    const std::size_t w0 = Width_, h0 = Height_;
    if (!IsPowerOfTwo(Width_) || !IsPowerOfTwo(Height_) || w0 * h0 > kMaxFastTexels) return false;
    // gluBuild2DMipmaps scales an image down to what the GL takes; that case
    // stays with it. A GL that reports no limit is not second-guessed either.
    int32_t maxSize = 0;
    gl.GetIntegerv(gl::MAX_TEXTURE_SIZE, &maxSize);
    if (maxSize <= 0 || w0 > std::size_t(maxSize) || h0 > std::size_t(maxSize)) return false;
    int32_t alignment = 4;
    gl.GetIntegerv(gl::UNPACK_ALIGNMENT, &alignment);
    if (alignment != 1 && alignment != 2 && alignment != 4 && alignment != 8) alignment = 4;
    const std::size_t align = std::size_t(alignment);

    // Every level below the first, one after the other, each row padded to
    // the alignment; the first level too when its rows need padding.
    const bool repackFirst = RowStride(w0, align) != w0 * 3;
    std::size_t bytes = repackFirst ? RowStride(w0, align) * h0 : 0;
    for (std::size_t w = w0, h = h0; w > 1 || h > 1;) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        bytes += RowStride(w, align) * h;
    }
    std::vector<uint8_t> levels(bytes);

    const uint8_t* level = Data;
    std::size_t stride = w0 * 3;
    uint8_t* next = levels.data();
    if (repackFirst) {
        const std::size_t padded = RowStride(w0, align);
        for (std::size_t y = 0; y < h0; ++y)
            std::memcpy(next + y * padded, Data + y * stride, stride);
        level = next;
        stride = padded;
        next += padded * h0;
    }

    gl.GenTextures(1, &TexName);
    gl.BindTexture(gl::TEXTURE_2D, TexName);
    gl.TexParameteri(gl::TEXTURE_2D, gl::TEXTURE_MAG_FILTER, MagFilter);
    gl.TexParameteri(gl::TEXTURE_2D, gl::TEXTURE_MIN_FILTER, MinFilter);
    std::size_t w = w0, h = h0;
    for (int k = 0;; ++k) {
        gl.TexImage2D(gl::TEXTURE_2D, k, 3, int(w), int(h), 0, gl::RGB, gl::UNSIGNED_BYTE, level);
        if (w == 1 && h == 1) break;
        const std::size_t nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
        const std::size_t nstride = RowStride(nw, align);
        HalveRGB(level, stride, w, h, next, nstride);
        level = next;
        stride = nstride;
        next += nstride * nh;
        w = nw;
        h = nh;
    }
    return true;
}

void TTextureGL::UploadRGBA(const GlApi& gl, const uint8_t* Data, uint16_t Width_,
                            uint16_t Height_, int32_t MagFilter, int32_t MinFilter) {
    UploadCore(gl, TexName, Data, Width_, Height_, 4, gl::RGBA, MagFilter, MinFilter, false);
}

void TTextureGL::Bind(const GlApi& gl) const { gl.BindTexture(gl::TEXTURE_2D, TexName); }

void TTextureGL::DeleteTexture(const GlApi& gl) { gl.DeleteTextures(1, &TexName); }

void TTextureGL::BakeLightmap(const GlApi& gl, const TGLligths& Lights, TTexCoord2f& Coord1,
                              TTexCoord2f& Coord2, TTexCoord2f& Coord3, const TVector3f& P1,
                              const TVector3f& P2, const TVector3f& P3, const TVector3f& Normal,
                              float TexelSize, int32_t MagFilter, int32_t MinFilter) {
    const vx::LightmapImage image = vx::BakeLightmapImage(Lights, P1, P2, P3, Normal, TexelSize);
    Width = image.Width;
    Height = image.Height;
    Coord1 = image.Coords[0];
    Coord2 = image.Coords[1];
    Coord3 = image.Coords[2];
    UploadRGB(gl, image.Texels.data(), Width, Height, MagFilter, MinFilter);
}

std::vector<uint8_t> ColourKeyedRGBA(const vx::Bitmap& Bitmap) {
    const std::size_t w = Bitmap.Width > 0 ? std::size_t(Bitmap.Width) : 0;
    const std::size_t h = Bitmap.Height > 0 ? std::size_t(Bitmap.Height) : 0;
    std::vector<uint8_t> out(w * h * 4);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            const uint8_t* p = Bitmap.PixelAt(int(x), int(y));
            uint8_t* q = &out[(y * w + x) * 4];
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
            q[3] = (p[0] + p[1] + p[2] == 0) ? 0 : 255;
        }
    }
    return out;
}
