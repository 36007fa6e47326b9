// Error bounds of the collision index: which triangles can be bounded at
// all, and how far from a probe's line the scan's crossing can lie.
//
// Error bounds used by the query (u = 2^-24, a float rounding; everything
// else is double arithmetic on float inputs, far more precise):
//
// 1. The crossing lies on the probe's line. LinePlaneIntersection returns
//    P = S + w (E - S) + eta with w = -T, where per axis
//      |eta_c| <= H_c (1 + |w|),  H_c = 16 u (|S_c| + |E_c| + M_c),
//    M_c the largest |coordinate| of the mesh's corners: eta collects the
//    roundings of D = S - A, of E' = E - S, of the products and of P itself
//    (about 4 u (...) in all; 16 leaves a factor of four). The scan accepts
//    only P.Z strictly between S.Z and E.Z, so with rho = H_z / |E.Z - S.Z|
//    at most 1/4, |w| <= W = (1 + rho) / (1 - rho) and w lies in
//    [-kappa, 1 + kappa], kappa = W - 1. Then |eta_c| <= G_c = H_c (1 + W).
//    For rho above 1/4 the Z extent is noise and the query scans.
// 2. The crossing lies on the triangle's plane (through its first corner A
//    with its stored normal N): |N.(P - A)| <= sum_c |n_c| G_c, by the same
//    kind of accounting (the parameter T is the rounded quotient of two
//    rounded dot products).
// 3. In the projection that drops the normal's largest axis a, the 2-D test
//    accepts P only inside the projected triangle, or within a band around
//    the projected line of an edge whose width is double rounding noise
//    (relative 2^-49) plus float underflow of the cross product (2^-150 over
//    the edge's projected length). Lifted onto the plane (the corners moved
//    along a onto the plane through A), the first is the triangle's box, the
//    second the edge's line, both widened along a by (2). A triangle passes
//    all three projections only if it passes this one, so with P within G
//    of the probe's line, nothing the scan accepts is missed.
#include <algorithm>
#include <cmath>
#include <limits>

#include "scene/CollisionIndexInternal.h"
#include "scene/Mesh.h"

