#pragma once
// Lightmap baking as plain computation: the greyscale image of one triangle
// and its corners' lightmap coordinates. No OpenGL; TTextureGL::BakeLightmap
// and TGLMesh1::BuildLightmaps upload the result.
#include <cstdint>
#include <vector>

#include "geometry/types.h"

class TGLligths;

namespace vx {

struct LightmapImage {
    uint16_t Width = 0;             // power of two, 2..32768
    uint16_t Height = 0;
    std::vector<uint8_t> Texels;    // RGB, 3 equal bytes a texel, rows of Width*3 bytes, row 0 first
    TTexCoord2f Coords[3];          // corners P1, P2, P3, divided by Width / Height
};

// Bakes the lightmap of the triangle P1 P2 P3 with the given face normal:
// texel by texel, light by light, as plainly as it is defined. Kept as the
// reference that the fast baker is tested and measured against.
// Throws VxError "Lightmap too large: ..." when a side needs more than 32768
// texels.
LightmapImage BakeLightmapImage(const TGLligths& Lights, const TVector3f& P1, const TVector3f& P2,
                                const TVector3f& P3, const TVector3f& Normal, float TexelSize);

// The same image, coordinates and errors as BakeLightmapImage, bit for bit,
// computed with the lights that face the triangle gathered once and the
// texels worked in vector-sized runs (AVX-512 or AVX2 where the processor has
// them). Reads Lights only; safe to call from several threads at once.
LightmapImage BakeLightmapImageFast(const TGLligths& Lights, const TVector3f& P1,
                                    const TVector3f& P2, const TVector3f& P3,
                                    const TVector3f& Normal, float TexelSize);
// The same into Image, reusing the capacity of its texel buffer (no
// allocation when it is large enough). On an error Image is left unspecified.
void BakeLightmapImageFast(LightmapImage& Image, const TGLligths& Lights, const TVector3f& P1,
                           const TVector3f& P2, const TVector3f& P3, const TVector3f& Normal,
                           float TexelSize);

}  // namespace vx
