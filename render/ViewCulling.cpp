/*
 * Decides which boxes need not be drawn, using arithmetic alone and no OpenGL calls. FrustumOfView
 * rebuilds the renderer's transform and yields the planes that MayShow tests, along with a clip
 * matrix in the row layout that DepthTiles::Hides reads. Hides compares a box with the depth tiles
 * gathered by Build, so Build has to run first, on depth drawn with the same view. The tests widen
 * their bounds by small margins, so rounding leads to drawing too much rather than too little.
 * MortonCode stands apart and turns a position within a box into a sortable key.
 */
#include "render/ViewCulling.h"

#include <algorithm>
#include <cmath>

namespace vx {

// A NaN coordinate leaves the bounds as they were, because std::min and std::max return their
// first argument when the comparison fails.
void Box3::Add(const Vec3f& p) {
    Lo = {std::min(Lo.X, p.X), std::min(Lo.Y, p.Y), std::min(Lo.Z, p.Z)};
    Hi = {std::max(Hi.X, p.X), std::max(Hi.Y, p.Y), std::max(Hi.Z, p.Z)};
}

void Box3::Add(const Box3& b) {
    // Without this check the corners of an empty box would be added as if they were real points.
    if (b.Empty()) return;
    Add(b.Lo);
    Add(b.Hi);
}

// False means that the box lies wholly outside at least one plane. True is weaker: a box near a
// corner of the frustum can pass all six planes and still be out of view.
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
        // The margin grows with the coordinates, as float rounding does: a largest coordinate of
        // 1000 and a plane offset of 500 give 0.0625 + 0.015 = 0.0775 units.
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
        // Zero when the eye lies within the box's span on this axis. For a span of 10 to 20 and an
        // eye at 4 it is max(6, -16, 0) = 6.
        const double d = std::max({lo[k] - eye[k], eye[k] - hi[k], 0.0});
        squared += d * d;
    }
    const double reach = NearReach * 1.01 + 1;
    return squared <= reach * reach;
}

// The distance from the eye to a corner of the near plane, the farthest point of that rectangle.
// Dividing by 360 halves the angle as well as converting it to radians. For 90 degrees, aspect 4/3
// and a near distance of 5, t is 1 and the result is about 9.72.
double NearPlaneReach(double fovy, double aspect, double zNear) {
    const double t = std::tan(fovy * 3.14159265358979323846 / 360.0);
    return zNear * std::sqrt(1 + t * t + t * t * aspect * aspect);
}

namespace {

using Matrix = std::array<double, 16>;  // row-major

// Computes a times b for column vectors, so the transform b takes effect first.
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
    // The same order as DrawLevel's calls: move, heading, pitch, projection. A change to either
    // must be made in both, or culling will no longer match the picture.
    const Matrix clip = Multiply(projection, Multiply(aboutX, Multiply(aboutZ, moveEye)));
    auto row = [&](int i, int k) { return clip[std::size_t(i * 4 + k)]; };
    ViewFrustum out;
    out.Clip = clip;
    for (int plane = 0; plane < 6; ++plane) {
        const int axis = plane / 2;                  // x, y, z of clip space
        const double sign = plane % 2 == 0 ? 1 : -1;  // w + c >= 0, then w - c >= 0
        std::array<double, 4> p{};
        // A visible point satisfies -w <= c <= w on each clip axis, so each plane is the w row
        // plus or minus an axis row. Plane 3, for example, has axis 1 and sign -1, giving w - y >=
        // 0, the top edge.
        for (int k = 0; k < 4; ++k) p[std::size_t(k)] = row(3, k) + sign * row(axis, k);
        const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // With a unit normal the plane equation yields a distance in world units, which the margin
        // in MayShow relies on.
        if (length > 0)
            for (double& v : p) v /= length;
        out.Planes[std::size_t(plane)] = p;
    }
    return out;
}

// Expects width * height values without row padding, larger meaning farther. Row 0 is the bottom
// of the window, because Hides maps clip y upwards. Partial tiles at the right and top edges count
// as whole ones.
void DepthTiles::Build(const uint32_t* depth, int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    tilesX_ = (width_ + kTile - 1) / kTile;
    tilesY_ = (height_ + kTile - 1) / kTile;
    deepest_.assign(std::size_t(tilesX_) * std::size_t(tilesY_), 0);
    for (int y = 0; y < height_; ++y) {
        const uint32_t* row = depth + std::size_t(y) * std::size_t(width_);
        uint32_t* tiles = &deepest_[std::size_t(y / kTile) * std::size_t(tilesX_)];
        for (int tx = 0; tx < tilesX_; ++tx) {
            const int end = std::min(width_, (tx + 1) * kTile);
            uint32_t deepest = tiles[tx];
            for (int x = tx * kTile; x < end; ++x) deepest = std::max(deepest, row[x]);
            tiles[tx] = deepest;
        }
    }
    groupsX_ = (tilesX_ + kGroup - 1) / kGroup;
    groupsY_ = (tilesY_ + kGroup - 1) / kGroup;
    // Each group keeps the maximum of its tiles, so a group that lies in front of a box proves the
    // same for every tile in it.
    deepestGroup_.assign(std::size_t(groupsX_) * std::size_t(groupsY_), 0);
    for (int ty = 0; ty < tilesY_; ++ty)
        for (int tx = 0; tx < tilesX_; ++tx) {
            uint32_t& g = deepestGroup_[std::size_t(ty / kGroup) * std::size_t(groupsX_) + std::size_t(tx / kGroup)];
            g = std::max(g, deepest_[std::size_t(ty) * std::size_t(tilesX_) + std::size_t(tx)]);
        }
}

