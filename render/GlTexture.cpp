#include "render/GlTexture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/Bitmap.h"
#include "platform/base/error.h"
#include "platform/base/files.h"
#include "image/Mipmap.h"
#include "render/GlApi.h"

namespace vx {

namespace {

// The common upload: a new name every time, bound on the active unit, the
// magnification filter before the minification filter, the full mipmap chain.
// Rows that are not a multiple of 4 bytes long are read with an alignment of 1
// and the default of 4 restored afterwards.
void UploadCore(const GlApi& gl, uint32_t& texName, const void* data, int width, int height,
                int components, gl::Enum format, int32_t magFilter, int32_t minFilter,
                bool tightRows) {
    gl.GenTextures(1, &texName);
    gl.BindTexture(gl::TEXTURE_2D, texName);
    gl.TexParameteri(gl::TEXTURE_2D, gl::TEXTURE_MAG_FILTER, magFilter);
    gl.TexParameteri(gl::TEXTURE_2D, gl::TEXTURE_MIN_FILTER, minFilter);
    if (tightRows) gl.PixelStorei(gl::UNPACK_ALIGNMENT, 1);
    (void)gl.Build2DMipmaps(gl::TEXTURE_2D, components, width, height, format, gl::UNSIGNED_BYTE,
                            data);
    if (tightRows) gl.PixelStorei(gl::UNPACK_ALIGNMENT, 4);
}

}  // namespace

void GlTexture::UploadBmp24(const GlApi& gl, const Bmp24& image, int32_t magFilter,
                            int32_t minFilter) {
    if (!image.Valid) return;
    // The rows are padded to 4 bytes: the default alignment reads them.
    UploadCore(gl, TexName, image.Data.data(), image.Width, image.Height, 3, gl::RGB, magFilter,
               minFilter, false);
}

void GlTexture::LoadFromBitmapFile(const GlApi& gl, const std::string& fileName, int32_t magFilter,
                                    int32_t minFilter) {
    const vx::Bitmap bitmap = vx::LoadBitmapFile(fileName);
    LoadFromBitmap(gl, bitmap, magFilter, minFilter);
}

void GlTexture::LoadFromBitmap(const GlApi& gl, const vx::Bitmap& bitmap, int32_t magFilter,
                                int32_t minFilter) {
    Width = static_cast<uint16_t>(bitmap.Width);
    Height = static_cast<uint16_t>(bitmap.Height);
    const std::vector<uint8_t> rgba = ColourKeyedRGBA(bitmap);
    UploadRGBA(gl, rgba.data(), Width, Height, magFilter, minFilter);
}

void GlTexture::UploadRGB(const GlApi& gl, const uint8_t* data, uint16_t width, uint16_t height,
                           int32_t magFilter, int32_t minFilter) {
    if (!UploadRGBFast(gl, data, width, height, magFilter, minFilter))
        UploadRGBReference(gl, data, width, height, magFilter, minFilter);
}

// Alignment 1 for every width, not only for rows that are not a multiple of 4
// bytes: gluBuild2DMipmaps keeps the levels it makes with unpadded rows and
// hands them to glTexImage2D under the caller's alignment. With 4, a level 2
// or 1 texels wide and more than 1 high (the 2 x 2 level of every square
// lightmap) goes up with its rows shifted and its last bytes read from past
// GLU's own buffer. With 1 every level lands as GLU computed it.
void GlTexture::UploadRGBReference(const GlApi& gl, const uint8_t* data, uint16_t width,
                                    uint16_t height, int32_t magFilter, int32_t minFilter) {
    UploadCore(gl, TexName, data, width, height, 3, gl::RGB, magFilter, minFilter, true);
}

namespace {

constexpr std::size_t kMaxFastTexels = std::size_t(1) << 22;

// Whether an image of these sides can go up level by level with mipmaps made
// here: power-of-two sides the GL reports it takes, at most kMaxFastTexels.
// gluBuild2DMipmaps scales an image down to what the GL takes; that case
// stays with it. A GL that reports no limit is not second-guessed either.
// Align: the unpack alignment in force, which the levels are laid out for.
bool LevelByLevelApplies(const GlApi& gl, uint16_t width, uint16_t height, std::size_t& align,
                         std::size_t maxTexels = kMaxFastTexels) {
    if (!gl.TexImage2D || !gl.GetIntegerv) return false;
    const std::size_t w0 = width, h0 = height;
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height) || w0 * h0 > maxTexels) return false;
    int32_t maxSize = 0;
    gl.GetIntegerv(gl::MAX_TEXTURE_SIZE, &maxSize);
    if (maxSize <= 0 || w0 > std::size_t(maxSize) || h0 > std::size_t(maxSize)) return false;
    int32_t alignment = 4;
    gl.GetIntegerv(gl::UNPACK_ALIGNMENT, &alignment);
    if (alignment != 1 && alignment != 2 && alignment != 4 && alignment != 8) alignment = 4;
    align = std::size_t(alignment);
    return true;
}

}  // namespace

