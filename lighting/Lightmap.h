#pragma once
// Lightmap baking as plain computation: the greyscale image of one triangle
// and its corners' lightmap coordinates. No OpenGL: the renderer uploads the
// images (render/LevelRenderer.h), the tools write them.
#include <cstdint>
#include <vector>

#include "geometry/Types.h"

namespace vx {

namespace lightmap {
class LightReach;
}

class LightList;

struct LightmapImage {
    uint16_t Width = 0;             // power of two, 2..32768
    uint16_t Height = 0;
    std::vector<uint8_t> Texels;    // RGB, 3 equal bytes a texel, rows of Width*3 bytes, row 0 first
    TexCoord Coords[3];          // corners P1, P2, P3, divided by Width / Height
};

// Bakes the lightmap of the triangle p1 p2 p3 with the given face normal:
// the same image, coordinates and errors as the straightforward baker
// (reference/Reference.h), bit for bit,
// computed with the lights that face the triangle gathered once and the
// texels worked in vector-sized runs (AVX-512 or AVX2 where the processor has
// them). Reads Lights only; safe to call from several threads at once.
LightmapImage BakeLightmapImageFast(const LightList& lights, const Vec3f& p1,
                                    const Vec3f& p2, const Vec3f& p3,
                                    const Vec3f& normal, float texelSize);
// The same into Image, reusing the capacity of its texel buffer (no
// allocation when it is large enough). On an error Image is left unspecified.
// With reach (an index of the same list), only the lights it names near the
// triangle are tested: the same image, found sooner among many lights.
void BakeLightmapImageFast(LightmapImage& image, const LightList& lights, const Vec3f& p1,
                           const Vec3f& p2, const Vec3f& p3, const Vec3f& normal,
                           float texelSize, const lightmap::LightReach* reach = nullptr);

}  // namespace vx
