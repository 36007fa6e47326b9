#include "render/Lightmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "geometry/genom.h"
#include "geometry/round.h"
#include "platform/base/error.h"
#include "render/LightmapLayout.h"
#include "render/ligths.h"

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
uint16_t SideFor(float Extent, float Base, float Hgt, float TexelSize) {
    uint32_t side = 2;
    while (double(Extent) + 2 * kMargin > side) {
        if (side >= kMaxSide)
            throw VxError("Lightmap too large: a triangle with a base of " + Num(Base) +
                          " texels and a height of " + Num(Hgt) + " texels at a texel size of " +
                          Num(TexelSize) + " world units needs a side of more than 32768 texels");
        side *= 2;
    }
    return static_cast<uint16_t>(side);
}

}  // namespace

namespace lightmap {

Layout PlanLayout(const TVector3f& P1, const TVector3f& P2, const TVector3f& P3, float TexelSize) {
    // Edge lengths in texels.
    const float E1 =
        RoundToFloat(double(Distance3(P1.X, P1.Y, P1.Z, P2.X, P2.Y, P2.Z)) / TexelSize);
    const float E2 =
        RoundToFloat(double(Distance3(P2.X, P2.Y, P2.Z, P3.X, P3.Y, P3.Z)) / TexelSize);
    const float E3 =
        RoundToFloat(double(Distance3(P3.X, P3.Y, P3.Z, P1.X, P1.Y, P1.Z)) / TexelSize);

    // Longest edge as the base; a tie keeps the earlier edge, a NaN on either
    // side of a comparison replaces. X..Y is the base, Z the opposite corner,
    // S the length of X..Z. Corners are indices into P (P1, P2, P3).
    const TVector3f* P[3] = {&P1, &P2, &P3};
    int ix = 0, iy = 1, iz = 2;
    float Base = E1, S = E3;
    if (!(Base >= E2)) { ix = 1; iy = 2; iz = 0; Base = E2; S = E1; }
    if (!(Base >= E3)) { ix = 2; iy = 0; iz = 1; Base = E3; S = E2; }
    const TVector3f& X = *P[ix];
    const TVector3f& Y = *P[iy];
    const TVector3f& Z = *P[iz];

    const float Area = TriangleArea(E1, E2, E3);
    const float Hgt = TriangleHeight(Area, Base);
    const float Foot = RoundToFloat(std::sqrt(double(S) * S - double(Hgt) * Hgt));

    // Corner coordinates in texels, each to its own corner's slot.
    Layout lay;
    lay.Coords[ix] = {float(kMargin), float(kMargin)};
    lay.Coords[iy] = {RoundToFloat(Base + kMargin), float(kMargin)};
    lay.Coords[iz] = {RoundToFloat(Foot + kMargin), RoundToFloat(Hgt + kMargin)};

    // World vectors: D along the base, F from the base's foot point up to Z.
    const float T = RoundToFloat(double(Foot) / Base);
    lay.X = X;
    lay.D = {RoundToFloat(double(Y.X) - X.X), RoundToFloat(double(Y.Y) - X.Y),
             RoundToFloat(double(Y.Z) - X.Z)};
    const TVector3f& D = lay.D;
    lay.F = {RoundToFloat(Z.X - (X.X + double(D.X) * T)),
             RoundToFloat(Z.Y - (X.Y + double(D.Y) * T)),
             RoundToFloat(Z.Z - (X.Z + double(D.Z) * T))};
    lay.Base = Base;
    lay.Hgt = Hgt;

    lay.Width = SideFor(Base, Base, Hgt, TexelSize);
    lay.Height = SideFor(Hgt, Base, Hgt, TexelSize);
    for (TTexCoord2f& c : lay.Coords) {
        c.U = RoundToFloat(double(c.U) / lay.Width);
        c.V = RoundToFloat(double(c.V) / lay.Height);
    }
    return lay;
}

std::size_t UsableLights(const TGLligths& Lights) {
    return std::min<std::size_t>(Lights.Count,
                                 std::min(Lights.Positions.size(), Lights.Params.size()));
}

bool LightInFront(const TVector3f& P1, const TVector3f& Normal, const TVector3f& L) {
    const float Side = Dot3(Normal.X, Normal.Y, Normal.Z, RoundToFloat(double(P1.X) - L.X),
                            RoundToFloat(double(P1.Y) - L.Y), RoundToFloat(double(P1.Z) - L.Z));
    return !(Side >= 0);
}

}  // namespace lightmap

LightmapImage BakeLightmapImage(const TGLligths& Lights, const TVector3f& P1, const TVector3f& P2,
                                const TVector3f& P3, const TVector3f& Normal, float TexelSize) {
    const lightmap::Layout lay = lightmap::PlanLayout(P1, P2, P3, TexelSize);
    const TVector3f& X = lay.X;
    const TVector3f& D = lay.D;
    const TVector3f& F = lay.F;
    const float Base = lay.Base;
    const float Hgt = lay.Hgt;
    LightmapImage img;
    img.Width = lay.Width;
    img.Height = lay.Height;
    for (int k = 0; k < 3; ++k) img.Coords[k] = lay.Coords[k];

    // Which lights face the triangle does not depend on the texel.
    const std::size_t lightCount = lightmap::UsableLights(Lights);
    std::vector<bool> inFront(lightCount);
    for (std::size_t j = 0; j < lightCount; ++j)
        inFront[j] = lightmap::LightInFront(P1, Normal, Lights.Positions[j]);

    const std::size_t W = img.Width, H = img.Height;
    img.Texels.assign(W * H * 3, 0);
    // Column by column; the image itself is row-major.
    for (std::size_t x = 0; x < W; ++x) {
        const float u = RoundToFloat((double(x) - kMargin) / Base);
        for (std::size_t y = 0; y < H; ++y) {
            // The point at the texel's index, not its centre.
            const float v = RoundToFloat((double(y) - kMargin) / Hgt);
            const TVector3f Q{RoundToFloat(X.X + double(D.X) * u + double(F.X) * v),
                              RoundToFloat(X.Y + double(D.Y) * u + double(F.Y) * v),
                              RoundToFloat(X.Z + double(D.Z) * u + double(F.Z) * v)};
            float Value = float(kAmbient);
            for (std::size_t j = 0; j < lightCount; ++j) {
                float C = 0;
                if (inFront[j]) {
                    const TVector3f& L = Lights.Positions[j];
                    const TLightParams& lp = Lights.Params[j];
                    const float dist = Distance3(Q.X, Q.Y, Q.Z, L.X, L.Y, L.Z);
                    C = RoundToFloat(double(lp.Intensity) - double(dist) * lp.Falloff);
                    if (!(C >= 0)) C = 0;
                    if (C > 255) C = 255;
                }
                Value = RoundToFloat(double(Value) + C);
                if (Value < kAmbient) Value = float(kAmbient);
                if (Value > 255) Value = 255;
            }
            const uint8_t b = static_cast<uint8_t>(Value);  // toward zero, 60..255
            uint8_t* t = &img.Texels[(y * W + x) * 3];
            t[0] = t[1] = t[2] = b;
        }
    }
    return img;
}

}  // namespace vx
