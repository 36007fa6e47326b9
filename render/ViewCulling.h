#pragma once
// What the camera can see, as plain computation: the view's frustum in world
// space (the same transformation the renderer loads) and the test that a box
// lies wholly outside it, plus the spatial order the drawing chunks follow.
// No OpenGL here: tests check it without a window.
#include <array>
#include <cstdint>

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

    // False only when the whole box lies outside one of the planes by more
    // than a margin (1/16 unit plus 10^-5 of the coordinates' size), so that
    // the driver's single-precision transformation cannot put a pixel of
    // anything inside the box on the screen.
    bool MayShow(const Box3& box) const;
};

// What a frame may leave out: what lies outside the view's frustum and,
// with Occlusion, what the level's nearer surfaces hide (found with
// occlusion queries on the chunks' boxes).
struct CullView {
    ViewFrustum Frustum;
    bool Occlusion = false;
    Vec3f Eye;             // the camera, world units
    double NearReach = 0;  // how far the near plane's corners lie from the eye

    // Whether the box comes so close to the eye that the near plane may cut
    // it: its drawn faces could then miss what it holds, so it is not asked.
    bool NearEye(const Box3& box) const;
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
