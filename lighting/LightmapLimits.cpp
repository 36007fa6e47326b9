#include "lighting/LightmapLimits.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/error.h"
#include "lighting/LightmapFast.h"
#include "lighting/LightmapLayout.h"
#include "lighting/LightmapSamples.h"
#include "lighting/LightReach.h"
#include "lighting/Lights.h"
#include "scene/Level.h"
#include "scene/Workers.h"

namespace vx {

namespace {

std::string Texels(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", v);
    return buf;
}

std::string Real(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

void CheckLightingSettings(const LightingSettings& settings) {
    const int32_t n = settings.SamplesPerSide;
    if (n < 1 || n > LightingSettings::kMaxSamplesPerSide)
        throw VxError("Invalid lightmap setting: SET_SMPL " + std::to_string(n) + " (1 to " +
                      std::to_string(LightingSettings::kMaxSamplesPerSide) +
                      " samples a side)");
    const float r = settings.LightRadius;
    if (!(r >= 0) || !std::isfinite(r))
        throw VxError("Invalid lightmap setting: SET_LRAD " + Real(r) +
                      " (a light radius of 0 or more world units)");
}

double LightmapWorkPerTexel(const LightingSettings& settings, double lightsInReach) {
    if (settings.IsPlain()) return lightsInReach;
    const int samples = settings.SamplesPerSide * settings.SamplesPerSide;
    const double share = double(lightmap::kSetSize / lightmap::SetGroups(samples));
    const double shadowRays = !settings.Shadows ? 0 : settings.LightRadius > 0 ? share : 1;
    const double occlusionRays = settings.AmbientOcclusion ? share : 0;
    return samples * (lightsInReach * (1 + kRayWork * shadowRays) + kRayWork * occlusionRays);
}

namespace {

// The triangle's box grown by the margin and a texel: where its texel
// points lie.
lightmap::PointBounds TriangleBox(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3,
                                  float texelSize) {
    lightmap::PointBounds box;
    const double grow = (lightmap::kMargin + 1) * std::fabs(double(texelSize));
    const float corner[3][3] = {{p1.X, p2.X, p3.X}, {p1.Y, p2.Y, p3.Y}, {p1.Z, p2.Z, p3.Z}};
    for (int k = 0; k < 3; ++k) {
        const float* c = corner[k];
        box.Lo[k] = float(std::min({c[0], c[1], c[2]}) - grow);
        box.Hi[k] = float(std::max({c[0], c[1], c[2]}) + grow);
        box.Valid = box.Valid && std::isfinite(box.Lo[k]) && std::isfinite(box.Hi[k]);
    }
    return box;
}

// The lights in front of the triangle that may reach a point within a few
// texels of it (the baker's own tests, on TriangleBox).
double LightsInReach(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, const Vec3f& normal,
                     float texelSize, const LightList& lights, const lightmap::LightReach& reach) {
    thread_local std::vector<std::size_t> reaching;
    lightmap::LightsReaching(lights, p1, normal, TriangleBox(p1, p2, p3, texelSize), reaching,
                             &reach);
    return double(reaching.size());
}

// A mesh made in code may come without normals: no side test then.
Vec3f NormalOf(const Mesh& mesh, int32_t t) {
    if (std::size_t(t) < mesh.FaceNormals.size()) return mesh.FaceNormals[std::size_t(t)];
    return Vec3f{NAN, NAN, NAN};
}

// Per kept triangle its texels times the lights in front of it that can
// reach it: the work of the plain bake.
double PlainBakeWork(const Level& scene, const LightList& lights, float texelSize,
                     const lightmap::LightReach& reach) {
    double work = 0;
    for (std::size_t m = 0; m < scene.Meshes.size() && m < scene.MeshCount; ++m) {
        const Mesh& mesh = scene.Meshes[m];
        for (int32_t t = 0; t < mesh.TriangleCount; ++t) {
            const TriangleIndices& f = mesh.Faces[t];
            const Vec3f& p1 = mesh.Vertices[f[0]];
            const Vec3f& p2 = mesh.Vertices[f[1]];
            const Vec3f& p3 = mesh.Vertices[f[2]];
            const lightmap::Layout lay = lightmap::PlanLayout(p1, p2, p3, texelSize);
            work += double(lay.Width) * lay.Height *
                    LightsInReach(p1, p2, p3, NormalOf(mesh, t), texelSize, lights, reach);
        }
    }
    return work;
}

}  // namespace

namespace {

// What the limits need of one kept triangle: its lightmap's size and the
// lights that count for its work (with plain lighting the light index's
// bound, else the lights in reach).
struct TriangleFigures {
    int32_t Width = 0, Height = 0;
    double Lights = 0;
};

// Every kept triangle's figures, level order, worked out on all cores (each
// worker a stretch of the triangles).
std::vector<TriangleFigures> FiguresOfTriangles(const Level& scene, const LightList& lights,
                                                float texelSize, const LightingSettings& lighting,
                                                const lightmap::LightReach& reach) {
    const std::size_t meshes = std::min(scene.Meshes.size(), std::size_t(scene.MeshCount));
    std::vector<std::size_t> first(meshes + 1, 0);
    for (std::size_t m = 0; m < meshes; ++m)
        first[m + 1] = first[m] + std::size_t(std::max(scene.Meshes[m].TriangleCount, 0));
    std::vector<TriangleFigures> figures(first[meshes]);
    RunOnAllCores([&](unsigned worker, unsigned workers) {
        const std::size_t from = figures.size() * worker / workers;
        const std::size_t to = figures.size() * (worker + 1) / workers;
        std::size_t m = std::size_t(std::upper_bound(first.begin(), first.end(), from) - first.begin()) - 1;
        for (std::size_t i = from; i < to; ++i) {
            while (i >= first[m + 1]) ++m;
            const Mesh& mesh = scene.Meshes[m];
            const int32_t t = int32_t(i - first[m]);
            const TriangleIndices& f = mesh.Faces[std::size_t(t)];
            const Vec3f& p1 = mesh.Vertices[f[0]];
            const Vec3f& p2 = mesh.Vertices[f[1]];
            const Vec3f& p3 = mesh.Vertices[f[2]];
            const lightmap::Layout lay = lightmap::PlanLayout(p1, p2, p3, texelSize);
            TriangleFigures& out = figures[i];
            out.Width = lay.Width;
            out.Height = lay.Height;
            out.Lights = lighting.IsPlain()
                             ? double(reach.CandidateCount(TriangleBox(p1, p2, p3, texelSize)))
                             : LightsInReach(p1, p2, p3, NormalOf(mesh, t), texelSize, lights, reach);
        }
    });
    return figures;
}

}  // namespace

void CheckLightmapLimits(const Level& scene, const LightList& lights, float texelSize,
                         int32_t maxSide, std::size_t limitBytes, double maxWork,
                         const LightingSettings& lighting) {
    CheckLightingSettings(lighting);
    const std::string density = " (SET_KSJL " + Real(texelSize) + " world units a texel)";
    const lightmap::LightReach reach(lights);
    const std::vector<TriangleFigures> figures =
        FiguresOfTriangles(scene, lights, texelSize, lighting, reach);
    // In level order, so that the first triangle past a limit is the one named.
    double texels = 0;
    double litWork = 0;
    double nearWork = 0;  // plain: texels times the lights the index finds near
    std::size_t i = 0;
    for (std::size_t m = 0; m < scene.Meshes.size() && m < scene.MeshCount; ++m) {
        const Mesh& mesh = scene.Meshes[m];
        for (int32_t t = 0; t < mesh.TriangleCount; ++t, ++i) {
            const TriangleFigures& lay = figures[i];
            if (!lighting.IsPlain())
                litWork += double(lay.Width) * lay.Height * LightmapWorkPerTexel(lighting, lay.Lights);
            if (maxSide > 0 && (lay.Width > maxSide || lay.Height > maxSide))
                throw VxError("Lightmap too large for OpenGL: triangle " + std::to_string(t + 1) +
                              " of mesh " + std::to_string(m + 1) + " needs " +
                              std::to_string(lay.Width) + " x " + std::to_string(lay.Height) +
                              " texels, and OpenGL takes at most " + std::to_string(maxSide) +
                              " a side" + density);
            texels += double(lay.Width) * lay.Height;
            if (lighting.IsPlain()) nearWork += double(lay.Width) * lay.Height * lay.Lights;
            if (texels * 3 > double(limitBytes))
                throw VxError("Out of memory: the level's lightmaps need more than the " +
                              std::to_string(limitBytes >> 20) +
                              " MiB they may take together" + density);
        }
    }
    const double lightCount = double(lightmap::UsableLights(lights));
    if (lighting.IsPlain()) {
        // Every light at every texel is the most the bake can do. Beyond the
        // limit, count what it will do: each texel works only the lights in
        // front of its triangle that can reach it, which on a large level
        // lit by many lights is a small share of them. The lights the index
        // finds near each triangle bound that; they are tested one by one
        // only when the bound is too much.
        if (texels * lightCount > maxWork && nearWork > maxWork &&
            PlainBakeWork(scene, lights, texelSize, reach) > maxWork)
            throw VxError("Lightmaps too slow to bake: " + Texels(texels) + " texels times " +
                          Texels(lightCount) + " lights is more than " + Texels(maxWork) +
                          density);
        return;
    }
    if (litWork > maxWork)
        throw VxError("Lightmaps too slow to bake: " + Texels(texels) + " texels lit with " +
                      "ENB_SHDW " + std::to_string(int(lighting.Shadows)) + ", SET_SMPL " +
                      std::to_string(lighting.SamplesPerSide) + ", SET_LRAD " +
                      Real(lighting.LightRadius) + ", ENB_AOCC " +
                      std::to_string(int(lighting.AmbientOcclusion)) + " take " +
                      Texels(litWork) + " units of work, more than " + Texels(maxWork) +
                      density);
}

}  // namespace vx
