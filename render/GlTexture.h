#pragma once
// GlTexture: one OpenGL 2D texture object, made once at startup and then only
// bound. Pixels come in as plain images (image/Bmp24.h, lighting/Lightmap.h,
// the platform bitmap); the upload goes through the GlApi seam.
#include <cstdint>
#include <string>
#include <vector>

#include "image/Bmp24.h"

namespace vx {

struct GlApi;
struct Bitmap;

class GlTexture {
public:
    uint32_t TexName = 0;
    uint16_t Width = 0;
    uint16_t Height = 0;

    // A decoded surface texture, with its full mipmap chain (gluBuild2DMipmaps).
    // An image that is not Valid makes no texture (the name stays 0). Width
    // and Height are left as they are.
    void UploadBmp24(const GlApi& gl, const Bmp24& image, int32_t magFilter, int32_t minFilter);
    // Platform-bitmap path (the font): any BMP the platform reads.
    void LoadFromBitmapFile(const GlApi& gl, const std::string& fileName, int32_t magFilter,
                            int32_t minFilter);
    // Colour-keyed RGBA image of the bitmap (pure black transparent), row 0 =
    // the picture's top row.
    void LoadFromBitmap(const GlApi& gl, const vx::Bitmap& bitmap, int32_t magFilter,
                        int32_t minFilter);
    // New texture name, filters, full mipmap chain. Data stays the caller's.
    // Rows of 3 * Width bytes, without padding. Takes UploadRGBFast where it
    // applies, else UploadRGBReference; both give the same texture.
    void UploadRGB(const GlApi& gl, const uint8_t* data, uint16_t width, uint16_t height,
                   int32_t magFilter, int32_t minFilter);
    // The same through gluBuild2DMipmaps, with an unpack alignment of 1 for
    // the call (the default 4 restored after): the rows of Data and of the
    // levels GLU makes are unpadded.
    void UploadRGBReference(const GlApi& gl, const uint8_t* data, uint16_t width,
                            uint16_t height, int32_t magFilter, int32_t minFilter);
    // The same texture as UploadRGBReference, level for level and texel for
    // texel, with the mipmap chain computed here (GLU's filter) and each
    // level uploaded with glTexImage2D, without GLU's checks and copies. Applies to power-of-two sides that the
    // GL reports it takes (GL_MAX_TEXTURE_SIZE) and at most 2^22 texels;
    // otherwise returns false having called nothing but GetIntegerv. Reads
    // the unpack alignment and lays out every level for it, changing no
    // pixel-store state (other unpack settings are taken to be the defaults).
    bool UploadRGBFast(const GlApi& gl, const uint8_t* data, uint16_t width, uint16_t height,
                       int32_t magFilter, int32_t minFilter);
    // An RGB image whose texels are all grey (red, green and blue equal), as
    // lightmaps are: the same texture as UploadRGBFast as far as drawing
    // goes (a luminance texture reads L, L, L under GL_MODULATE), each level
    // the same mean of the same bytes, in a third of the bytes (a quarter of
    // what the driver keeps for RGB). Returns false, having made nothing,
    // where UploadRGBFast would, or when a texel is not grey.
    // With bytesPerTexel 1 the image is already grey, one byte a texel.
    // With anyTexelCount, images of more than 2^22 texels go up too (the
    // other conditions stay): GLU would give them the same levels, but in
    // RGB, through copies of its own, in four times the memory.
    bool UploadGreyFast(const GlApi& gl, const uint8_t* data, uint16_t width, uint16_t height,
                        int32_t magFilter, int32_t minFilter, int bytesPerTexel = 3,
                        bool anyTexelCount = false);
    void UploadRGBA(const GlApi& gl, const uint8_t* data, uint16_t width, uint16_t height,
                    int32_t magFilter, int32_t minFilter);
    void Bind(const GlApi& gl) const;
    void DeleteTexture(const GlApi& gl);

};

// Colour-keyed RGBA buffer of a bitmap: alpha 0 for pure black, else 255.
std::vector<uint8_t> ColourKeyedRGBA(const vx::Bitmap& bitmap);

}  // namespace vx
