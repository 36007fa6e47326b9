/*
 * Small vector, triangle and box routines that keep no state between calls, so each result depends
 * only on its arguments. TriangleNormal chains CrossProduct and Normalize; the other routines do
 * their own arithmetic inline. Regrouping terms or moving a rounding step can change the last bits
 * of a result.
 */
#include "geometry/Geometry.h"

#include <cmath>

#include "geometry/Round.h"

namespace vx {

// Every function below computes in double and stores with F(), so the place
// where a value becomes a 32-bit float is visible at each step. Results are
// bit-exact: the build forbids FMA contraction and fast-math.
namespace {

inline float F(double v) { return vx::RoundToFloat(v); }

}  // namespace

void SwapByte(uint8_t& A, uint8_t& B) {
    const uint8_t T = A;
    A = B;
    B = T;
}

void SwapTriIndex(TriangleIndices& A, TriangleIndices& B) {
    const TriangleIndices T = A;
    A = B;
    B = T;
}

void SwapVector(Vec3f& A, Vec3f& B) {
    const Vec3f T = A;
    A = B;
    B = T;
}

// With P1 = (0,0,0), P2 = (1,0,0), P3 = (0,1,0), U is (-1,0,0) and W is (1,-1,0), giving (0,0,1).
// Exchanging two corners flips the sign.
Vec3f TriangleNormal(const Vec3f& P1, const Vec3f& P2, const Vec3f& P3) {
    Vec3f U, W, N;
    U.X = F(double(P1.X) - double(P2.X));
    U.Y = F(double(P1.Y) - double(P2.Y));
    U.Z = F(double(P1.Z) - double(P2.Z));
    W.X = F(double(P2.X) - double(P3.X));
    W.Y = F(double(P2.Y) - double(P3.Y));
    W.Z = F(double(P2.Z) - double(P3.Z));
    CrossProduct(U, W, N);
    Normalize(N);
    return N;
}

float PlaneSide(const Vec3f& PlanePoint, const Vec3f& Normal, const Vec3f& Point) {
    const float DX = F(double(Point.X) - double(PlanePoint.X));
    const float DY = F(double(Point.Y) - double(PlanePoint.Y));
    const float DZ = F(double(Point.Z) - double(PlanePoint.Z));
    // Positive on the side the normal points to, negative behind it, zero on the plane. The value
    // is a true distance only when Normal has unit length.
    return F(double(Normal.X) * DX + double(Normal.Y) * DY + double(Normal.Z) * DZ);
}

void LinePlaneIntersection(const Vec3f& P1, const Vec3f& P2, const Vec3f& PlanePoint,
                           const Vec3f& Normal, bool& Hit, Vec3f& Point) {
    // D = P1 - PlanePoint, rounded per component.
    const float DX = F(double(P1.X) - double(PlanePoint.X));
    const float DY = F(double(P1.Y) - double(PlanePoint.Y));
    const float DZ = F(double(P1.Z) - double(PlanePoint.Z));
    // E = (P2 - PlanePoint) - D: only the whole is rounded.
    const float EX = F((double(P2.X) - double(PlanePoint.X)) - double(DX));
    const float EY = F((double(P2.Y) - double(PlanePoint.Y)) - double(DY));
    const float EZ = F((double(P2.Z) - double(PlanePoint.Z)) - double(DZ));
    const float Den = F(double(Normal.X) * EX + double(Normal.Y) * EY + double(Normal.Z) * EZ);
    // Parallel line, or a NaN normal (zero-area triangle): no crossing.
    if (Den == 0.0f || std::isnan(Den)) {
        Hit = false;
        return;
    }
    // Num stays in double until the division. T is minus the fraction of the way from P1 to P2,
    // hence the subtractions below. For heights 2 and -2 around a plane at Z = 0 with normal
    // (0,0,1), D is 2, E is -4, T is -0.5 and Z becomes 0. T is not limited, so a hit may lie
    // beyond either end point.
    const double Num = double(Normal.X) * DX + double(Normal.Y) * DY + double(Normal.Z) * DZ;
    const float T = F(Num / double(Den));
    Hit = true;
    Point.X = F((double(DX) - double(EX) * double(T)) + double(PlanePoint.X));
    Point.Y = F((double(DY) - double(EY) * double(T)) + double(PlanePoint.Y));
    Point.Z = F((double(DZ) - double(EZ) * double(T)) + double(PlanePoint.Z));
}

float Dot3(float X1, float Y1, float Z1, float X2, float Y2, float Z2) {
    return F((double(X1) * X2 + double(Y1) * Y2) + double(Z1) * Z2);
}

void CrossProduct(const Vec3f& A, const Vec3f& B, Vec3f& R) {
    // A and B may alias R: form all three before storing.
    const float X = F(double(A.Y) * B.Z - double(A.Z) * B.Y);
    const float Y = F(double(A.Z) * B.X - double(A.X) * B.Z);
    const float Z = F(double(A.X) * B.Y - double(A.Y) * B.X);
    R.X = X;
    R.Y = Y;
    R.Z = Z;
}

void Normalize(Vec3f& V) {
    // Squares of finite floats cannot overflow in double, so only the rounding of L can reach
    // infinity.
    const float L = F(std::sqrt((double(V.X) * V.X + double(V.Y) * V.Y) + double(V.Z) * V.Z));
    V.X = F(double(V.X) / double(L));
    V.Y = F(double(V.Y) / double(L));
    V.Z = F(double(V.Z) / double(L));
}

bool IsBetween(float A, float B, float C) {
    // Both comparisons are strict, so C equal to an end is rejected; a NaN argument also gives
    // false.
    if (A < B) return A < C && C < B;
    if (B < A) return B < C && C < A;
    return false;
}

float Distance3(float X1, float Y1, float Z1, float X2, float Y2, float Z2) {
    const float DX = F(double(X2) - double(X1));
    const float DY = F(double(Y2) - double(Y1));
    const float DZ = F(double(Z2) - double(Z1));
    return F(std::sqrt((double(DX) * DX + double(DY) * DY) + double(DZ) * DZ));
}

bool PointInTriangle2D(float AX, float AY, float BX, float BY, float CX, float CY, float PX,
                       float PY) {
    const double ax = AX, ay = AY, bx = BX, by = BY, cx = CX, cy = CY, px = PX, py = PY;
    // Each cross product tells on which side of one edge P lies. For corners (0,0), (4,0), (0,4)
    // and P = (1,1) they are 4, 8 and 4: same sign, inside.
    const float C1 = F((bx - ax) * (py - ay) - (by - ay) * (px - ax));
    const float C2 = F((cx - bx) * (py - by) - (cy - by) * (px - bx));
    const float C3 = F((ax - cx) * (py - cy) - (ay - cy) * (px - cx));
    const bool S1 = C1 >= 0, S2 = C2 >= 0, S3 = C3 >= 0;
    if (S1 == S2 && S2 == S3) return true;
    // For the same triangle, P = (8,0) gives 0, -16 and 32, so the zero accepts it although it
    // lies past the corner.
    return C1 == 0.0f || C2 == 0.0f || C3 == 0.0f;
}

bool BoxesOverlap(float A1X, float A1Y, float A1Z, float A2X, float A2Y, float A2Z, float B1X,
                  float B1Y, float B1Z, float B2X, float B2Y, float B2Z) {
    const float A1[3] = {A1X, A1Y, A1Z}, A2[3] = {A2X, A2Y, A2Z};
    const float B1[3] = {B1X, B1Y, B1Z}, B2[3] = {B2X, B2Y, B2Z};
    for (int k = 0; k < 3; ++k) {
        const float a1 = A1[k], a2 = A2[k], b1 = B1[k], b2 = B2[k];
        // One axis on which both corners of A lie strictly beyond both corners of B separates the
        // boxes. Spans 0..1 and 1..2 share the value 1, so that axis does not.
        if (a1 > b1 && a1 > b2 && a2 > b1 && a2 > b2) return false;
        if (a1 < b1 && a1 < b2 && a2 < b1 && a2 < b2) return false;
    }
    return true;
}

float TriangleArea(float A, float B, float C) {
    // S is half the perimeter. Sides 3, 4, 5 give S = 6 and the root of 36, an area of 6.
    const float S = F(((double(A) + B) + C) / 2.0);
    const double s = S;
    return F(std::sqrt(((s - A) * s * (s - B)) * (s - C)));
}

float TriangleHeight(float Area, float Base) { return F(double(Area) * 2.0 / double(Base)); }

}  // namespace vx
