#pragma once
// Shared by the fast-path tests: light lists, random levels and exact image
// comparison.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "geometry/Geometry.h"
#include "lighting/Lightmap.h"
#include "lighting/Lights.h"
#include "tests/support/FloatBits.h"

namespace vx {

namespace fastbake {

struct Light {
    Vec3f Position;
    float Intensity, Falloff;
};

inline LightList MakeLights(const std::vector<Light>& list) {
    LightList l;
    l.Count = uint16_t(list.size());
    for (const Light& x : list) {
        l.Positions.push_back(x.Position);
        l.Params.push_back({x.Intensity, x.Falloff});
    }
    return l;
}

// Equal size, coordinates (bit for bit) and texels; the first differing
// texel is named.
inline ::testing::AssertionResult SameImage(const vx::LightmapImage& want,
                                            const vx::LightmapImage& got) {
    if (want.Width != got.Width || want.Height != got.Height)
        return ::testing::AssertionFailure()
               << "size " << got.Width << "x" << got.Height << ", want " << want.Width << "x"
               << want.Height;
    for (int k = 0; k < 3; ++k)
        if (!test::SameBits(want.Coords[k].U, got.Coords[k].U) ||
            !test::SameBits(want.Coords[k].V, got.Coords[k].V))
            return ::testing::AssertionFailure() << "coordinates of corner " << k + 1;
    if (want.Texels.size() != got.Texels.size())
        return ::testing::AssertionFailure() << "texel buffer of " << got.Texels.size() << " bytes";
    for (std::size_t i = 0; i < want.Texels.size(); ++i)
        if (want.Texels[i] != got.Texels[i]) {
            const std::size_t t = i / 3;
            return ::testing::AssertionFailure()
                   << "texel (" << t % want.Width << ", " << t / want.Width << ") is "
                   << int(got.Texels[i]) << ", want " << int(want.Texels[i]);
        }
    return ::testing::AssertionSuccess();
}

struct Triangle {
    Vec3f P1, P2, P3, Normal;
};

// A random level: triangles of every scale and orientation far from the
// origin (so that float rounding of the texel points matters), some with
// coinciding corners, some with flipped normals; lights around them, some
// behind, some with intensities above 255 or negative fall-off.
struct RandomLevel {
    std::vector<Triangle> Triangles;
    LightList Lights;
    float TexelSize = 8;
};

inline RandomLevel MakeRandomLevel(uint32_t seed, std::size_t triangles, std::size_t lights) {
    std::mt19937 rng(seed);
    auto real = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    auto f = [&](double lo, double hi) { return static_cast<float>(real(lo, hi)); };
    RandomLevel level;
    const float texelSizes[] = {0.75f, 1, 3.3f, 8, 8, 13.7f};
    level.TexelSize = texelSizes[rng() % 6];
    const double offset = real(-2e5, 2e5);
    // Triangles span up to 120 texels.
    const double span = 120.0 * level.TexelSize;
    for (std::size_t i = 0; i < triangles; ++i) {
        const Vec3f c{f(offset - 5 * span, offset + 5 * span), f(-5 * span, 5 * span),
                          f(-span, span)};
        const double s = span * real(0.02, 0.5);
        Triangle t;
        t.P1 = {float(c.X + real(-s, s)), float(c.Y + real(-s, s)), float(c.Z + real(-s, s))};
        t.P2 = {float(c.X + real(-s, s)), float(c.Y + real(-s, s)), float(c.Z + real(-s, s))};
        t.P3 = {float(c.X + real(-s, s)), float(c.Y + real(-s, s)), float(c.Z + real(-s, s))};
        if (rng() % 23 == 0) t.P2 = t.P1;
        if (rng() % 29 == 0) t.P3 = {t.P1.X, t.P1.Y, t.P1.Z + 0.25f};  // sliver
        t.Normal = TriangleNormal(t.P1, t.P2, t.P3);
        if (rng() % 3 == 0) t.Normal = {-t.Normal.X, -t.Normal.Y, -t.Normal.Z};
        level.Triangles.push_back(t);
    }
    std::vector<Light> list;
    for (std::size_t j = 0; j < lights; ++j) {
        Light l;
        l.Position = {f(offset - 6 * span, offset + 6 * span), f(-6 * span, 6 * span),
                      f(-2 * span, 2 * span)};
        l.Intensity = f(0, 420);
        l.Falloff = rng() % 7 == 0 ? f(-0.5, 0) : f(0, 3 / level.TexelSize);
        list.push_back(l);
    }
    level.Lights = MakeLights(list);
    return level;
}

}  // namespace fastbake

}  // namespace vx
