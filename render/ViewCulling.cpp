#include "render/ViewCulling.h"

#include <algorithm>
#include <cmath>

namespace vx {

void Box3::Add(const Vec3f& p) {
    Lo = {std::min(Lo.X, p.X), std::min(Lo.Y, p.Y), std::min(Lo.Z, p.Z)};
    Hi = {std::max(Hi.X, p.X), std::max(Hi.Y, p.Y), std::max(Hi.Z, p.Z)};
}

void Box3::Add(const Box3& b) {
    if (b.Empty()) return;
    Add(b.Lo);
    Add(b.Hi);
}

bool ViewFrustum::MayShow(const Box3& box) const {
    if (box.Empty()) return false;
    const double lo[3] = {box.Lo.X, box.Lo.Y, box.Lo.Z};
    const double hi[3] = {box.Hi.X, box.Hi.Y, box.Hi.Z};
    double size = 0;
    for (int k = 0; k < 3; ++k) size = std::max({size, std::fabs(lo[k]), std::fabs(hi[k])});
    for (const auto& p : Planes) {
        // The box corner furthest along the plane's inward normal.
        double far = p[3];
        for (int k = 0; k < 3; ++k) far += p[std::size_t(k)] * (p[std::size_t(k)] >= 0 ? hi[k] : lo[k]);
        const double margin = 0.0625 + 1e-5 * (size + std::fabs(p[3]));
        if (far < -margin) return false;
    }
    return true;
}

bool CullView::NearEye(const Box3& box) const {
    // The distance from the eye to the box, along each axis and together.
    const double eye[3] = {Eye.X, Eye.Y, Eye.Z};
    const double lo[3] = {box.Lo.X, box.Lo.Y, box.Lo.Z};
    const double hi[3] = {box.Hi.X, box.Hi.Y, box.Hi.Z};
    double squared = 0;
    for (int k = 0; k < 3; ++k) {
        const double d = std::max({lo[k] - eye[k], eye[k] - hi[k], 0.0});
        squared += d * d;
    }
    const double reach = NearReach * 1.01 + 1;
    return squared <= reach * reach;
}

double NearPlaneReach(double fovy, double aspect, double zNear) {
    const double t = std::tan(fovy * 3.14159265358979323846 / 360.0);
    return zNear * std::sqrt(1 + t * t + t * t * aspect * aspect);
}

namespace {

using Matrix = std::array<double, 16>;  // row-major

Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a[std::size_t(i * 4 + k)] * b[std::size_t(k * 4 + j)];
            r[std::size_t(i * 4 + j)] = s;
        }
    return r;
}

constexpr double kPi = 3.14159265358979323846;

}  // namespace

ViewFrustum FrustumOfView(const Vec3f& bodyCentre, float heading, float pitch, double fovy,
                          double aspect, double zNear, double zFar) {
    const double f = 1.0 / std::tan(fovy * kPi / 360.0);
    const Matrix projection = {f / aspect, 0, 0, 0,  //
                               0, f, 0, 0,           //
                               0, 0, (zFar + zNear) / (zNear - zFar), 2 * zFar * zNear / (zNear - zFar),
                               0, 0, -1, 0};
    const double cp = std::cos(double(pitch) * kPi / 180), sp = std::sin(double(pitch) * kPi / 180);
    const double ch = std::cos(double(heading) * kPi / 180), sh = std::sin(double(heading) * kPi / 180);
    const Matrix aboutX = {1, 0, 0, 0, 0, cp, -sp, 0, 0, sp, cp, 0, 0, 0, 0, 1};
    const Matrix aboutZ = {ch, -sh, 0, 0, sh, ch, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The same single-precision offsets the renderer hands glTranslatef.
    const double tx = double(-bodyCentre.X), ty = double(-bodyCentre.Y);
    const double tz = double(float(double(-bodyCentre.Z) - 15));
    const Matrix moveEye = {1, 0, 0, tx, 0, 1, 0, ty, 0, 0, 1, tz, 0, 0, 0, 1};
    const Matrix clip = Multiply(projection, Multiply(aboutX, Multiply(aboutZ, moveEye)));
    auto row = [&](int i, int k) { return clip[std::size_t(i * 4 + k)]; };
    ViewFrustum out;
    for (int plane = 0; plane < 6; ++plane) {
        const int axis = plane / 2;                  // x, y, z of clip space
        const double sign = plane % 2 == 0 ? 1 : -1;  // w + c >= 0, then w - c >= 0
        std::array<double, 4> p{};
        for (int k = 0; k < 4; ++k) p[std::size_t(k)] = row(3, k) + sign * row(axis, k);
        const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        if (length > 0)
            for (double& v : p) v /= length;
        out.Planes[std::size_t(plane)] = p;
    }
    return out;
}

namespace {

uint32_t SpreadBits(uint32_t v) {  // 10 bits to every third bit
    v &= 0x3FF;
    v = (v | (v << 16)) & 0x030000FF;
    v = (v | (v << 8)) & 0x0300F00F;
    v = (v | (v << 4)) & 0x030C30C3;
    v = (v | (v << 2)) & 0x09249249;
    return v;
}

uint32_t Quantize(float v, float lo, float hi) {
    if (!(hi > lo)) return 0;
    const double t = (double(v) - double(lo)) / (double(hi) - double(lo));
    if (!(t > 0)) return 0;  // also NaN
    return uint32_t(std::min(t, 1.0) * 1023.0);
}

}  // namespace

uint32_t MortonCode(const Vec3f& p, const Box3& box) {
    return SpreadBits(Quantize(p.X, box.Lo.X, box.Hi.X)) |
           SpreadBits(Quantize(p.Y, box.Lo.Y, box.Hi.Y)) << 1 |
           SpreadBits(Quantize(p.Z, box.Lo.Z, box.Hi.Z)) << 2;
}

}  // namespace vx
