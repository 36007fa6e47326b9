#pragma once
// What the camera can see, as plain computation: the view's frustum in world
// space (the same transformation the renderer loads) and the test that a box
// lies wholly outside it, plus the spatial order the drawing chunks follow.
// No OpenGL here: tests check it without a window.
#include <array>
#include <cstdint>
#include <vector>

#include "geometry/Types.h"

namespace vx {

// An axis-aligned box, corners in world units.
struct Box3 {
    Vec3f Lo{1e30f, 1e30f, 1e30f}, Hi{-1e30f, -1e30f, -1e30f};  // empty

    bool Empty() const { return Lo.X > Hi.X; }
    void Add(const Vec3f& p);
    void Add(const Box3& b);
};

// The six planes of a view's frustum (left, right, bottom, top, near, far),
// each a unit normal pointing inwards and its distance term.
struct ViewFrustum {
    std::array<std::array<double, 4>, 6> Planes{};
    // World to clip coordinates (projection times model-view), row-major.
    std::array<double, 16> Clip{};

    // False only when the whole box lies outside one of the planes by more
    // than a margin (1/16 unit plus 10^-5 of the coordinates' size), so that
    // the driver's single-precision transformation cannot put a pixel of
    // anything inside the box on the screen.
    bool MayShow(const Box3& box) const;
};

// What a frame may leave out: what lies outside the view's frustum and,
// with Occlusion, what the level's nearer surfaces hide (found with
// occlusion queries on the chunks' boxes, or with OcclusionByDepth by
// testing the boxes against the depth the frame has drawn so far).
struct CullView {
    ViewFrustum Frustum;
    bool Occlusion = false;
    bool OcclusionByDepth = false;  // with Occlusion: a read of the depth buffer, no queries
    Vec3f Eye;             // the camera, world units
    double NearReach = 0;  // how far the near plane's corners lie from the eye

    // Whether the box comes so close to the eye that the near plane may cut
    // it: its drawn faces could then miss what it holds, so it is not asked.
    bool NearEye(const Box3& box) const;
};

// The depth buffer as the driver reads it back (GL_UNSIGNED_INT: 0 at the
// near plane, 2^32 - 1 at the far one, rows from the bottom), kept as the
// deepest value of each square of kTile x kTile pixels: a box whose nearest
// point lies in front of that, anywhere it may cover, may show.
class DepthTiles {
public:
    static constexpr int kTile = 8;

    // Takes width x height values; a size of 0 leaves nothing to test against.
    void Build(const uint32_t* depth, int width, int height);

    // True only when no point of box can show: the box, grown by a margin
    // (1/16 unit plus 10^-5 of its coordinates' size), lies wholly in front
    // of the eye, and its nearest point is deeper, by more than the driver's
    // rounding, than everything drawn over the pixels it may cover. Clip is
    // the view the depth was drawn with (ViewFrustum::Clip), the viewport
    // the Build size.
    bool Hides(const Box3& box, const std::array<double, 16>& clip) const;

    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    static constexpr int kGroup = 8;  // tiles a side of a coarse tile

    int width_ = 0, height_ = 0, tilesX_ = 0, tilesY_ = 0, groupsX_ = 0, groupsY_ = 0;
    std::vector<uint32_t> deepest_;       // per tile, rows from the bottom
    std::vector<uint32_t> deepestGroup_;  // per kGroup x kGroup tiles
};

// The frustum of the view the level is drawn with: the eye 15 units above
// the body's centre, turned by heading about Z and then pitch about X (the
// order of the renderer's glRotatef calls), projected as gluPerspective
// does with the given vertical field of view (degrees), aspect ratio and
// near and far distances.
ViewFrustum FrustumOfView(const Vec3f& bodyCentre, float heading, float pitch, double fovy,
                          double aspect, double zNear, double zFar);

// A 30-bit Morton code of point p inside box (10 bits an axis): nearby
// points get nearby codes, so sorting by it groups triangles into compact
// runs.
uint32_t MortonCode(const Vec3f& p, const Box3& box);

// The distance from the eye to the corners of the near plane (distance
// zNear, vertical field of view fovy degrees, aspect ratio width / height).
double NearPlaneReach(double fovy, double aspect, double zNear);

}  // namespace vx
