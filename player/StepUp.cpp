#include "player/StepUp.h"

#include <algorithm>
#include <cmath>

#include "geometry/Geometry.h"

namespace vx {

namespace {

constexpr double kPi = 3.14159265358979323846;

inline float Rounded(double value) { return static_cast<float>(value); }

// At most this many crossings of one mesh are stepped over looking for its
// highest (a closed convex solid has two).
constexpr int kCrossingsPerMesh = 16;

// The highest point where a level mesh crosses the vertical segment at (x, y)
// from top down to bottom; false when none does. The segment test reports a
// mesh's first crossing in triangle order, not its highest: the part above
// each one found is probed again until none is left.
bool HighestCrossing(const std::vector<Mesh>& meshes, float x, float y, float top, float bottom,
                     float& highest) {
    bool found = false;
    for (const Mesh& mesh : meshes) {
        if (mesh.TriangleCount <= 0) continue;
        if (!BoxesOverlap(x, y, top, x, y, bottom, mesh.MaxX, mesh.MaxY, mesh.MaxZ, mesh.MinX, mesh.MinY,
                          mesh.MinZ))
            continue;
        float low = bottom;
        for (int k = 0; k < kCrossingsPerMesh; ++k) {
            bool hit = false;
            Vec3f point;
            mesh.IntersectSegment(hit, point, x, y, top, x, y, low);
            // Only a crossing strictly between the ends counts, so each one
            // found lies above the last.
            if (!hit || !(point.Z > low)) break;
            low = point.Z;
            if (!found || point.Z > highest) highest = point.Z;
            found = true;
        }
    }
    return found;
}

// Whether any level mesh crosses the vertical segment at (x, y) between z0
// and z1.
bool Crossed(const std::vector<Mesh>& meshes, float x, float y, float z0, float z1) {
    for (const Mesh& mesh : meshes) {
        if (mesh.TriangleCount <= 0) continue;
        if (!BoxesOverlap(x, y, z0, x, y, z1, mesh.MaxX, mesh.MaxY, mesh.MaxZ, mesh.MinX, mesh.MinY, mesh.MinZ))
            continue;
        bool hit = false;
        Vec3f point;
        mesh.IntersectSegment(hit, point, x, y, z0, x, y, z1);
        if (hit) return true;
    }
    return false;
}

// Whether a point lies inside a level mesh (on no front side of its kept
// triangles), testing only the meshes whose box holds it.
bool InsideAny(const std::vector<Mesh>& meshes, const Vec3f& p) {
    for (const Mesh& mesh : meshes) {
        if (mesh.TriangleCount <= 0) continue;
        if (!BoxesOverlap(p.X, p.Y, p.Z, p.X, p.Y, p.Z, mesh.MaxX, mesh.MaxY, mesh.MaxZ, mesh.MinX, mesh.MinY,
                          mesh.MinZ))
            continue;
        if (mesh.ContainsPoint(p)) return true;
    }
    return false;
}

}  // namespace

bool WalkDirection(bool forward, bool back, bool left, bool right, float heading, double& dirX,
                   double& dirY) {
    // The steps' own angles (PlayerBody::Step): -heading plus 90, 270, 180, 0.
    double x = 0, y = 0;
    const double offsets[4] = {90.0, 270.0, 180.0, 0.0};
    const bool asked[4] = {forward, back, left, right};
    for (int i = 0; i < 4; ++i) {
        if (!asked[i]) continue;
        const double r = (static_cast<double>(-heading) + offsets[i]) * kPi / 180.0;
        x += std::cos(r);
        y += std::sin(r);
    }
    // Sums of unit steps at right angles are 0, 1 or sqrt 2 long; opposite
    // steps leave only rounding residue.
    const double length = std::sqrt(x * x + y * y);
    if (!(length > 0.5)) return false;
    dirX = x / length;
    dirY = y / length;
    return true;
}

bool StepUpOntoLedge(PlayerBody& body, double dirX, double dirY, const std::vector<Mesh>& levelMeshes) {
    const double stepHeight = body.StepHeight;
    if (!(stepHeight > 0)) return false;
    const double radius = std::max({double(body.MaxX), -double(body.MinX), double(body.MaxY), -double(body.MinY)});
    const double height = double(body.MaxZ) - double(body.MinZ);
    if (!(radius > 0) || !std::isfinite(radius) || !(height > 0) || !std::isfinite(height)) return false;

    const Vec3f& p = body.Position;
    const double bottom = double(p.Z) + double(body.MinZ);
    const float reachBelow = Rounded(bottom - radius / 4);
    auto along = [&](double distance, float& x, float& y) {
        x = Rounded(double(p.X) + dirX * distance);
        y = Rounded(double(p.Y) + dirY * distance);
    };

    // Ground under the centre.
    float ground = 0;
    if (!HighestCrossing(levelMeshes, p.X, p.Y, p.Z, reachBelow, ground)) return false;

    // The surface under the body's front (Q0), just beyond its outline (Q)
    // and further on (Q2), each probed from above the highest ledge it may
    // climb down to below its lowest point.
    const double d0 = radius / 2, d1 = radius * 5 / 4, d2 = radius * 7 / 4;
    const float probeTop = Rounded(bottom + stepHeight + radius / 64);
    float x0, y0, x1, y1, x2, y2;
    along(d0, x0, y0);
    along(d1, x1, y1);
    along(d2, x2, y2);
    float front = 0, ledge = 0, beyond = 0;
    if (!HighestCrossing(levelMeshes, x0, y0, probeTop, reachBelow, front)) return false;
    if (!HighestCrossing(levelMeshes, x1, y1, probeTop, reachBelow, ledge)) return false;
    // A riser between Q0 and Q: steeper than 45 degrees.
    if (!(double(ledge) - double(front) > d1 - d0)) return false;
    // Low enough.
    if (!(double(ledge) - bottom <= stepHeight)) return false;
    // A top to stand on: Q2 within 45 degrees of the ledge.
    if (!HighestCrossing(levelMeshes, x2, y2, probeTop, reachBelow, beyond)) return false;
    if (!(std::fabs(double(beyond) - double(ledge)) <= d2 - d1)) return false;

    // Room for the whole body: above the centre, and over the ledge.
    const double clearance = radius / 20;
    const float lifted = Rounded(double(ledge) + height + clearance);
    if (Crossed(levelMeshes, p.X, p.Y, p.Z, lifted)) return false;
    const float overLedge = Rounded(double(ledge) + clearance);
    if (Crossed(levelMeshes, x1, y1, overLedge, lifted)) return false;
    const double higher = std::max(double(ledge), double(beyond));
    if (Crossed(levelMeshes, x2, y2, Rounded(higher + clearance), Rounded(higher + height + clearance)))
        return false;
    if (InsideAny(levelMeshes, Vec3f{x1, y1, overLedge})) return false;

    body.Position.Z = Rounded(double(ledge) - double(body.MinZ));
    if (body.Velocity.Z < 0) body.Velocity.Z = 0;
    return true;
}

}  // namespace vx
