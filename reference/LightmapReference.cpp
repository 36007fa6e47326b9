// The straightforward lightmap baker: texel by texel, light by light, as
// plainly as the lighting is defined.
#include <vector>

#include "geometry/Geometry.h"
#include "geometry/Round.h"
#include "lighting/LightmapLayout.h"
#include "lighting/LightmapSamples.h"
#include "lighting/Lights.h"
#include "lighting/RayScene.h"
#include "reference/Reference.h"
#include "scene/Mesh.h"

namespace vx {

using lightmap::kAmbient;
using lightmap::kMargin;

// Works backwards from the image: each texel index is turned into triangle coordinates u and v,
// these into a point in the level, and the lights are summed at that point. No ray is cast, so
// other triangles throw no shadow here.
LightmapImage BakeLightmapImage(const LightList& Lights, const Vec3f& P1, const Vec3f& P2,
                                const Vec3f& P3, const Vec3f& Normal, float TexelSize) {
    const lightmap::Layout lay = lightmap::PlanLayout(P1, P2, P3, TexelSize);
    const Vec3f& X = lay.X;
    const Vec3f& D = lay.D;
    const Vec3f& F = lay.F;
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
    // Three equal bytes per texel, at (y * W + x) * 3: with W = 8, texel x = 2, y = 1 starts at
    // byte 30.
    img.Texels.assign(W * H * 3, 0);
    // Column by column; the image itself is row-major.
    for (std::size_t x = 0; x < W; ++x) {
        // The margin is taken off first, so texel x = kMargin has u = 0 and texels before it get a
        // negative u, a point beyond the triangle's edge.
        const float u = RoundToFloat((double(x) - kMargin) / Base);
        for (std::size_t y = 0; y < H; ++y) {
            // The point at the texel's index, not its centre.
            const float v = RoundToFloat((double(y) - kMargin) / Hgt);
            const Vec3f Q{RoundToFloat(X.X + double(D.X) * u + double(F.X) * v),
                          RoundToFloat(X.Y + double(D.Y) * u + double(F.Y) * v),
                          RoundToFloat(X.Z + double(D.Z) * u + double(F.Z) * v)};
            float Value = float(kAmbient);
            for (std::size_t j = 0; j < lightCount; ++j) {
                float C = 0;
                if (inFront[j]) {
                    const Vec3f& L = Lights.Positions[j];
                    const LightParams& lp = Lights.Params[j];
                    const float dist = Distance3(Q.X, Q.Y, Q.Z, L.X, L.Y, L.Z);
                    // Linear falloff: Intensity 200 and Falloff 2 give 140 at distance 30 and
                    // reach 0 at distance 100.
                    C = RoundToFloat(double(lp.Intensity) - double(dist) * lp.Falloff);
                    // Without this a distant light would darken the texel. Written as a negation
                    // so that NaN becomes 0 too.
                    if (!(C >= 0)) C = 0;
                    if (C > 255) C = 255;
                }
                // Rounded to float and clamped after each light, not once at the end: 60 + 140
                // gives 200, and a further 100 stops at 255. A faster version has to keep this
                // order to match bit for bit.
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

// Uses the light formula of BakeLightmapImage, but averages N * N samples per texel, scales the
// ambient part by the share of rays that escape and each light by the share of it that is seen.
// Without a valid surface frame no ray is cast, and both parts stay at full strength.
LightmapImage BakeLightmapImageLitStraightforward(const LightList& Lights, const Vec3f& P1,
                                                  const Vec3f& P2, const Vec3f& P3,
                                                  const Vec3f& Normal, float TexelSize,
                                                  const LightingSettings& Settings,
                                                  const LitTriangle& Where, RayAnswers Answers) {
    using namespace lightmap;
    const Layout lay = PlanLayout(P1, P2, P3, TexelSize);
    LightmapImage img;
    img.Width = lay.Width;
    img.Height = lay.Height;
    for (int k = 0; k < 3; ++k) img.Coords[k] = lay.Coords[k];

    const int N = Settings.SamplesPerSide;
    // The fixed set of kSetSize rays is dealt out among the samples, so that neighbouring samples
    // use different rays. Groups must not exceed kSetSize, or a sample could get no ray and the
    // divisions by cast would fail.
    const int Groups = SetGroups(N * N);
    const Frame frame = SurfaceFrame(Normal);
    const double offset = SurfaceOffset(P1, P2, P3, TexelSize);
    const std::size_t lightCount = UsableLights(Lights);

    // Whether the segment from the sample's ray origin to End meets another
    // triangle of the level.
    auto blocked = [&](const Vec3f& origin, const Vec3f& end) {
        return Answers == RayAnswers::Scan
                   ? Where.Scene->OccludedScan(origin, end, Where.Mesh, Where.Triangle)
                   : Where.Scene->Occluded(origin, end, Where.Mesh, Where.Triangle);
    };

    const std::size_t W = img.Width, H = img.Height;
    img.Texels.assign(W * H * 3, 0);
    std::vector<uint8_t> shown;
    ShownTexels(P1, P2, P3, lay, TexelSize, shown);

    for (std::size_t x = 0; x < W; ++x) {
        for (std::size_t y = 0; y < H; ++y) {
            // Skipped texels keep the 0 assigned above until FillUnshownTexels runs.
            if (!shown[y * W + x]) continue;
            double sum = 0;
            for (int j = 0; j < N; ++j) {
                for (int i = 0; i < N; ++i) {
                    // Numbers the samples row by row: with N = 4, i = 1 and j = 2 give s = 9,
                    // which with 4 groups takes rays 1, 5, 9 and so on.
                    const int s = j * N + i;
                    const Vec3f Q = TexelPoint(lay, x, y, SampleOffset(i, N), SampleOffset(j, N));
                    Vec3f origin = Q;
                    if (frame.Valid && Settings.CastsRays()) {
                        const RayStarts starts =
                            RayStartsOf(StartRegionOf(P1, P2, P3, frame, offset), Q);
                        // Rays normally start at the lifted point. For a sample outside the start
                        // region, a triangle between Inside and Probe would cut that point off
                        // from the surface, so the rays start at Inside instead.
                        origin = starts.Outside && blocked(starts.Inside, starts.Probe)
                                     ? starts.Inside
                                     : starts.Lifted;
                    }

                    float Ambient = float(kAmbient);
                    if (Settings.AmbientOcclusion && frame.Valid) {
                        int escaped = 0, cast = 0;
                        for (int k = s % Groups; k < kSetSize; k += Groups, ++cast)
                            if (!blocked(origin, OcclusionRayEnd(origin, OcclusionDirection(frame, k))))
                                ++escaped;
                        // With 8 of 16 rays escaping, an ambient of 60 becomes 30.
                        Ambient = RoundToFloat(kAmbient * escaped / cast);
                    }

                    float Value = Ambient;
                    for (std::size_t l = 0; l < lightCount; ++l) {
                        float C = 0;
                        const Vec3f& L = Lights.Positions[l];
                        // Decided by the light's centre alone: when that lies behind the triangle,
                        // C stays 0 and the shadow rays below cannot raise it, even if part of a
                        // light with a radius is in front.
                        if (lightmap::LightInFront(P1, Normal, L)) {
                            const LightParams& lp = Lights.Params[l];
                            const float dist = Distance3(Q.X, Q.Y, Q.Z, L.X, L.Y, L.Z);
                            C = RoundToFloat(double(lp.Intensity) - double(dist) * lp.Falloff);
                            if (!(C >= 0)) C = 0;
                            if (C > 255) C = 255;
                        }
                        if (Settings.Shadows && frame.Valid) {
                            int seen = 0, cast = 0;
                            if (Settings.LightRadius > 0) {
                                for (int k = s % Groups; k < kSetSize; k += Groups, ++cast) {
                                    const Vec3f point = LightPoint(L, Settings.LightRadius, k);
                                    // A point behind the surface counts as cast but not seen, so a
                                    // light sinking below the plane fades gradually. The order of
                                    // the tests also saves its ray.
                                    if (InFrontOfSurface(frame, P1, point) && !blocked(origin, point))
                                        ++seen;
                                }
                            } else {
                                cast = 1;
                                seen = blocked(origin, L) ? 0 : 1;
                            }
                            // The unshadowed amount times the visible share: 140 with 12 of 16
                            // points seen gives 105.
                            C = RoundToFloat(double(C) * seen / cast);
                        }
                        Value = RoundToFloat(double(Value) + C);
                        // The floor is this sample's own ambient, not kAmbient, which would undo
                        // the occlusion.
                        if (Value < Ambient) Value = Ambient;
                        if (Value > 255) Value = 255;
                    }
                    sum += Value;
                }
            }
            // The mean is cut, not rounded, and only here: samples 200, 201, 201 and 201 average
            // 200.75 and store 200.
            const uint8_t b = static_cast<uint8_t>(static_cast<int>(sum / (N * N)));
            uint8_t* t = &img.Texels[(y * W + x) * 3];
            t[0] = t[1] = t[2] = b;
        }
    }
    // Must come last, when each shown texel has its final value.
    FillUnshownTexels(img, shown);
    return img;
}

void BakeMeshLightmapsStraightforward(const Mesh& mesh, const LightList& lights, float texelSize,
                                      const LightmapSink& sink) {
    // A negative count becomes 0; converted directly to an unsigned type it would be huge.
    const std::size_t n = mesh.TriangleCount > 0 ? std::size_t(mesh.TriangleCount) : 0;
    for (std::size_t i = 0; i < n; ++i) {
        const TriangleIndices& f = mesh.Faces[i];
        const LightmapImage image =
            BakeLightmapImage(lights, mesh.Vertices[f[0]], mesh.Vertices[f[1]], mesh.Vertices[f[2]],
                              mesh.FaceNormals[i], texelSize);
        // Called in triangle order. The image lives for one pass of the loop, so a sink that keeps
        // it needs its own copy.
        if (sink) sink(static_cast<int32_t>(i), image);
    }
}

void BakeMeshLightmapsStraightforward(const Mesh& mesh, int32_t meshIndex,
                                      const LightList& lights, float texelSize,
                                      const LightingSettings& settings, const RayScene* scene,
                                      const LightmapSink& sink, RayAnswers answers) {
    // Plain settings take the path without rays, where scene, meshIndex and answers are not used.
    if (settings.IsPlain()) {
        BakeMeshLightmapsStraightforward(mesh, lights, texelSize, sink);
        return;
    }
    const std::size_t n = mesh.TriangleCount > 0 ? std::size_t(mesh.TriangleCount) : 0;
    for (std::size_t i = 0; i < n; ++i) {
        const TriangleIndices& f = mesh.Faces[i];
        // The mesh and triangle indices tell the ray tests which triangle to leave out, so that a
        // surface does not shadow itself; meshIndex has to match the mesh's place in the scene.
        const LightmapImage image = BakeLightmapImageLitStraightforward(
            lights, mesh.Vertices[f[0]], mesh.Vertices[f[1]], mesh.Vertices[f[2]],
            mesh.FaceNormals[i], texelSize, settings, LitTriangle{scene, meshIndex, int32_t(i)},
            answers);
        if (sink) sink(static_cast<int32_t>(i), image);
    }
}

}  // namespace vx