// True only if everything drawn in the tiles the box may touch is nearer than the box's nearest
// point. Each doubtful case returns false, and the box is then not reported hidden.
bool DepthTiles::Hides(const Box3& box, const std::array<double, 16>& clip) const {
    if (box.Empty() || tilesX_ == 0 || tilesY_ == 0) return false;
    double lo[3] = {box.Lo.X, box.Lo.Y, box.Lo.Z};
    double hi[3] = {box.Hi.X, box.Hi.Y, box.Hi.Z};
    double size = 0;
    for (int k = 0; k < 3; ++k) size = std::max({size, std::fabs(lo[k]), std::fabs(hi[k])});
    // The driver transforms in single precision: anything the box holds may
    // land a little outside it.
    const double margin = 0.0625 + 1e-5 * size;
    for (int k = 0; k < 3; ++k) {
        lo[k] -= margin;
        hi[k] += margin;
    }
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300, nearest = 1e300;
    // Once all corners are past the near plane, the extremes of the projected box fall on corners,
    // so eight points bound its screen area and its least depth.
    for (int corner = 0; corner < 8; ++corner) {
        const double p[4] = {corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1],
                             corner & 4 ? hi[2] : lo[2], 1};
        double c[4];
        for (int i = 0; i < 4; ++i)
            c[i] = clip[std::size_t(i * 4)] * p[0] + clip[std::size_t(i * 4 + 1)] * p[1] +
                   clip[std::size_t(i * 4 + 2)] * p[2] + clip[std::size_t(i * 4 + 3)] * p[3];
        // A corner before the near plane (or behind the eye): the plane may
        // cut what the box holds, so nothing is known.
        if (!(c[3] > 0) || !(c[2] >= -c[3])) return false;
        // Maps -1..1 to window pixels: with a width of 800, a value of 0.5 lands at 600.
        const double x = (c[0] / c[3] + 1) * 0.5 * width_, y = (c[1] / c[3] + 1) * 0.5 * height_;
        const double z = (c[2] / c[3] + 1) * 0.5;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        nearest = std::min(nearest, z);
    }
    // The window depth the box's nearest point may be given: a little in
    // front of it (the driver's float arithmetic and 24-bit depth).
    const double threshold = (nearest - 1.0 / (1 << 18)) * 4294967295.0;
    // A box this close to the near plane cannot have anything in front of it; the negated test
    // also catches NaN.
    if (!(threshold > 0)) return false;
    // The pixels the box may cover, a pixel wider on each side.
    const double x0 = std::max(std::floor(minX) - 1, 0.0), x1 = std::min(std::ceil(maxX) + 1, double(width_ - 1));
    const double y0 = std::max(std::floor(minY) - 1, 0.0), y1 = std::min(std::ceil(maxY) + 1, double(height_ - 1));
    if (!(x0 <= x1 && y0 <= y1)) return false;  // off the screen: left to the frustum
    const int tx0 = int(x0) / kTile, tx1 = int(x1) / kTile, ty0 = int(y0) / kTile, ty1 = int(y1) / kTile;
    // Coarse tiles first: they hold more than the box covers, so all of
    // them in front settles it.
    bool coarse = true;
    for (int gy = ty0 / kGroup; coarse && gy <= ty1 / kGroup; ++gy)
        for (int gx = tx0 / kGroup; gx <= tx1 / kGroup; ++gx)
            if (double(deepestGroup_[std::size_t(gy) * std::size_t(groupsX_) + std::size_t(gx)]) >= threshold) {
                coarse = false;
                break;
            }
    // A failed group settles nothing, since its deepest tile may lie outside the box's area, so
    // the fine tiles decide.
    if (coarse) return true;
    for (int ty = ty0; ty <= ty1; ++ty)
        for (int tx = tx0; tx <= tx1; ++tx)
            if (double(deepest_[std::size_t(ty) * std::size_t(tilesX_) + std::size_t(tx)]) >= threshold)
                return false;
    return true;
}

namespace {

// Each step doubles the number of bit groups and masks off the stray copies, leaving two zero bits
// between neighbours. An input of 3 (binary 11) becomes 9 (binary 1001).
uint32_t SpreadBits(uint32_t v) {  // 10 bits to every third bit
    v &= 0x3FF;
    v = (v | (v << 16)) & 0x030000FF;
    v = (v | (v << 8)) & 0x0300F00F;
    v = (v | (v << 4)) & 0x030C30C3;
    v = (v | (v << 2)) & 0x09249249;
    return v;
}

// Gives a cell from 0 to 1023. A flat axis returns 0 instead of dividing by zero, and clamping
// comes before the cast because converting an out-of-range double is undefined. For 25 in 0..100,
// 255.75 is cut to 255.
uint32_t Quantize(float v, float lo, float hi) {
    if (!(hi > lo)) return 0;
    const double t = (double(v) - double(lo)) / (double(hi) - double(lo));
    if (!(t > 0)) return 0;  // also NaN
    return uint32_t(std::min(t, 1.0) * 1023.0);
}

}  // namespace

// Interleaves the cells into 30 bits, X lowest, so points with close codes tend to be close in
// space. Cells 3, 1, 0 give 9 | 2 = 11.
uint32_t MortonCode(const Vec3f& p, const Box3& box) {
    return SpreadBits(Quantize(p.X, box.Lo.X, box.Hi.X)) |
           SpreadBits(Quantize(p.Y, box.Lo.Y, box.Hi.Y)) << 1 |
           SpreadBits(Quantize(p.Z, box.Lo.Z, box.Hi.Z)) << 2;
}

}  // namespace vx
