/*
 * Supplies the geometry of a lit lightmap bake: where samples lie, which lights can matter, where
 * rays begin and end, and which texels get values of their own. A normal becomes a Frame, the
 * Frame with the corners and an offset becomes a StartRegion, and RayStartsOf then answers for
 * each sample point. SampleGrid precomputes the sums that TexelPoint would form. ShownTexels has
 * to run before FillUnshownTexels, which spreads the lit values over the remaining texels.
 */
#include "lighting/LightmapSamples.h"

#include "lighting/LightReach.h"

#include <algorithm>
#include <cmath>

#include "geometry/Round.h"
#include "lighting/LightmapLayout.h"
#include "lighting/Lights.h"

namespace vx {

namespace lightmap {

namespace {

Vec3d D(const Vec3f& v) { return {v.X, v.Y, v.Z}; }
Vec3d Add(const Vec3d& a, const Vec3d& b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
Vec3d Sub(const Vec3d& a, const Vec3d& b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
Vec3d Mul(const Vec3d& a, double s) { return {a.X * s, a.Y * s, a.Z * s}; }
double Dot(const Vec3d& a, const Vec3d& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
Vec3d Cross(const Vec3d& a, const Vec3d& b) {
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
Vec3d Unit(const Vec3d& a) { return Mul(a, 1.0 / std::sqrt(Dot(a, a))); }
Vec3f F(const Vec3d& a) { return {RoundToFloat(a.X), RoundToFloat(a.Y), RoundToFloat(a.Z)}; }

// The point of triangle a b c closest to p, a point of its plane (by the
// regions of its corners, edges and face): p itself when it lies inside
// (Interior set).
Vec3d ClosestPointInTriangle(const Vec3d& p, const Vec3d& a, const Vec3d& b, const Vec3d& c,
                             bool& interior) {
    // The dot products place p along ab and ac as seen from each corner. Each edge is tested after
    // both its corners. A point exactly on an edge counts as an edge point, so interior stays
    // false.
    interior = false;
    const Vec3d ab = Sub(b, a), ac = Sub(c, a), ap = Sub(p, a);
    const double d1 = Dot(ab, ap), d2 = Dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const Vec3d bp = Sub(p, b);
    const double d3 = Dot(ab, bp), d4 = Dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const double vc = d1 * d4 - d3 * d2;
    // d1 - d3 equals ab·ab, so the quotient is the fraction of the way from a to b. With a =
    // (0,0,0), b = (4,0,0), c = (0,4,0) and p = (1,-2,0), d1 = 4, d3 = -12 and vc = -128, giving 4
    // / 16 and the point (1,0,0).
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return Add(a, Mul(ab, d1 / (d1 - d3)));
    const Vec3d cp = Sub(p, c);
    const double d5 = Dot(ab, cp), d6 = Dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return Add(a, Mul(ac, d2 / (d2 - d6)));
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return Add(b, Mul(Sub(c, b), (d4 - d3) / ((d4 - d3) + (d5 - d6))));
    interior = true;
    return p;
}

}  // namespace

double SampleOffset(int i, int n) { return n == 1 ? 0.0 : (i + 0.5) / n; }

int SetGroups(int samples) {
    // Starting at 1 keeps the result usable as a divisor even for no samples. Nine samples give 8
    // groups of two members each, 25 give 16 groups of one.
    int g = 1;
    while (g * 2 <= std::min(samples, kSetSize)) g *= 2;
    return g;
}

const std::array<Vec3d, kSetSize>& SpherePoints() {
    static const std::array<Vec3d, kSetSize> points = [] {
        std::array<Vec3d, kSetSize> p{};
        const double golden = M_PI * (3.0 - std::sqrt(5.0));
        for (int k = 0; k < kSetSize; ++k) {
            const double z = 1.0 - (2.0 * k + 1.0) / kSetSize;
            const double r = std::sqrt(1.0 - z * z);
            p[k] = {r * std::cos(golden * k), r * std::sin(golden * k), z};
        }
        return p;
    }();
    return points;
}

const std::array<Vec3d, kSetSize>& HemisphereDirections() {
    static const std::array<Vec3d, kSetSize> dirs = [] {
        std::array<Vec3d, kSetSize> d{};
        const double golden = M_PI * (3.0 - std::sqrt(5.0));
        for (int k = 0; k < kSetSize; ++k) {
            // Even over the unit disc, lifted onto the hemisphere: cosine-weighted.
            const double r = std::sqrt((k + 0.5) / kSetSize);
            // r * r is at most 15.5 / 16, so z stays above 0 (about 0.18 for the last direction)
            // and no ray runs within the surface.
            d[k] = {r * std::cos(golden * k), r * std::sin(golden * k), std::sqrt(1.0 - r * r)};
        }
        return d;
    }();
    return dirs;
}

Frame SurfaceFrame(const Vec3f& normal) {
    Frame f;
    const Vec3d n = D(normal);
    const double len2 = Dot(n, n);
    // Written as a negated comparison so that a NaN length is refused too. The frame then goes
    // back with zero vectors, so Valid must be checked before they are used.
    if (!(len2 > 0) || !std::isfinite(len2)) return f;
    f.N = Unit(n);
    const double ax = std::fabs(f.N.X), ay = std::fabs(f.N.Y), az = std::fabs(f.N.Z);
    // Crossing with the axis N leans on least keeps the product's length at about 0.81 or more, so
    // normalising it is stable. N = (0,0,1) picks the X axis and gives T = (0,1,0), B = (-1,0,0).
    const Vec3d axis = ax <= ay && ax <= az ? Vec3d{1, 0, 0}
                       : ay <= az           ? Vec3d{0, 1, 0}
                                            : Vec3d{0, 0, 1};
    f.T = Unit(Cross(f.N, axis));
    f.B = Cross(f.N, f.T);
    f.Valid = true;
    return f;
}

double SurfaceOffset(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, float texelSize) {
    double extent = 0;
    for (const Vec3f* p : {&p1, &p2, &p3})
        extent = std::max(
            {extent, std::fabs(double(p->X)), std::fabs(double(p->Y)), std::fabs(double(p->Z))});
    // A texel size that is not finite counts as 0, which leaves the coordinate term alone. For a
    // texel of 0.5 the first term is 1/128, and the second takes over once a coordinate passes
    // 1024.
    const double texel = std::isfinite(texelSize) ? std::fabs(double(texelSize)) : 0.0;
    return std::max(texel / 64.0, extent * 0x1p-17);
}

StartRegion StartRegionOf(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, const Frame& frame,
                          double offset) {
    const Vec3d a = D(p1), b = D(p2), c = D(p3);
    const Vec3d centroid = Mul(Add(Add(a, b), c), 1.0 / 3.0);
    // Shrink towards the centroid so that every edge moves about Offset in:
    // an edge's distance from the centroid is a third of its height.
    const double area2 = std::sqrt(Dot(Cross(Sub(b, a), Sub(c, a)), Cross(Sub(b, a), Sub(c, a))));
    double longest = 0;
    for (const Vec3d& e : {Sub(b, a), Sub(c, b), Sub(a, c)})
        longest = std::max(longest, std::sqrt(Dot(e, e)));
    double shrink = 0.5;
    if (area2 > 0 && longest > 0) {
        // The longest edge has the smallest height, so it moves in by offset and the others by at
        // least as much. A height of 3 and an offset of 0.01 give a shrink of 0.01; the cap of 0.5
        // applies below a height of six offsets.
        const double smallestHeight = area2 / longest;
        shrink = std::min(0.5, 3.0 * offset / smallestHeight);
    }
    const double keep = 1.0 - shrink;
    const Vec3d a2 = Add(centroid, Mul(Sub(a, centroid), keep));
    const Vec3d b2 = Add(centroid, Mul(Sub(b, centroid), keep));
    const Vec3d c2 = Add(centroid, Mul(Sub(c, centroid), keep));
    return {a2, b2, c2, a, frame.N, offset};
}

RayStarts RayStartsOf(const StartRegion& r, const Vec3f& q) {
    // A sample point was rounded to float and may lie slightly off the plane; dropping it back
    // first gives ClosestPointInTriangle the plane point it expects.
    const Vec3d onPlane = Sub(D(q), Mul(r.N, Dot(r.N, Sub(D(q), r.P))));
    bool interior = false;
    const Vec3d inside = ClosestPointInTriangle(onPlane, r.A, r.B, r.C, interior);
    RayStarts starts;
    starts.Inside = F(Add(inside, Mul(r.N, r.Offset)));
    starts.Lifted = F(Add(onPlane, Mul(r.N, r.Offset)));
    starts.Outside = !interior;
    if (interior) {
        starts.Probe = starts.Lifted;
    } else {
        // Points away from the shrunk triangle, within the plane. Its length is 0 when the point
        // sits exactly on a shrunk edge; Probe then stays at Lifted.
        const Vec3d out = Sub(onPlane, inside);
        const double length = std::sqrt(Dot(out, out));
        starts.Probe = F(Add(Add(onPlane, Mul(r.N, r.Offset)),
                             length > 0 ? Mul(out, r.Offset / length) : Vec3d{}));
    }
    return starts;
}

Vec3d OcclusionDirection(const Frame& frame, int k) {
    const Vec3d& d = HemisphereDirections()[k];
    return Add(Add(Mul(frame.T, d.X), Mul(frame.B, d.Y)), Mul(frame.N, d.Z));
}

Vec3f OcclusionRayEnd(const Vec3f& origin, const Vec3d& direction) {
    return F(Add(D(origin), Mul(direction, kOcclusionReach)));
}

Vec3f TexelPoint(const Layout& lay, std::size_t x, std::size_t y, double du, double dv) {
    // x becomes a double before the margin comes off, so columns left of the triangle get a
    // negative u instead of wrapping around. SampleGrid::Build repeats this arithmetic and has to
    // change with it.
    const float u = RoundToFloat((double(x) - kMargin + du) / lay.Base);
    const float v = RoundToFloat((double(y) - kMargin + dv) / lay.Hgt);
    return {RoundToFloat(lay.X.X + double(lay.D.X) * u + double(lay.F.X) * v),
            RoundToFloat(lay.X.Y + double(lay.D.Y) * u + double(lay.F.Y) * v),
            RoundToFloat(lay.X.Z + double(lay.D.Z) * u + double(lay.F.Z) * v)};
}

void SampleGrid::Build(const Layout& lay, int n) {
    N = n;
    Width = lay.Width;
    Height = lay.Height;
    const std::size_t w = Width * std::size_t(n), h = Height * std::size_t(n);
    // Three blocks per vector: X parts, then Y, then Z. With 10 texels across and n = 2, w is 20,
    // and sample 1 of texel 3 is column 7, with its parts at 7, 27 and 47.
    Col.resize(3 * w);
    Row.resize(3 * h);
    for (std::size_t x = 0; x < Width; ++x)
        for (int i = 0; i < n; ++i) {
            const float u = RoundToFloat((double(x) - kMargin + SampleOffset(i, n)) / lay.Base);
            const std::size_t c = x * std::size_t(n) + std::size_t(i);
            // The origin is added here, not to the rows, because TexelPoint sums origin, D part
            // and F part in that order; another grouping could round differently.
            Col[c] = lay.X.X + double(lay.D.X) * u;
            Col[w + c] = lay.X.Y + double(lay.D.Y) * u;
            Col[2 * w + c] = lay.X.Z + double(lay.D.Z) * u;
        }
    for (std::size_t y = 0; y < Height; ++y)
        for (int j = 0; j < n; ++j) {
            const float v = RoundToFloat((double(y) - kMargin + SampleOffset(j, n)) / lay.Hgt);
            const std::size_t r = y * std::size_t(n) + std::size_t(j);
            Row[r] = double(lay.F.X) * v;
            Row[h + r] = double(lay.F.Y) * v;
            Row[2 * h + r] = double(lay.F.Z) * v;
        }
}

PointBounds SampleGrid::Bounds() const {
    const std::size_t w = Width * std::size_t(N), h = Height * std::size_t(N);
    return BoundsOfPoints(Col.data(), Col.data() + w, Col.data() + 2 * w, w, Row.data(),
                          Row.data() + h, Row.data() + 2 * h, h);
}

void LightsReaching(const LightList& lights, const Vec3f& p1, const Vec3f& normal,
                    const PointBounds& bounds, std::vector<std::size_t>& out,
                    const LightReach* reach) {
    out.clear();
    // Each worker thread keeps its own candidate list, which avoids sharing and reuses its memory
    // from one triangle to the next.
    thread_local std::vector<uint32_t> near;
    if (reach) reach->Candidates(bounds, near);
    const std::size_t tested = reach ? near.size() : UsableLights(lights);
    for (std::size_t n = 0; n < tested; ++n) {
        const std::size_t k = reach ? near[n] : n;
        const Vec3f& l = lights.Positions[k];
        const LightParams& lp = lights.Params[k];
        if (LightInFront(p1, normal, l) && !OutOfReach(bounds, l, lp.Intensity, lp.Falloff))
            out.push_back(k);
    }
}

void ShownTexels(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, const Layout& lay,
                 float texelSize, std::vector<uint8_t>& shown) {
    const std::size_t W = lay.Width, H = lay.Height;
    shown.assign(W * H, 0);
    bool any = false;
    for (std::size_t y = 0; y < H; ++y)
        for (std::size_t x = 0; x < W; ++x) {
            shown[y * W + x] = TexelShown(p1, p2, p3, TexelPoint(lay, x, y), texelSize);
            any = any || shown[y * W + x];
        }
    if (!any) shown.assign(W * H, 1);
}

bool TexelShown(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, const Vec3f& q,
                float texelSize) {
    bool interior = false;
    const Vec3d c = ClosestPointInTriangle(D(q), D(p1), D(p2), D(p3), interior);
    const Vec3d d = Sub(D(q), c);
    const double reach = kMargin * double(texelSize);
    return Dot(d, d) <= reach * reach;
}

void FillUnshownTexels(LightmapImage& image, const std::vector<uint8_t>& shown) {
    const std::size_t W = image.Width, H = image.Height;
    std::vector<long> rowWith(H, -1);  // per row, a row that has shown texels
    for (std::size_t y = 0; y < H; ++y) {
        const uint8_t* row = &shown[y * W];
        std::size_t first = W, last = 0;
        for (std::size_t x = 0; x < W; ++x)
            if (row[x]) {
                if (first == W) first = x;
                last = x;
            }
        if (first == W) continue;
        rowWith[y] = long(y);
        uint8_t* t = &image.Texels[y * W * 3];
        for (std::size_t x = 0; x < W; ++x) {
            if (row[x]) continue;
            std::size_t pick = first;
            if (x > last) {
                pick = last;
            } else if (x > first) {  // a gap inside the run: the nearer end, ties to the left
                // Both scans end because first lies to the left and last to the right. With
                // columns 2 and 6 shown, column 4 is a tie and takes 2, while column 5 takes 6.
                std::size_t l = x, r = x;
                while (!row[l]) --l;
                while (!row[r]) ++r;
                pick = x - l <= r - x ? l : r;
            }
            // Sources are shown texels and targets are not, so filling in place cannot feed on a
            // value just copied.
            for (int k = 0; k < 3; ++k) t[x * 3 + k] = t[pick * 3 + k];
        }
    }
    // This pass needs the first one finished, because it copies whole rows including their filled
    // ends. rowWith is not updated here, so a filled row never becomes a source.
    for (std::size_t y = 0; y < H; ++y) {
        if (rowWith[y] >= 0) continue;
        long best = -1;
        for (std::size_t d = 1; d < H && best < 0; ++d) {
            if (y >= d && rowWith[y - d] == long(y - d)) best = long(y - d);
            else if (y + d < H && rowWith[y + d] == long(y + d)) best = long(y + d);
        }
        if (best >= 0)
            std::copy_n(&image.Texels[std::size_t(best) * W * 3], W * 3, &image.Texels[y * W * 3]);
    }
}

bool InFrontOfSurface(const Frame& frame, const Vec3f& p1, const Vec3f& p) {
    return Dot(frame.N, Sub(D(p), D(p1))) > 0;
}

void LightPointsOf(const LightList& lights, const std::vector<std::size_t>& used, float radius,
                   const Frame& frame, const Vec3f& p1, std::vector<Vec3f>& points,
                   std::vector<uint8_t>& inFront) {
    points.resize(used.size() * kSetSize);
    inFront.resize(used.size() * kSetSize);
    for (std::size_t u = 0; u < used.size(); ++u)
        for (int k = 0; k < kSetSize; ++k) {
            // The side test uses the rounded point that is also stored, so flag and point agree.
            // Entry 37 is point 5 of the third light in used.
            const Vec3f point = LightPoint(lights.Positions[used[u]], radius, k);
            points[u * kSetSize + k] = point;
            inFront[u * kSetSize + k] = InFrontOfSurface(frame, p1, point);
        }
}

Vec3f LightPoint(const Vec3f& l, float radius, int k) {
    return F(Add(D(l), Mul(SpherePoints()[k], double(radius))));
}

}  // namespace lightmap

}  // namespace vx
