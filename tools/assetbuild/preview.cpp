/*
 * Draws a level scene on the CPU by casting one ray through each pixel, either straight down for a
 * plan or from an eye point for a perspective view. Both renderers build a Tracer over the scene,
 * ask it for the nearest front-facing triangle and pass a hit to Shade, which multiplies the
 * texture colour by the brightness at that point. Lighting sends no shadow rays, so walls do not
 * block a light. Pixels whose ray hits nothing keep the value the new Image gave them.
 */
#include "tools/assetbuild/preview.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace assets {
namespace {

using vx::levelgen::Cross;
using vx::levelgen::Dot;
using vx::levelgen::Sub;

// Divides by the length, so v must not be the zero vector.
Vec3 Unit(const Vec3& v) {
    const double l = std::sqrt(Dot(v, v));
    return {v.X / l, v.Y / l, v.Z / l};
}

// HitMesh stays null on a miss, which callers test before shading. The infinite starting T lets
// the first valid hit win. HitMesh points into the scene, so a Hit must not outlive it.
struct Hit {
    double T = std::numeric_limits<double>::infinity();
    const Mesh* HitMesh = nullptr;
    int Tri = -1;
    double B1 = 0, B2 = 0;  // barycentric weights of corners 2 and 3
};

struct Box {
    Vec3 Lo, Hi;
};

// Keeps a reference to the scene and one box per mesh, computed once. The scene must outlive the
// tracer, and its meshes must not change meanwhile.
class Tracer {
public:
    explicit Tracer(const PreviewScene& s) : scene_(s) {
        for (const Mesh& m : s.Meshes) {
            // Starts inside out, so that the first vertex sets both corners.
            Box b{{1e30, 1e30, 1e30}, {-1e30, -1e30, -1e30}};
            for (const Vec3& v : m.Vertices) {
                b.Lo = {std::min(b.Lo.X, v.X), std::min(b.Lo.Y, v.Y), std::min(b.Lo.Z, v.Z)};
                b.Hi = {std::max(b.Hi.X, v.X), std::max(b.Hi.Y, v.Y), std::max(b.Hi.Z, v.Z)};
            }
            boxes_.push_back(b);
        }
    }

    // Nearest front-facing triangle along the ray, optionally skipping meshes.
    Hit Trace(const Vec3& o, const Vec3& d, SolidRole skipRole, bool skip) const {
        Hit best;
        for (std::size_t mi = 0; mi < scene_.Meshes.size(); ++mi) {
            const Mesh& m = scene_.Meshes[mi];
            if (skip && scene_.Roles[mi] == skipRole) continue;
            // Passing best.T also rejects boxes that begin beyond the nearest hit so far.
            if (!RayBox(o, d, boxes_[mi], best.T)) continue;
            for (std::size_t ti = 0; ti < m.Faces.size(); ++ti) {
                const vx::levelgen::Corners& f = m.Faces[ti];
                const Vec3& a = m.Vertices[f[0]];
                const Vec3 e1 = Sub(m.Vertices[f[1]], a), e2 = Sub(m.Vertices[f[2]], a);
                const Vec3 p = Cross(d, e2);
                // Möller-Trumbore intersection: det equals minus d dot (e1 x e2). For d = (0, 0,
                // -1), e1 = (1, 0, 0), e2 = (0, 1, 0), p is (1, 0, 0) and det is 1, a front face
                // seen from above.
                const double det = Dot(e1, p);
                if (det < 1e-12) continue;  // back face or parallel (front faces give det > 0)
                const double inv = 1 / det;
                const Vec3 s = Sub(o, a);
                const double u = Dot(s, p) * inv;
                // The small tolerance keeps rays along an edge shared by two triangles from
                // slipping between them.
                if (u < -1e-9 || u > 1 + 1e-9) continue;
                const Vec3 q = Cross(s, e1);
                const double v = Dot(d, q) * inv;
                if (v < -1e-9 || u + v > 1 + 1e-9) continue;
                const double tt = Dot(e2, q) * inv;
                if (tt > 1e-6 && tt < best.T) best = {tt, &m, int(ti), u, v};
            }
        }
        return best;
    }

private:
    // Slab test: narrows [t0, t1] axis by axis and fails once it is empty. The 1e-6 margin gives
    // the box of a flat mesh some thickness.
    static bool RayBox(const Vec3& o, const Vec3& d, const Box& b, double tmax) {
        double t0 = 0, t1 = tmax;
        const double os[3] = {o.X, o.Y, o.Z}, ds[3] = {d.X, d.Y, d.Z};
        const double lo[3] = {b.Lo.X, b.Lo.Y, b.Lo.Z}, hi[3] = {b.Hi.X, b.Hi.Y, b.Hi.Z};
        for (int k = 0; k < 3; ++k) {
            // A ray parallel to this pair of planes cannot be divided by ds[k]; it only has to
            // start between them.
            if (std::fabs(ds[k]) < 1e-12) {
                if (os[k] < lo[k] - 1e-6 || os[k] > hi[k] + 1e-6) return false;
                continue;
            }
            double a = (lo[k] - 1e-6 - os[k]) / ds[k], c = (hi[k] + 1e-6 - os[k]) / ds[k];
            if (a > c) std::swap(a, c);
            t0 = std::max(t0, a);
            t1 = std::min(t1, c);
            if (t0 > t1) return false;
        }
        return true;
    }

