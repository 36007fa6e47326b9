#pragma once
// Stateless vector and triangle functions shared by meshes, lightmaps,
// hidden-triangle removal and collision.
//
// Rounding: every intermediate is computed in double and rounded to a 32-bit
// float exactly where the comment says; every float result is a rounded float.
// Nothing guards against division by zero: infinities and NaN flow on.
#include "geometry/Types.h"

namespace vx {

void SwapByte(uint8_t& A, uint8_t& B);
void SwapTriIndex(TriangleIndices& A, TriangleIndices& B);
void SwapVector(Vec3f& A, Vec3f& B);

// Unit normal of the triangle P1 P2 P3: Normalize((P1 - P2) x (P2 - P3)), the
// two differences rounded per component. Counter-clockwise corners seen from a
// viewer give a normal towards the viewer. A zero-area triangle gives NaN.
Vec3f TriangleNormal(const Vec3f& P1, const Vec3f& P2, const Vec3f& P3);

// Normal . (Point - PlanePoint); the difference rounded per component, the
// sum in double, rounded once.
float PlaneSide(const Vec3f& PlanePoint, const Vec3f& Normal, const Vec3f& Point);

// Crossing of the infinite line P1 P2 with the plane (PlanePoint, Normal).
// Hit is false (and Point untouched) when Normal . (P2 - P1) is zero or NaN.
void LinePlaneIntersection(const Vec3f& P1, const Vec3f& P2, const Vec3f& PlanePoint,
                           const Vec3f& Normal, bool& Hit, Vec3f& Point);

float Dot3(float X1, float Y1, float Z1, float X2, float Y2, float Z2);

// R = A x B, each component formed in double and rounded.
void CrossProduct(const Vec3f& A, const Vec3f& B, Vec3f& R);

// V divided by its length (length rounded to float first). No test for 0.
void Normalize(Vec3f& V);

// C lies strictly between A and B (either order); false when A = B.
bool IsBetween(float A, float B, float C);

float Distance3(float X1, float Y1, float Z1, float X2, float Y2, float Z2);

// Either winding; a point on an edge, or on the infinite line through one,
// counts as inside (a cross product of exactly zero accepts).
bool PointInTriangle2D(float AX, float AY, float BX, float BY, float CX, float CY, float PX,
                       float PY);

// Closed-interval overlap of two boxes, each given by two opposite corners in
// any order. Touching boxes overlap.
bool BoxesOverlap(float A1X, float A1Y, float A1Z, float A2X, float A2Y, float A2Z, float B1X,
                  float B1Y, float B1Z, float B2X, float B2Y, float B2Z);

// Heron's formula on the three side lengths; NaN when they form no triangle.
float TriangleArea(float A, float B, float C);

// 2 * Area / Base.
float TriangleHeight(float Area, float Base);

}  // namespace vx
