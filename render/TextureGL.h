#pragma once
// TTextureGL: one OpenGL 2D texture object, made once at startup and then only
// bound. The pixel work (BMP decoding, colour keying) is plain code; the
// upload goes through the GlApi seam.
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/types.h"

struct GlApi;
class TGLligths;

namespace vx {
struct Bitmap;

// A 24-bit BMP decoded for upload: RGB bytes, rows of 3 * Width bytes padded
// to a multiple of 4 (the OpenGL default unpack alignment), row 0 = the
// picture's bottom row (texture t = 0 at the bottom, picture upright).
struct Bmp24 {
    bool Valid = false;  // false: not a BMP, or not uncompressed 24-bit
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Data;
};

// Reads an uncompressed 24-bit BMP file. A file that is not one returns
// Valid = false (the caller shows "Invalid Bitmap"). A missing file throws
// I/O error 2, a file shorter than its headers I/O error 100, pixel data
// shorter than the header's size needs, or absurd sizes, a clear VxError.
Bmp24 LoadBMP24(const std::string& FileName);
}  // namespace vx

class TTextureGL {
public:
    uint32_t TexName = 0;
    uint16_t Width = 0;
    uint16_t Height = 0;

    // Raw 24-bit BMP path (surface textures). A file that is not an
    // uncompressed 24-bit BMP shows the "Invalid Bitmap" box and makes no
    // texture; the caller carries on.
    void LoadFromBMP24(const GlApi& gl, const std::string& FileName, int32_t MagFilter,
                       int32_t MinFilter);
    // Platform-bitmap path (the font): any BMP the platform reads.
    void LoadFromBitmapFile(const GlApi& gl, const std::string& FileName, int32_t MagFilter,
                            int32_t MinFilter);
    // Colour-keyed RGBA image of the bitmap (pure black transparent), row 0 =
    // the picture's top row.
    void LoadFromBitmap(const GlApi& gl, const vx::Bitmap& Bitmap, int32_t MagFilter,
                        int32_t MinFilter);
    // New texture name, filters, full mipmap chain. Data stays the caller's.
    // Rows of 3 * Width bytes, without padding. Takes UploadRGBFast where it
    // applies, else UploadRGBReference; both give the same texture.
    void UploadRGB(const GlApi& gl, const uint8_t* Data, uint16_t Width, uint16_t Height,
                   int32_t MagFilter, int32_t MinFilter);
    // The same through gluBuild2DMipmaps, with an unpack alignment of 1 for
    // the call (the default 4 restored after): the rows of Data and of the
    // levels GLU makes are unpadded.
    void UploadRGBReference(const GlApi& gl, const uint8_t* Data, uint16_t Width,
                            uint16_t Height, int32_t MagFilter, int32_t MinFilter);
    // The same texture as UploadRGBReference, level for level and texel for
    // texel, with the mipmap chain computed here (GLU's filter) and each
    // level uploaded with glTexImage2D, without GLU's checks and copies. Applies to power-of-two sides that the
    // GL reports it takes (GL_MAX_TEXTURE_SIZE) and at most 2^22 texels;
    // otherwise returns false having called nothing but GetIntegerv. Reads
    // the unpack alignment and lays out every level for it, changing no
    // pixel-store state (other unpack settings are taken to be the defaults).
    bool UploadRGBFast(const GlApi& gl, const uint8_t* Data, uint16_t Width, uint16_t Height,
                       int32_t MagFilter, int32_t MinFilter);
    void UploadRGBA(const GlApi& gl, const uint8_t* Data, uint16_t Width, uint16_t Height,
                    int32_t MagFilter, int32_t MinFilter);
    void Bind(const GlApi& gl) const;
    void DeleteTexture(const GlApi& gl);

    // Bakes the lightmap of the triangle P1 P2 P3 and uploads it; returns the
    // corners' lightmap coordinates.
    void BakeLightmap(const GlApi& gl, const TGLligths& Lights, TTexCoord2f& Coord1,
                      TTexCoord2f& Coord2, TTexCoord2f& Coord3, const TVector3f& P1,
                      const TVector3f& P2, const TVector3f& P3, const TVector3f& Normal,
                      float TexelSize, int32_t MagFilter, int32_t MinFilter);
};

// Colour-keyed RGBA buffer of a bitmap: alpha 0 for pure black, else 255.
std::vector<uint8_t> ColourKeyedRGBA(const vx::Bitmap& Bitmap);