    const PreviewScene& scene_;
    std::vector<Box> boxes_;
};

// Colour of a hit: texture (coordinates / 64, repeat, nearest texel) times
// the brightness / 255.
void Shade(const PreviewScene& s, const Hit& h, const Vec3& o, const Vec3& d, uint8_t* out) {
    const Mesh& m = *h.HitMesh;
    const vx::levelgen::Corners& f = m.Faces[h.Tri];
    const vx::levelgen::Corners& ft = m.FaceTex[h.Tri];
    const double w0 = 1 - h.B1 - h.B2;
    const auto& t0 = m.TexCoords[ft[0]];
    const auto& t1 = m.TexCoords[ft[1]];
    const auto& t2 = m.TexCoords[ft[2]];
    const double u = (w0 * t0[0] + h.B1 * t1[0] + h.B2 * t2[0]) / 64;
    const double v = (w0 * t0[1] + h.B1 * t1[1] + h.B2 * t2[1]) / 64;
    const int size = s.Texture.Width;
    // Taking the fraction makes negative coordinates repeat too: u = -0.25 becomes 0.75, texel 96
    // of 128. The final remainder catches a fraction that rounds up to 1. Width serves both axes,
    // so the texture must be square.
    const int tx = int(std::floor((u - std::floor(u)) * size)) % size;
    const int tyUp = int(std::floor((v - std::floor(v)) * size)) % size;  // t grows upward
    const uint8_t* tex = s.Texture.At(tx, size - 1 - tyUp);
    const Vec3& a = m.Vertices[f[0]];
    const Vec3 n = Unit(Cross(Sub(m.Vertices[f[1]], a), Sub(m.Vertices[f[2]], a)));
    const Vec3 p{o.X + d.X * h.T, o.Y + d.Y * h.T, o.Z + d.Z * h.T};
    const double light = Brightness(s.Lights, p, n) / 255;
    for (int k = 0; k < 3; ++k) out[k] = uint8_t(std::min(255.0, tex[k] * light));
}

}  // namespace

// Starts from an ambient 60 and adds each light's intensity less distance times falloff. Intensity
// 200 with falloff 0.5 at distance 100 adds 150, giving 210; a second such light stops at 255.
// Clamping at 0 keeps distant lights from darkening the surface.
double Brightness(const std::vector<Light>& lights, const Vec3& p, const Vec3& n) {
    double value = 60;
    for (const Light& l : lights) {
        if (Dot(n, Sub(p, l.Position)) >= 0) continue;  // light behind the plane or on it
        const Vec3 d = Sub(p, l.Position);
        const double c = std::clamp(l.Intensity - std::sqrt(Dot(d, d)) * l.Falloff, 0.0, 255.0);
        value = std::min(255.0, value + c);
    }
    return value;
}

