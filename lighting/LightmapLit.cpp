// The fast lit baker. Per texel and sample the same arithmetic as the
// straightforward one (reference/LightmapReference.cpp), in the same order;
// what it leaves out changes nothing:
// - lights behind the triangle or out of reach of every sample point
//   (lightmap::OutOfReach over the bounds of all sample points) add 0;
// - a light whose contribution at a sample is 0 casts no shadow rays there,
//   since any share of 0 is 0;
// - rays are answered by the scene's tree, which gives the scan's answers.
#include "lighting/LightmapLit.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "geometry/Geometry.h"
#include "geometry/Round.h"
#include "lighting/LightmapFast.h"
#include "lighting/LightmapLayout.h"
#include "lighting/LightmapSamples.h"
#include "lighting/Lights.h"
#include "lighting/RayScene.h"

namespace vx {

using namespace lightmap;

void BakeLightmapImageLit(LightmapImage& img, const LightList& lights, const Vec3f& p1,
                          const Vec3f& p2, const Vec3f& p3, const Vec3f& normal, float texelSize,
                          const LightingSettings& settings, const LitTriangle& where) {
    if (settings.IsPlain()) {
        BakeLightmapImageFast(img, lights, p1, p2, p3, normal, texelSize);
        return;
    }
    if (settings.CastsRays() && !where.Scene)
        throw std::invalid_argument(
            "a lit bake with shadows or occlusion needs the level's ray scene");

    const Layout lay = PlanLayout(p1, p2, p3, texelSize);
    img.Width = lay.Width;
    img.Height = lay.Height;
    for (int k = 0; k < 3; ++k) img.Coords[k] = lay.Coords[k];
    const std::size_t W = lay.Width, H = lay.Height;
    img.Texels.resize(W * H * 3);

    const int n = settings.SamplesPerSide;
    const int samples = n * n;
    const int groups = SetGroups(samples);
    const Frame frame = SurfaceFrame(normal);
    const bool shadows = settings.Shadows && frame.Valid;
    const bool occlusion = settings.AmbientOcclusion && frame.Valid;
    const bool softLights = settings.LightRadius > 0;
    const double offset = SurfaceOffset(p1, p2, p3, texelSize);
    const RayScene* scene = where.Scene;

    // Every sample point, and the lights that can add to some sample, in
    // list order.
    thread_local SampleGrid grid;
    grid.Build(lay, n);
    thread_local std::vector<std::size_t> used;
    LightsReaching(lights, p1, normal, grid.Bounds(), used, where.Reach);

    // Which texels drawing can read; the rest repeat the nearest of them.
    thread_local std::vector<uint8_t> shown;
    ShownTexels(p1, p2, p3, lay, texelSize, shown);

    // Per light, its points and whether each lies in front of the surface;
    // per occlusion ray, its direction: the same for every sample.
    thread_local std::vector<Vec3f> points;
    thread_local std::vector<uint8_t> pointInFront;
    if (shadows && softLights)
        LightPointsOf(lights, used, settings.LightRadius, frame, p1, points, pointInFront);
    const StartRegion region = StartRegionOf(p1, p2, p3, frame, offset);
    // The blocker of the last ray of each kind (start, occlusion direction,
    // light or light point), tried first by the next one of that kind.
    thread_local std::vector<uint32_t> lightHints;
    lightHints.assign(used.size() * kSetSize, RayScene::kNoHint);
    uint32_t startHint = RayScene::kNoHint;
    uint32_t occlusionHints[kSetSize];
    std::fill(occlusionHints, occlusionHints + kSetSize, RayScene::kNoHint);
    Vec3d directions[kSetSize];
    if (occlusion)
        for (int k = 0; k < kSetSize; ++k) directions[k] = OcclusionDirection(frame, k);

    for (std::size_t y = 0; y < H; ++y) {
        for (std::size_t x = 0; x < W; ++x) {
            if (!shown[y * W + x]) continue;
            double sum = 0;
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < n; ++i) {
                    const int s = j * n + i;
                    const Vec3f q = grid.Point(x * n + i, y * n + j);
                    Vec3f origin;
                    bool haveOrigin = false;
                    auto rayOrigin = [&]() -> const Vec3f& {
                        if (!haveOrigin) {
                            const RayStarts starts = RayStartsOf(region, q);
                            origin = !starts.Outside || !scene->Occluded(starts.Inside, starts.Probe,
                                                                         where.Mesh, where.Triangle,
                                                                         startHint)
                                         ? starts.Lifted
                                         : starts.Inside;
                            haveOrigin = true;
                        }
                        return origin;
                    };

                    float ambient = float(kAmbient);
                    if (occlusion) {
                        int escaped = 0, cast = 0;
                        const Vec3f& o = rayOrigin();
                        for (int k = s % groups; k < kSetSize; k += groups, ++cast)
                            if (!scene->Occluded(o, OcclusionRayEnd(o, directions[k]), where.Mesh,
                                                 where.Triangle, occlusionHints[k]))
                                ++escaped;
                        ambient = RoundToFloat(kAmbient * escaped / cast);
                    }

                    float value = ambient;
                    for (std::size_t u = 0; u < used.size(); ++u) {
                        const Vec3f& L = lights.Positions[used[u]];
                        const LightParams& lp = lights.Params[used[u]];
                        const float dist = Distance3(q.X, q.Y, q.Z, L.X, L.Y, L.Z);
                        float c = RoundToFloat(double(lp.Intensity) - double(dist) * lp.Falloff);
                        if (!(c >= 0)) c = 0;
                        if (c > 255) c = 255;
                        if (shadows && c > 0) {
                            int seen = 0, cast = 0;
                            if (softLights) {
                                const Vec3f* point = &points[u * kSetSize];
                                const uint8_t* inFront = &pointInFront[u * kSetSize];
                                for (int m = s % groups; m < kSetSize; m += groups, ++cast)
                                    if (inFront[m] &&
                                        !scene->Occluded(rayOrigin(), point[m], where.Mesh,
                                                         where.Triangle, lightHints[u * kSetSize + m]))
                                        ++seen;
                            } else {
                                cast = 1;
                                seen = scene->Occluded(rayOrigin(), L, where.Mesh, where.Triangle,
                                                       lightHints[u * kSetSize])
                                           ? 0
                                           : 1;
                            }
                            if (seen != cast) c = RoundToFloat(double(c) * seen / cast);
                        }
                        value = RoundToFloat(double(value) + c);
                        if (value < ambient) value = ambient;
                        if (value > 255) value = 255;
                    }
                    sum += value;
                }
            }
            const uint8_t b = static_cast<uint8_t>(static_cast<int>(sum / samples));
            uint8_t* t = &img.Texels[(y * W + x) * 3];
            t[0] = t[1] = t[2] = b;
        }
    }
    FillUnshownTexels(img, shown);
}

}  // namespace vx
