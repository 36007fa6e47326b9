#pragma once
// The straightforward implementations: each computes what a fast path of the
// program computes, as plainly as it is defined. They are the reference that
// the equivalence tests compare the fast paths with, bit for bit, and that
// the benchmarks measure them against; the program itself runs them only
// under VX_STRAIGHTFORWARD=1 (bench/startup.sh).
#include "geometry/Types.h"
#include "lighting/Lightmap.h"
#include "lighting/LightmapLit.h"
#include "lighting/MeshLightmaps.h"
#include "scene/HiddenTriangles.h"

namespace vx {

class Level;
class LightList;
class Mesh;
class RayScene;

// Bakes the lightmap of the triangle p1 p2 p3 with the given face normal:
// texel by texel, light by light. Throws VxError "Lightmap too large: ..."
// when a side needs more than 32768 texels.
LightmapImage BakeLightmapImage(const LightList& lights, const Vec3f& p1, const Vec3f& p2,
                                const Vec3f& p3, const Vec3f& normal, float texelSize);

// How the straightforward lit bake answers its rays: by testing every
// triangle of the scene (RayScene::OccludedScan, the definition), or by the
// scene's tree (RayScene::Occluded, which the ray tests show gives the same
// answers), for whole levels, where testing every triangle would take hours.
enum class RayAnswers { Scan, Tree };

// The lit bake (lighting/LightmapSamples.h), texel by texel, sample by
// sample, light by light, every ray answered as Answers says. Where.Scene
// must be set when the settings cast rays.
LightmapImage BakeLightmapImageLitStraightforward(const LightList& lights, const Vec3f& p1,
                                                  const Vec3f& p2, const Vec3f& p3,
                                                  const Vec3f& normal, float texelSize,
                                                  const LightingSettings& settings,
                                                  const LitTriangle& where,
                                                  RayAnswers answers = RayAnswers::Scan);

// BakeMeshLightmaps one triangle after the other with BakeLightmapImage.
void BakeMeshLightmapsStraightforward(const Mesh& mesh, const LightList& lights, float texelSize,
                                      const LightmapSink& sink);
// The same with the straightforward lit bake.
void BakeMeshLightmapsStraightforward(const Mesh& mesh, int32_t meshIndex,
                                      const LightList& lights, float texelSize,
                                      const LightingSettings& settings, const RayScene* scene,
                                      const LightmapSink& sink,
                                      RayAnswers answers = RayAnswers::Scan);

// Level::RemoveHiddenTriangles as a test of every ordered pair of meshes,
// every triangle and every plane: leaves exactly the same meshes, in every
// mode.
void RemoveHiddenTrianglesScan(Level& level,
                               HiddenTriangleRemoval mode = HiddenTriangleRemoval::AllMeshes);

}  // namespace vx