namespace vx {
namespace meshbvh {

namespace {

constexpr float kFloatInf = std::numeric_limits<float>::infinity();

bool IsNaN3(const Vec3f& V) { return std::isnan(V.X) || std::isnan(V.Y) || std::isnan(V.Z); }

}  // namespace

PreparedTriangle PrepareTriangle(const Mesh& Mesh, int32_t i) {
    PreparedTriangle T;
    const Vec3f& N = Mesh.FaceNormals[i];
    // The scan's crossing test divides by N.(E - S): a NaN component makes it
    // NaN and a zero normal makes it 0, both "no crossing".
    if (IsNaN3(N)) return T;
    const double n[3] = {N.X, N.Y, N.Z};
    if (n[0] == 0 && n[1] == 0 && n[2] == 0) return T;

    T.What = PreparedTriangle::kAlways;
    const TriangleIndices& F = Mesh.Faces[i];
    double P[3][3];
    for (int k = 0; k < 3; ++k) {
        const Vec3f& V = Mesh.Vertices[F[k]];
        P[k][0] = V.X;
        P[k][1] = V.Y;
        P[k][2] = V.Z;
        for (int c = 0; c < 3; ++c) {
            if (!(std::fabs(P[k][c]) <= kHuge)) return T;  // also NaN
            T.Scale = std::max(T.Scale, std::fabs(P[k][c]));
        }
    }
    int a = 0;
    for (int c = 1; c < 3; ++c)
        if (std::fabs(n[c]) > std::fabs(n[a])) a = c;
    const double na = std::fabs(n[a]);
    // The bounds assume a normal of roughly unit size (TriangleNormal's are):
    // a huge one could overflow the crossing's denominator, a tiny one make
    // it a subnormal whose rounding is no longer relative.
    if (!(na >= 0x1p-20 && na <= 0x1p20)) return T;
    T.Axis = a;
    for (int c = 0; c < 3; ++c) T.Ratio[c] = std::fabs(n[c]) / na;
    T.InPlane = n[(a + 1) % 3] == 0 && n[(a + 2) % 3] == 0 && P[0][a] == P[1][a] && P[0][a] == P[2][a];

    for (int k = 0; k < 3; ++k) {
        double Off = 0;
        for (int c = 0; c < 3; ++c) Off += n[c] * (P[k][c] - P[0][c]);
        for (int c = 0; c < 3; ++c) T.Corner[k][c] = P[k][c];
        if (k > 0) T.Corner[k][a] = P[k][a] - Off / n[a];
    }
    const int b = a == 0 ? 1 : 0, c2 = a == 2 ? 1 : 2;
    for (int k = 0; k < 3; ++k) {
        const int q = (k + 1) % 3;
        const double m = std::max(std::fabs(P[q][b] - P[k][b]), std::fabs(P[q][c2] - P[k][c2]));
        // An edge that vanishes in this projection makes its zero test pass
        // for every point: no line, no box holds the triangle's acceptance.
        if (m == 0) return T;
        T.Radius[k] = 0x1p-146 / m;
    }
    T.What = PreparedTriangle::kIndexed;
    return T;
}

FloatBox PaddedBox(const PreparedTriangle& T) {
    FloatBox Box;
    const double Slack = kRel * T.Scale + kAbs;
    for (int c = 0; c < 3; ++c) {
        double Lo = T.Corner[0][c], Hi = Lo;
        for (int k = 1; k < 3; ++k) {
            Lo = std::min(Lo, T.Corner[k][c]);
            Hi = std::max(Hi, T.Corner[k][c]);
        }
        Box.Lo[c] = Down(Lo - Slack);
        Box.Hi[c] = Up(Hi + Slack);
    }
    return Box;
}

ProbeVerdict BoundProbe(const Vec3f& S, const Vec3f& E, const double MaxAbs[3], ProbeReach& Q) {
    Q.SV[0] = S.X, Q.SV[1] = S.Y, Q.SV[2] = S.Z;
    Q.EV[0] = E.X, Q.EV[1] = E.Y, Q.EV[2] = E.Z;
    for (int c = 0; c < 3; ++c) {
        Q.Sum[c] = std::fabs(Q.SV[c]) + std::fabs(Q.EV[c]) + MaxAbs[c];
        if (!(Q.Sum[c] <= kHuge)) return ProbeVerdict::kScan;  // huge, infinite or NaN ends
    }
    // The crossing's Z must be a float strictly between the ends' Z.
    Q.ZLo = std::min(S.Z, E.Z);
    Q.ZHi = std::max(S.Z, E.Z);
    if (!(std::nextafter(Q.ZLo, kFloatInf) < Q.ZHi)) return ProbeVerdict::kNoCrossing;

    // Bound (1).
    double H[3];
    for (int c = 0; c < 3; ++c) {
        H[c] = kSafety * kUnit * Q.Sum[c] + kAbs;
        Q.Delta[c] = Q.EV[c] - Q.SV[c];
    }
    const double Rho = H[2] / (std::fabs(Q.Delta[2]) * (1 - 0x1p-50));
    if (!(Rho <= 0.25)) return ProbeVerdict::kScan;
    const double W = (1 + Rho) / (1 - Rho);
    const double Kappa = W - 1;
    Q.W0 = -Kappa;
    Q.W1 = 1 + Kappa;
    Q.QMax = 0;
    for (int c = 0; c < 3; ++c) {
        Q.G[c] = H[c] * (1 + W);
        const double A = Q.SV[c] + Q.W0 * Q.Delta[c], B = Q.SV[c] + Q.W1 * Q.Delta[c];
        const double Slack = Q.G[c] + kRel * Q.Sum[c];
        Q.QLo[c] = std::min(A, B) - Slack;
        Q.QHi[c] = std::max(A, B) + Slack;
        Q.QMax = std::max({Q.QMax, std::fabs(Q.QLo[c]), std::fabs(Q.QHi[c])});
    }
    Q.QLo[2] = std::max(Q.QLo[2], double(Q.ZLo));
    Q.QHi[2] = std::min(Q.QHi[2], double(Q.ZHi));
    Q.Big = std::max({MaxAbs[0], MaxAbs[1], MaxAbs[2]});
    Q.Noise = kRel * (Q.QMax + Q.Big) + kAbs;
    for (int c = 0; c < 3; ++c) Q.InvDelta[c] = Q.Delta[c] == 0 ? 0 : 1 / Q.Delta[c];
    return ProbeVerdict::kIndexed;
}

}  // namespace meshbvh
}  // namespace vx