Image RenderPlan(const PreviewScene& scene, double pxPerUnit, const Vec3& start) {
    Box all{{1e30, 1e30, 1e30}, {-1e30, -1e30, -1e30}};
    for (const Mesh& m : scene.Meshes)
        for (const Vec3& v : m.Vertices) {
            all.Lo = {std::min(all.Lo.X, v.X), std::min(all.Lo.Y, v.Y), 0};
            all.Hi = {std::max(all.Hi.X, v.X), std::max(all.Hi.Y, v.Y), 0};
        }
    const int w = int((all.Hi.X - all.Lo.X) * pxPerUnit) + 1;
    const int h = int((all.Hi.Y - all.Lo.Y) * pxPerUnit) + 1;
    Image img(w, h);
    Tracer tracer(scene);
    const Vec3 down{0, 0, -1};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rays pass through pixel centres, with row 0 at the largest Y. They start at height
            // 1000, so geometry above that is not drawn.
            const Vec3 o{all.Lo.X + (x + 0.5) / pxPerUnit, all.Hi.Y - (y + 0.5) / pxPerUnit, 1000};
            const Hit hit = tracer.Trace(o, down, SolidRole::Ceiling, true);
            if (hit.HitMesh) Shade(scene, hit, o, down, img.At(x, y));
        }
    auto dot = [&](double wx, double wy, int r, uint8_t cr, uint8_t cg, uint8_t cb, bool cross) {
        const int px = int((wx - all.Lo.X) * pxPerUnit), py = int((all.Hi.Y - wy) * pxPerUnit);
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                // A cross keeps just the two diagonals; a disc keeps offsets within r, so for r =
                // 3 (2, 2) is in and (3, 1) is out.
                if (cross ? (dx != dy && dx != -dy) : (dx * dx + dy * dy > r * r)) continue;
                const int qx = px + dx, qy = py + dy;
                if (qx < 0 || qy < 0 || qx >= w || qy >= h) continue;
                uint8_t* p = img.At(qx, qy);
                p[0] = cr, p[1] = cg, p[2] = cb;
            }
    };
    for (const Light& l : scene.Lights) dot(l.Position.X, l.Position.Y, 3, 255, 230, 60, false);
    // Drawn last, so the start marker covers any light marker beneath it.
    dot(start.X, start.Y, 6, 255, 40, 40, true);
    return img;
}

Image RenderView(const PreviewScene& scene, const Vec3& eye, double headingDeg, double pitchDeg,
                 double fovDeg, int width, int height) {
    const double pi = std::acos(-1.0);
    const double hr = headingDeg * pi / 180, pr = pitchDeg * pi / 180;
    // Heading 0 looks along +Y and 90 along +X; positive pitch looks up. Looking straight up or
    // down leaves no usable cross product with Z for right.
    const Vec3 fwd{std::sin(hr) * std::cos(pr), std::cos(hr) * std::cos(pr), std::sin(pr)};
    const Vec3 right = Unit(Cross(fwd, {0, 0, 1}));
    const Vec3 up = Cross(right, fwd);
    // Half the horizontal angle, in radians: 90 degrees gives tan 45 = 1. The vertical extent
    // follows from height / width, which keeps pixels square.
    const double half = std::tan(fovDeg * pi / 360);
    Image img(width, height);
    Tracer tracer(scene);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double sx = (2 * (x + 0.5) / width - 1) * half;
            const double sy = (1 - 2 * (y + 0.5) / height) * half * height / width;
            const Vec3 d = Unit({fwd.X + right.X * sx + up.X * sy, fwd.Y + right.Y * sx + up.Y * sy,
                                 fwd.Z + right.Z * sx + up.Z * sy});
            const Hit hit = tracer.Trace(eye, d, SolidRole::Ceiling, false);
            if (hit.HitMesh) Shade(scene, hit, eye, d, img.At(x, y));
        }
    return img;
}

}  // namespace assets
