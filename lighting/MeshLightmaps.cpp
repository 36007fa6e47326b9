/*
 * Bakes a lightmap for each triangle of a mesh by giving BakeInOrder two callbacks: one bakes
 * triangle i on whichever thread claims it, the other passes the finished image to the sink. The
 * plain and the lit overload differ in the baker they call and in how the work is shared out. Each
 * uses one light index for the whole mesh.
 */
#include "lighting/MeshLightmaps.h"

#include <optional>

#include "lighting/LightmapLit.h"
#include "lighting/LightmapParallel.h"
#include "lighting/LightReach.h"
#include "lighting/Lights.h"
#include "scene/Mesh.h"

namespace vx {

// Triangles are baked on worker threads with the fast baker and handed to the
// sink here, on the calling thread, in triangle order.
void BakeMeshLightmaps(const Mesh& mesh, const LightList& lights, float texelSize,
                       const LightmapSink& sink, const lightmap::LightReach* givenReach) {
    // A negative count would turn into a huge size_t, so it is treated as an empty mesh.
    const std::size_t n = mesh.TriangleCount > 0 ? std::size_t(mesh.TriangleCount) : 0;
    std::optional<lightmap::LightReach> ownReach;
    // ownReach is filled only when no index was given. It outlives the BakeInOrder call, which
    // joins its workers before returning, so the reference they use stays valid.
    const lightmap::LightReach& reach = givenReach ? *givenReach : ownReach.emplace(lights);
    BakeInOrder(
        n,
        [&](std::size_t i, LightmapImage& image) {
            const TriangleIndices& f = mesh.Faces[i];
            BakeLightmapImageFast(image, lights, mesh.Vertices[f[0]], mesh.Vertices[f[1]],
                                  mesh.Vertices[f[2]], mesh.FaceNormals[i], texelSize, &reach);
        },
        [&](std::size_t i, LightmapImage& image) {
            if (sink) sink(static_cast<int32_t>(i), image);
        });
}

// Lit triangles cost far more than plain ones: every triangle is worth a
// thread, claimed one at a time.
void BakeMeshLightmaps(const Mesh& mesh, int32_t meshIndex, const LightList& lights,
                       float texelSize, const LightingSettings& settings, const RayScene* scene,
                       const LightmapSink& sink, const lightmap::LightReach* givenReach) {
    if (settings.IsPlain()) {
        BakeMeshLightmaps(mesh, lights, texelSize, sink, givenReach);
        return;
    }
    const std::size_t n = mesh.TriangleCount > 0 ? std::size_t(mesh.TriangleCount) : 0;
    std::optional<lightmap::LightReach> ownReach;
    const lightmap::LightReach& reach = givenReach ? *givenReach : ownReach.emplace(lights);
    OrderedBakeOptions options;
    // A single triangle is still baked on the calling thread; Threads and Window keep their
    // defaults.
    options.MinParallel = 2;
    options.Batch = 1;
    BakeInOrder(
        n,
        [&](std::size_t i, LightmapImage& image) {
            const TriangleIndices& f = mesh.Faces[i];
            BakeLightmapImageLit(image, lights, mesh.Vertices[f[0]], mesh.Vertices[f[1]],
                                 mesh.Vertices[f[2]], mesh.FaceNormals[i], texelSize, settings,
                                 LitTriangle{scene, meshIndex, int32_t(i), &reach});
        },
        [&](std::size_t i, LightmapImage& image) {
            if (sink) sink(static_cast<int32_t>(i), image);
        },
        options);
}

}  // namespace vx
