#pragma once
// Internal to the lightmap bakers (render/Lightmap*.cpp): the part of a bake
// that does not depend on the texel. The straightforward and the fast baker
// share it, so that they differ only in how they walk the texels and the
// lights.
#include <cstddef>
#include <cstdint>

#include "geometry/Types.h"

namespace vx {

class LightList;

namespace lightmap {

constexpr double kAmbient = 60;
constexpr double kMargin = 3;  // texels between the triangle and each side

// How the triangle lies in its lightmap. The point of texel (x, y) is
// X + D * u + F * v with u = (x - 3) / Base and v = (y - 3) / Hgt, each
// rounded to float, the sum formed left to right in double and rounded.
struct Layout {
    Vec3f X;          // corner at texel (3, 3), world units
    Vec3f D;          // from X to the other end of the base
    Vec3f F;          // from the base's foot point up to the opposite corner
    float Base = 0;       // texels; may be NaN or negative for degenerate input
    float Hgt = 0;        // texels
    uint16_t Width = 0;   // power of two, 2..32768
    uint16_t Height = 0;
    TexCoord Coords[3];  // corners P1, P2, P3, divided by Width / Height
};

// Chooses the base edge (ties to the earlier edge, NaN replaces), the corner
// coordinates and the image size. Throws VxError "Lightmap too large: ..."
// when a side would need more than 32768 texels.
Layout PlanLayout(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, float texelSize);

// Lights that may be read: Count, limited to the length of both arrays.
std::size_t UsableLights(const LightList& lights);

// The light at L lies on the side of the plane through p1 that normal points
// to: Dot3(normal, p1 - L) < 0, the differences rounded to float. A light on
// the plane is behind; a NaN side (NaN normal or corner) counts as in front.
// The same for every texel of the triangle.
bool LightInFront(const Vec3f& p1, const Vec3f& normal, const Vec3f& l);

}  // namespace lightmap

}  // namespace vx
