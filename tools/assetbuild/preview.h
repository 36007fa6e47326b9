#pragma once
// Software previews of the level for the person building it: a lit top-down
// plan and a first-person view, shaded the way the program shades the level
// (surface texture times the baked brightness: ambient 60 plus every light in
// front of the surface, Intensity - distance * Falloff, clamped). Not used to
// make the data files.
#include <vector>

#include "tools/assetbuild/bmp.h"
#include "tools/assetbuild/level.h"

namespace assets {

struct PreviewScene {
    std::vector<Mesh> Meshes;       // the triangles that hidden-triangle removal keeps
    std::vector<SolidRole> Roles;   // one per mesh
    std::vector<Light> Lights;
    Image Texture;                  // row 0 = top of the picture
};

// Plan seen from above, pxPerUnit pixels per world unit; ceilings left out,
// lights marked as yellow dots, the start point as a red cross.
Image RenderPlan(const PreviewScene& scene, double pxPerUnit, const Vec3& start);

// First-person view from eye, Heading in degrees (0 looks along +Y, 90 along
// +X), Pitch in degrees (positive looks up), horizontal field of view fovDeg.
Image RenderView(const PreviewScene& scene, const Vec3& eye, double headingDeg, double pitchDeg,
                 double fovDeg, int width, int height);

// Baked brightness (60..255) at point p of a surface with unit normal n.
double Brightness(const std::vector<Light>& lights, const Vec3& p, const Vec3& n);

}  // namespace assets
