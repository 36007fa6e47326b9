#pragma once
// Internal to the lightmap bakers: the fixed sets a lit bake draws from (the
// sample points of a texel, the points on a light, the ambient-occlusion
// rays) and where a ray leaves the surface. The straightforward baker
// (reference/) and the fast one (lighting/LightmapLit.cpp) share them, so
// that they differ only in which work they skip.
//
// A lit sample. Texel (x, y) has N x N samples; sample (i, j) lies at the
// texel's point moved by SampleOffset(i, N) texels along the image's rows
// and SampleOffset(j, N) along its columns (its point formed exactly as the
// plain baker forms a texel's point). Its value starts at the ambient term
// (kAmbient, or kAmbient times the share of its occlusion rays that escape,
// rounded to float) and adds each light in list order as the plain baker
// does, each contribution first scaled by the share of the sample's light
// points that it sees (rounded to float; all seen leaves it as it is). The
// texel is the mean of its samples' values in double, rounded toward zero.
//
// One sample lies at the texel's point, as in the plain bake, so that
// shadows with nothing in the way leave the plain image. Several spread over
// the square from that point to the next texel's, which is where the image
// shows the texel: the plain point lies half a texel off, which puts a faint
// seam between coplanar triangles whose images lie differently wherever the
// light changes quickly (at a shadow's edge, in a corner's occlusion); the
// spread samples take it away.
//
// Texels shown. Only the texels that drawing can read are lit this way: those
// whose point lies within kMargin texels (kMargin * texelSize world units) of
// the triangle. Each other texel takes the value of the nearest shown texel
// in its row, and a row without any takes the nearest row that has some
// (FillUnshownTexels): the image's padding repeats the edge, so that the
// smaller mipmaps blend in nothing the triangle does not show. An image
// with no shown texel at all (a triangle without area) is lit everywhere.
//
// Sets shared out. A texel's samples share the 16 light points and the 16
// occlusion directions: sample s uses the members k with k % G == s % G,
// where G = SetGroups(N * N). One sample uses all 16; four use 4 each; so a
// texel casts about 16 rays a light whatever N is.
#include <array>
#include <cstdint>

#include <vector>

#include "geometry/Round.h"
#include "geometry/Types.h"
#include "lighting/Lightmap.h"
#include "lighting/LightmapFast.h"
#include "lighting/LightmapLayout.h"

namespace vx {

class LightList;

namespace lightmap {

constexpr int kSetSize = 16;            // light points, occlusion rays
constexpr double kOcclusionReach = 48;  // world units an occlusion ray looks

struct Vec3d {
    double X = 0, Y = 0, Z = 0;
};

// Offset of sample i of n along one side of the texel from its point, in
// texels: 0 for one sample (the plain bake's point), (i + 1/2) / n for
// several (spread over the texel's square).
double SampleOffset(int i, int n);

// The number of groups the sets are shared among: the largest power of two
// not above min(samples, kSetSize).
int SetGroups(int samples);

// kSetSize unit vectors spread evenly over the sphere (a Fibonacci
// spiral): a light of radius R is seen at L + R * d.
const std::array<Vec3d, kSetSize>& SpherePoints();

// kSetSize unit vectors over the hemisphere around +Z, cosine-weighted (more
// of them near the pole), in the frame of SurfaceFrame.
const std::array<Vec3d, kSetSize>& HemisphereDirections();

// The surface's frame: T, B and N (the unit normal) at right angles. N is
// the face normal normalised in double; T is the normalised cross product of
// N with the axis along N's smallest component (first of ties). Valid is
// false for a normal that is zero or not finite: such a triangle casts no
// rays (its samples see every light and all their ambient).
struct Frame {
    Vec3d T, B, N;
    bool Valid = false;
};
Frame SurfaceFrame(const Vec3f& normal);

// How far a ray's start lies off the surface and inside the triangle's
// edges: 1/64 of a texel, but at least 2^-17 of the triangle's largest
// absolute coordinate (far above the rounding of a float there).
double SurfaceOffset(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, float texelSize);

// Where the rays of the sample at Q may start. Inside: Q's closest point in
// the triangle shrunk towards its centroid so that its edges lie about
// Offset inside, moved Offset along the frame's normal. Lifted: Q itself
// moved Offset along the normal. Probe: Lifted moved on by Offset, away
// from Inside. Outside: Q lies beyond the shrunk triangle (a margin texel,
// or within Offset of an edge). All rounded to float; in double throughout.
//
// The sample starts its rays from Lifted when it is inside, or when the
// segment Inside -> Probe meets no other triangle (the surface goes on
// past the edge, as on a floor of several triangles: the margin texels then
// see what the neighbour's own texels there see, and no seam shows);
// otherwise from Inside (a wall stands on the edge: the margin texel must
// not see through it). The probe reaches past Lifted so that a wall whose
// plane Lifted lies on (a point exactly on the edge at a wall's foot) still
// counts: a segment that ends on a surface is not blocked by it.
struct RayStarts {
    Vec3f Inside;
    Vec3f Lifted;
    Vec3f Probe;
    bool Outside = false;
};
// What RayStartsOf needs of the triangle: its shrunk corners, a point of
// its plane, the normal and the offset.
struct StartRegion {
    Vec3d A, B, C, P, N;
    double Offset = 0;
};
StartRegion StartRegionOf(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, const Frame& frame,
                          double offset);
RayStarts RayStartsOf(const StartRegion& region, const Vec3f& q);

// Occlusion direction k in the world: HemisphereDirections()[k] in the
// frame (T * x + B * y + N * z).
Vec3d OcclusionDirection(const Frame& frame, int k);
// The end of the occlusion ray from Origin along Direction:
// Origin + kOcclusionReach * Direction, rounded to float.
Vec3f OcclusionRayEnd(const Vec3f& origin, const Vec3d& direction);

// The point of texel (x, y) moved by (du, dv) texels: X + D * u + F * v with
// u = (x - kMargin + du) / Base and v = (y - kMargin + dv) / Hgt, each rounded
// to float, the sum formed left to right in double and rounded. With no
// move, the plain bake's point of the texel.
Vec3f TexelPoint(const Layout& lay, std::size_t x, std::size_t y, double du = 0, double dv = 0);

// Every sample point of an image, kept as per column and sample X + D * u
// and per row and sample F * v (index x * N + i, y * N + j): a sample point
// is then one sum, the same as TexelPoint's.
struct SampleGrid {
    int N = 1;
    std::size_t Width = 0, Height = 0;
    std::vector<double> Col, Row;  // X, Y, Z parts one after the other