bool GlTexture::UploadRGBFast(const GlApi& gl, const uint8_t* data, uint16_t width,
                               uint16_t height, int32_t magFilter, int32_t minFilter) {
    const std::size_t w0 = width, h0 = height;
    std::size_t align = 4;
    if (!LevelByLevelApplies(gl, width, height, align)) return false;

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

    const uint8_t* level = data;
    std::size_t stride = w0 * 3;
    uint8_t* next = levels.data();
    if (repackFirst) {
        const std::size_t padded = RowStride(w0, align);
        for (std::size_t y = 0; y < h0; ++y)
            std::memcpy(next + y * padded, data + y * stride, stride);
        level = next;
        stride = padded;
        next += padded * h0;
    }

    gl.GenTextures(1, &TexName);
    gl.BindTexture(gl::TEXTURE_2D, TexName);
    gl.TexParameteri(gl::TEXTURE_2D, gl::TEXTURE_MAG_FILTER, magFilter);
    gl.TexParameteri(gl::TEXTURE_2D, gl::TEXTURE_MIN_FILTER, minFilter);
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

bool GlTexture::UploadGreyFast(const GlApi& gl, const uint8_t* data, uint16_t width,
                               uint16_t height, int32_t magFilter, int32_t minFilter,
                               int bytesPerTexel, bool anyTexelCount) {
    const std::size_t w0 = width, h0 = height;
    std::size_t align = 4;
    if (!LevelByLevelApplies(gl, width, height, align,
                             anyTexelCount ? std::size_t(-1) : kMaxFastTexels))
        return false;
    auto stride = [&](std::size_t w) { return (w + align - 1) / align * align; };

    // A grey page whose rows need no padding goes up as it is; every other
    // level (and a first level that needs converting or padding) goes into
    // one buffer, one after the other, each row padded to the alignment.
    const bool asItIs = bytesPerTexel == 1 && stride(w0) == w0;
    std::size_t bytes = 0;
    for (std::size_t w = w0, h = h0, k = 0;; ++k) {
        if (k > 0 || !asItIs) bytes += stride(w) * h;
        if (w == 1 && h == 1) break;
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
    }
    // Not cleared: each level is written whole before it goes up.
    std::unique_ptr<uint8_t[]> levels(new uint8_t[std::max<std::size_t>(bytes, 1)]);
    const uint8_t* level = data;
    uint8_t* next = levels.get();
    if (!asItIs) {
        if (stride(w0) != w0) std::memset(next, 0, stride(w0) * h0);  // the padding, cleared
        for (std::size_t y = 0; y < h0; ++y) {
            uint8_t* out = next + y * stride(w0);
            if (bytesPerTexel == 1) {
                std::memcpy(out, data + y * w0, w0);
                continue;
            }
            if (!GreyRow(data + y * w0 * 3, w0, out)) return false;
        }
        level = next;
        next += stride(w0) * h0;
    }
    gl.GenTextures(1, &TexName);
    gl.BindTexture(gl::TEXTURE_2D, TexName);
    gl.TexParameteri(gl::TEXTURE_2D, gl::TEXTURE_MAG_FILTER, magFilter);
    gl.TexParameteri(gl::TEXTURE_2D, gl::TEXTURE_MIN_FILTER, minFilter);
    std::size_t w = w0, h = h0;
    for (int k = 0;; ++k) {
        gl.TexImage2D(gl::TEXTURE_2D, k, int32_t(gl::LUMINANCE8), int(w), int(h), 0, gl::LUMINANCE,
                      gl::UNSIGNED_BYTE, level);
        if (w == 1 && h == 1) break;
        const std::size_t nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
        if (stride(nw) != nw) std::memset(next, 0, stride(nw) * nh);  // the padding, cleared
        HalveGrey(level, stride(w), w, h, next, stride(nw));
        level = next;
        next += stride(nw) * nh;
        w = nw;
        h = nh;
    }
    return true;
}

void GlTexture::UploadRGBA(const GlApi& gl, const uint8_t* data, uint16_t width,
                            uint16_t height, int32_t magFilter, int32_t minFilter) {
    UploadCore(gl, TexName, data, width, height, 4, gl::RGBA, magFilter, minFilter, false);
}

void GlTexture::Bind(const GlApi& gl) const { gl.BindTexture(gl::TEXTURE_2D, TexName); }

void GlTexture::DeleteTexture(const GlApi& gl) { gl.DeleteTextures(1, &TexName); }

std::vector<uint8_t> ColourKeyedRGBA(const vx::Bitmap& bitmap) {
    const std::size_t w = bitmap.Width > 0 ? std::size_t(bitmap.Width) : 0;
    const std::size_t h = bitmap.Height > 0 ? std::size_t(bitmap.Height) : 0;
    std::vector<uint8_t> out(w * h * 4);
    for (std::size_t y = 0; y < h; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            const uint8_t* p = bitmap.PixelAt(int(x), int(y));
            uint8_t* q = &out[(y * w + x) * 4];
            q[0] = p[0];
            q[1] = p[1];
            q[2] = p[2];
            q[3] = (p[0] + p[1] + p[2] == 0) ? 0 : 255;
        }
    }
    return out;
}

}  // namespace vx
