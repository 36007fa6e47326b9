// How a triangle lies in its lightmap: the layout both bakers share.
#include "lighting/LightmapLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "geometry/Geometry.h"
#include "geometry/Round.h"
#include "platform/base/error.h"
#include "lighting/Lightmap.h"
#include "lighting/Lights.h"

namespace vx {

namespace {

using lightmap::kAmbient;
using lightmap::kMargin;
constexpr uint32_t kMaxSide = 32768;   // lightmap sides are 16-bit

std::string Num(double v) {
    if (std::isnan(v)) return "nan";  // whatever its sign bit
    char buf[48];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Smallest power of two, at least 2, not below Extent + 6. A NaN extent stops
// at 2 (the comparison fails at once). An extent that needs more than 32768
// texels has no 16-bit size: the bake is refused with the triangle's measures.
uint16_t SideFor(float extent, float base, float hgt, float texelSize) {
    uint32_t side = 2;
    while (double(extent) + 2 * kMargin > side) {
        if (side >= kMaxSide)
            throw VxError("Lightmap too large: a triangle with a base of " + Num(base) +
                          " texels and a height of " + Num(hgt) + " texels at a texel size of " +
                          Num(texelSize) + " world units needs a side of more than 32768 texels");
        side *= 2;
    }
    return static_cast<uint16_t>(side);
}

}  // namespace

namespace lightmap {

Layout PlanLayout(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, float texelSize) {
    // Edge lengths in texels.
    const float e1 =
        RoundToFloat(double(Distance3(p1.X, p1.Y, p1.Z, p2.X, p2.Y, p2.Z)) / texelSize);
    const float e2 =
        RoundToFloat(double(Distance3(p2.X, p2.Y, p2.Z, p3.X, p3.Y, p3.Z)) / texelSize);
    const float e3 =
        RoundToFloat(double(Distance3(p3.X, p3.Y, p3.Z, p1.X, p1.Y, p1.Z)) / texelSize);

    // Longest edge as the base; a tie keeps the earlier edge, a NaN on either
    // side of a comparison replaces. X..Y is the base, Z the opposite corner,
    // S the length of X..Z. Corners are indices into P (P1, P2, P3).
    const Vec3f* p[3] = {&p1, &p2, &p3};
    int ix = 0, iy = 1, iz = 2;
    float base = e1, s = e3;
    if (!(base >= e2)) { ix = 1; iy = 2; iz = 0; base = e2; s = e1; }
    if (!(base >= e3)) { ix = 2; iy = 0; iz = 1; base = e3; s = e2; }
    const Vec3f& x = *p[ix];
    const Vec3f& y = *p[iy];
    const Vec3f& z = *p[iz];

    const float area = TriangleArea(e1, e2, e3);
    const float hgt = TriangleHeight(area, base);
    const float foot = RoundToFloat(std::sqrt(double(s) * s - double(hgt) * hgt));

    // Corner coordinates in texels, each to its own corner's slot.
    Layout lay;
    lay.Coords[ix] = {float(kMargin), float(kMargin)};
    lay.Coords[iy] = {RoundToFloat(base + kMargin), float(kMargin)};
    lay.Coords[iz] = {RoundToFloat(foot + kMargin), RoundToFloat(hgt + kMargin)};

    // World vectors: D along the base, F from the base's foot point up to Z.
    const float t = RoundToFloat(double(foot) / base);
    lay.X = x;
    lay.D = {RoundToFloat(double(y.X) - x.X), RoundToFloat(double(y.Y) - x.Y),
             RoundToFloat(double(y.Z) - x.Z)};
    const Vec3f& d = lay.D;
    lay.F = {RoundToFloat(z.X - (x.X + double(d.X) * t)),
             RoundToFloat(z.Y - (x.Y + double(d.Y) * t)),
             RoundToFloat(z.Z - (x.Z + double(d.Z) * t))};
    lay.Base = base;
    lay.Hgt = hgt;

    lay.Width = SideFor(base, base, hgt, texelSize);
    lay.Height = SideFor(hgt, base, hgt, texelSize);
    for (TexCoord& c : lay.Coords) {
        c.U = RoundToFloat(double(c.U) / lay.Width);
        c.V = RoundToFloat(double(c.V) / lay.Height);
    }
    return lay;
}

std::size_t UsableLights(const LightList& lights) {
    return std::min<std::size_t>(lights.Count,
                                 std::min(lights.Positions.size(), lights.Params.size()));
}

bool LightInFront(const Vec3f& p1, const Vec3f& normal, const Vec3f& l) {
    const float side = Dot3(normal.X, normal.Y, normal.Z, RoundToFloat(double(p1.X) - l.X),
                            RoundToFloat(double(p1.Y) - l.Y), RoundToFloat(double(p1.Z) - l.Z));
    return !(side >= 0);
}

}  // namespace lightmap

}  // namespace vx