    void Build(const Layout& lay, int n);
    Vec3f Point(std::size_t column, std::size_t row) const {
        const std::size_t w = Width * std::size_t(N), h = Height * std::size_t(N);
        return {RoundToFloat(Col[column] + Row[row]),
                RoundToFloat(Col[w + column] + Row[h + row]),
                RoundToFloat(Col[2 * w + column] + Row[2 * h + row])};
    }
    // The bounds of every sample point (BoundsOfPoints).
    PointBounds Bounds() const;
};

// The lights, in list order, in front of the triangle (LightInFront) that
// may reach a point within Bounds (not OutOfReach): the only lights that can
// add to such a point. Replaces Out's contents. With reach (an index of the
// same list) only the lights it names are tested.
void LightsReaching(const LightList& lights, const Vec3f& p1, const Vec3f& normal,
                    const PointBounds& bounds, std::vector<std::size_t>& out,
                    const LightReach* reach = nullptr);

// Whether texel point Q lies within kMargin texels of the triangle: its
// squared distance from the triangle, in double, is at most
// (kMargin * texelSize)^2.
bool TexelShown(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, const Vec3f& q,
                float texelSize);

// Per texel of the image Lay plans, row 0 first, whether drawing reads it:
// TexelShown at the texel's point; every texel when none is (a triangle
// without area). Replaces Shown's contents.
void ShownTexels(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, const Layout& lay,
                 float texelSize, std::vector<uint8_t>& shown);

// Gives every texel whose Shown entry is 0 the value of the nearest texel in
// its row whose entry is 1 (the shown texels of a row are one run; ties go
// to the left), then every row without shown texels the nearest row with
// some (ties to the earlier row). Shown holds Width * Height entries, row 0 first.
void FillUnshownTexels(LightmapImage& image, const std::vector<uint8_t>& shown);

// Whether P lies strictly on the side of the triangle's plane that its
// normal points to: Dot(N, P - p1) > 0 in double. A point on a light that is
// not is hidden by the surface itself (the own triangle casts no shadow, so
// this keeps its coplanar neighbours from hiding it either, which would
// show their seams).
bool InFrontOfSurface(const Frame& frame, const Vec3f& p1, const Vec3f& p);

// For each light Used names, its kSetSize points (LightPoint) and whether
// each lies in front of the surface (InFrontOfSurface): entry u * kSetSize +
// k. Replaces the contents of Points and InFront.
void LightPointsOf(const LightList& lights, const std::vector<std::size_t>& used, float radius,
                   const Frame& frame, const Vec3f& p1, std::vector<Vec3f>& points,
                   std::vector<uint8_t>& inFront);

// Point k on the light at L of radius R: L + R * SpherePoints()[k], rounded
// to float.
Vec3f LightPoint(const Vec3f& l, float radius, int k);

}  // namespace lightmap

}  // namespace vx
