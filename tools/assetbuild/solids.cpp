/*
 * Cuts boxes and ramps into closed triangle meshes and prints them as text blocks. ComputeCuts
 * comes first and needs the whole list of solids, because the planes of one solid depend on those
 * it touches. Tessellate then takes one solid with its own entry of that result and sends
 * rectangles through a MeshWriter, which winds the triangles and merges equal corners.
 * CheckClosedConvex relies on that merging, since it compares edges by vertex index. MeshBlockText
 * turns the finished mesh into text, with Num formatting the coordinates.
 */
#include "tools/assetbuild/solids.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <utility>

namespace assets {
namespace {

// Vector of length len along axis k; a negative len points it the other way.
Vec3 Axis(int k, double len = 1) {
    Vec3 v;
    (k == 0 ? v.X : k == 1 ? v.Y : v.Z) = len;
    return v;
}
void SetAxis(Vec3& v, int k, double value) { (k == 0 ? v.X : k == 1 ? v.Y : v.Z) = value; }

bool Structural(const Solid& s) { return s.Role != SolidRole::Furniture; }

// Compares the bounds as closed ranges without tolerance, so solids that share just a face, edge
// or corner count: Hi 64 against Lo 64 touches. A ramp is judged by its full box, not by its
// slope.
bool Touching(const Solid& a, const Solid& b) {
    for (int k = 0; k < 3; ++k)
        if (a.Hi[k] < b.Lo[k] || b.Hi[k] < a.Lo[k]) return false;
    return true;
}

using TexUV = std::array<double, 2>;

// Fills one mesh, which must outlive the writer. The two lookup maps live as long as the writer,
// so corners are shared within one solid and not between solids.
class MeshWriter {
public:
    explicit MeshWriter(BuiltMesh& m) : m_(m) {}

    // Adds the triangle a b c, wound so that its normal points along outward.
    // Triangles without area (a strip's end that narrows to a point) are left out.
    void Triangle(Vec3 a, Vec3 b, Vec3 c, TexUV ta, TexUV tb, TexUV tc, const Vec3& outward) {
        const Vec3 n = Cross(Sub(b, a), Sub(c, a));
        // Leaving here, before any index is asked for, keeps corners used by no triangle out of
        // the mesh.
        if (Dot(n, n) == 0) return;
        // Swapping two corners reverses the normal, and their texture coordinates must move with
        // them. Just the sign of the product counts, so outward need not have unit length.
        if (Dot(n, outward) < 0) {
            std::swap(b, c);
            std::swap(tb, tc);
        }
        m_.Triangles.push_back({{VertexIndex(a), VertexIndex(b), VertexIndex(c)},
                                {TexIndex(ta), TexIndex(tb), TexIndex(tc)}});
    }

    // Rectangle cell with corners in order around it; split along p00-p11.
    void Quad(const Vec3& p00, const Vec3& p10, const Vec3& p11, const Vec3& p01, TexUV t00,
              TexUV t10, TexUV t11, TexUV t01, const Vec3& outward) {
        // Once both halves are wound alike, they run along the shared diagonal in opposite
        // directions, as CheckClosedConvex demands.
        Triangle(p00, p10, p11, t00, t10, t11, outward);
        Triangle(p00, p11, p01, t00, t11, t01, outward);
    }

private:
    int VertexIndex(const Vec3& p) {
        // The match is exact, so faces that meet must compute a shared corner in the same way; a
        // rounding difference would split the vertex and open the mesh.
        const std::array<double, 3> key{p.X, p.Y, p.Z};
        auto it = vertices_.find(key);
        if (it != vertices_.end()) return it->second;
        const int index = int(m_.Vertices.size());
        m_.Vertices.push_back(p);
        vertices_.emplace(key, index);
        return index;
    }
    // Numbered apart from the vertices, because one box corner has different texture coordinates
    // on the faces that meet there.
    int TexIndex(const TexUV& t) {
        auto it = texCoords_.find(t);
        if (it != texCoords_.end()) return it->second;
        const int index = int(m_.TexCoords.size());
        m_.TexCoords.push_back(t);
        texCoords_.emplace(t, index);
        return index;
    }

    BuiltMesh& m_;
    std::map<std::array<double, 3>, int> vertices_;
    std::map<TexUV, int> texCoords_;
};

// Axis-aligned face of a box on the plane axis n = value, cut along the two
// other axes; texture coordinates are the world coordinates along them.
void BoxFace(MeshWriter& w, const Solid& s, const std::array<std::vector<double>, 3>& cuts, int n,
             bool high) {
    // The face's own axes in ascending order: Y and Z for n = 0, X and Z for n = 1, X and Y for n
    // = 2.
    const int a = n == 0 ? 1 : 0;
    const int b = n == 2 ? 1 : 2;
    const double value = high ? s.Hi[n] : s.Lo[n];
    const Vec3 outward = Axis(n, high ? 1 : -1);
    const auto& ca = cuts[a];
    const auto& cb = cuts[b];
    auto point = [&](double u, double v) {
        Vec3 p;
        SetAxis(p, n, value);
        SetAxis(p, a, u);
        SetAxis(p, b, v);
        return p;
    };
    // Neighbouring cuts bound one cell, so cuts 0, 64, 100 give the cells 0..64 and 64..100.
    for (std::size_t i = 0; i + 1 < ca.size(); ++i)
        for (std::size_t j = 0; j + 1 < cb.size(); ++j) {
            const double u0 = ca[i], u1 = ca[i + 1], v0 = cb[j], v1 = cb[j + 1];
            w.Quad(point(u0, v0), point(u1, v0), point(u1, v1), point(u0, v1), {u0, v0}, {u1, v0},
                   {u1, v1}, {u0, v1}, outward);
        }
}

// All six faces draw on the same three cut lists, so cells on both sides of a box edge end at the
// same points and the mesh closes.
void TessellateBox(MeshWriter& w, const Solid& s, const std::array<std::vector<double>, 3>& cuts) {
    for (int n = 0; n < 3; ++n) {
        BoxFace(w, s, cuts, n, false);
        BoxFace(w, s, cuts, n, true);
    }
}

void TessellateRamp(MeshWriter& w, const Solid& s, const std::array<std::vector<double>, 3>& cuts) {
    const int r = s.RiseAxis;  // the axis the slope climbs along
    // RiseAxis must be 0 or 1; this picks the other horizontal axis.
    const int q = 1 - r;       // the ramp's width axis
    const double len = s.Hi[r] - s.Lo[r];
    const double rise = s.Hi[2] - s.Lo[2];
    const double z0 = s.Lo[2];
    // Top height at position t along the climb. With Lo 0, Hi 128 and a rise of 64, t = 32 gives
    // 16 above z0 when RiseDir is +1 and 48 when it is -1. The ramp's length must not be zero.
    auto height = [&](double t) {
        const double f = s.RiseDir > 0 ? (t - s.Lo[r]) / len : (s.Hi[r] - t) / len;
        return z0 + rise * f;
    };
    auto point = [&](double across, double along, double z) {
        Vec3 p;
        SetAxis(p, q, across);
        SetAxis(p, r, along);
        p.Z = z;
        return p;
    };
    // Texture coordinates in (X, Y) order; the slope's coordinate along its
    // climb is stretched to the length measured on the slope.
    const double stretch = std::sqrt(len * len + rise * rise) / len;
    // With len 96 and rise 72 the slope measures 120, so stretch is 1.25 and a cut at 64 gets the
    // coordinate 80.
    auto planUV = [&](double across, double along, double scale) -> TexUV {
        return r == 1 ? TexUV{across, along * scale} : TexUV{along * scale, across};
    };
    const auto& cq = cuts[q];
    const auto& cr = cuts[r];

    // Bottom and slope.
    Vec3 slopeOut = Axis(2, len);
    // Perpendicular to the climb: along r and Z the slope runs (len * RiseDir, rise), and its
    // product with (-rise * RiseDir, len) is zero.
    SetAxis(slopeOut, r, -rise * s.RiseDir);
    for (std::size_t i = 0; i + 1 < cq.size(); ++i)
        for (std::size_t j = 0; j + 1 < cr.size(); ++j) {
            const double a0 = cq[i], a1 = cq[i + 1], t0 = cr[j], t1 = cr[j + 1];
            w.Quad(point(a0, t0, z0), point(a1, t0, z0), point(a1, t1, z0), point(a0, t1, z0),
                   planUV(a0, t0, 1), planUV(a1, t0, 1), planUV(a1, t1, 1), planUV(a0, t1, 1),
                   Axis(2, -1));
            w.Quad(point(a0, t0, height(t0)), point(a1, t0, height(t0)),
                   point(a1, t1, height(t1)), point(a0, t1, height(t1)), planUV(a0, t0, stretch),
                   planUV(a1, t0, stretch), planUV(a1, t1, stretch), planUV(a0, t1, stretch),
                   slopeOut);
        }

    // High end: one row of cells, the full height (the height axis is not cut).
    const double tHigh = s.RiseDir > 0 ? s.Hi[r] : s.Lo[r];
    // The low end needs no face, because the slope comes down to z0 there and meets the bottom in
    // an edge.
    for (std::size_t i = 0; i + 1 < cq.size(); ++i) {
        const double a0 = cq[i], a1 = cq[i + 1];
        w.Quad(point(a0, tHigh, s.Lo[2]), point(a1, tHigh, s.Lo[2]), point(a1, tHigh, s.Hi[2]),
               point(a0, tHigh, s.Hi[2]), {a0, s.Lo[2]}, {a1, s.Lo[2]}, {a1, s.Hi[2]},
               {a0, s.Hi[2]}, Axis(r, s.RiseDir));
    }

    // Sides: vertical strips between the cuts along the climb.
    for (int side = 0; side < 2; ++side) {
        const double across = side ? s.Hi[q] : s.Lo[q];
        const Vec3 out = Axis(q, side ? 1 : -1);
        for (std::size_t j = 0; j + 1 < cr.size(); ++j) {
            const double t0 = cr[j], t1 = cr[j + 1];
            // In the strip at the low end, two corners coincide at z0. Triangle drops the half
            // without area, which leaves one triangle there.
            w.Quad(point(across, t0, z0), point(across, t1, z0), point(across, t1, height(t1)),
                   point(across, t0, height(t0)), {t0, z0}, {t1, z0}, {t1, height(t1)},
                   {t0, height(t0)}, out);
        }
    }
}

}  // namespace

std::vector<std::array<std::vector<double>, 3>> ComputeCuts(const std::vector<Solid>& solids,
                                                            double gridStep) {
    std::vector<std::array<std::vector<double>, 3>> all(solids.size());
    for (std::size_t i = 0; i < solids.size(); ++i) {
        const Solid& s = solids[i];
        for (int k = 0; k < 3; ++k) {
            std::vector<double>& c = all[i][k];
            c = {s.Lo[k], s.Hi[k]};
            if (s.Kind == SolidKind::Ramp && k == 2) continue;
            // Strict on both ends, so a plane on the solid's own boundary is not added a second
            // time.
            auto inside = [&](double v) { return v > s.Lo[k] && v < s.Hi[k]; };
            // The grid is counted from the world origin, so separate solids are cut at the same
            // places. Lo 10, Hi 200 and step 64 give 64, 128 and 192. gridStep must be positive,
            // or the loop would not advance.
            for (double g = std::ceil(s.Lo[k] / gridStep) * gridStep; g < s.Hi[k]; g += gridStep)
                if (inside(g)) c.push_back(g);
            for (std::size_t j = 0; j < solids.size(); ++j) {
                const Solid& o = solids[j];
                if (j == i || !Touching(s, o)) continue;
                if (Structural(s) && !Structural(o)) continue;
                if (inside(o.Lo[k])) c.push_back(o.Lo[k]);
                if (inside(o.Hi[k])) c.push_back(o.Hi[k]);
            }
            // BoxFace and TessellateRamp walk neighbouring entries, so the planes must ascend, and
            // a repeated one would make cells of zero width.
            std::sort(c.begin(), c.end());
            c.erase(std::unique(c.begin(), c.end()), c.end());
        }
    }
    return all;
}

BuiltMesh Tessellate(const Solid& s, const std::array<std::vector<double>, 3>& cuts) {
    BuiltMesh m;
    m.Name = s.Name;
    m.Role = s.Role;
    MeshWriter w(m);
    if (s.Kind == SolidKind::Box)
        TessellateBox(w, s, cuts);
    else
        TessellateRamp(w, s, cuts);
    return m;
}

std::string CheckClosedConvex(const BuiltMesh& m) {
    if (m.Triangles.empty()) return m.Name + ": no triangles";
    std::map<std::pair<int, int>, int> edges;
    // Counts each edge with its direction. Two neighbours wound alike walk their common edge in
    // opposite ways, so 3-7 in one needs 7-3 in the other.
    for (const MeshTriangle& t : m.Triangles)
        for (int k = 0; k < 3; ++k) ++edges[{t.V[k], t.V[(k + 1) % 3]}];
    for (const auto& [edge, count] : edges) {
        auto back = edges.find({edge.second, edge.first});
        if (count != 1 || back == edges.end() || back->second != 1)
            return m.Name + ": edge " + std::to_string(edge.first) + "-" +
                   std::to_string(edge.second) + " is not shared by exactly two triangles";
    }
    // The mean of the vertices lies inside a convex solid, which makes it a reference point for
    // telling outward from inward.
    Vec3 centre;
    for (const Vec3& v : m.Vertices) {
        centre.X += v.X / double(m.Vertices.size());
        centre.Y += v.Y / double(m.Vertices.size());
        centre.Z += v.Z / double(m.Vertices.size());
    }
    for (const MeshTriangle& t : m.Triangles) {
        const Vec3& a = m.Vertices[t.V[0]];
        Vec3 n = Cross(Sub(m.Vertices[t.V[1]], a), Sub(m.Vertices[t.V[2]], a));
        const double len = std::sqrt(Dot(n, n));
        // Unit length turns the 1e-9 below into a distance in world units, whatever the size of
        // the triangle.
        n = {n.X / len, n.Y / len, n.Z / len};
        if (Dot(n, Sub(a, centre)) <= 0) return m.Name + ": a face normal points inward";
        // In a convex solid no vertex lies in front of any face plane; the tolerance absorbs
        // rounding on slopes.
        for (const Vec3& v : m.Vertices)
            if (Dot(n, Sub(v, a)) > 1e-9) return m.Name + ": not convex";
    }
    return {};
}

std::string Num(double v) {
    // Also catches negative zero, which would otherwise print as "-0".
    if (v == 0) return "0";
    char buf[32];
    // Whole numbers are written out in full, since %.7g would turn 12345678 into 1.234568e+07.
    if (v == std::floor(v) && std::fabs(v) < 1e9)
        std::snprintf(buf, sizeof buf, "%.0f", v);
    else
        std::snprintf(buf, sizeof buf, "%.7g", v);
    return buf;
}

std::string MeshBlockText(const BuiltMesh& m, int normalsFlag, int texturedFlag) {
    std::ostringstream out;
    out << "{\n" << normalsFlag << ' ' << texturedFlag << " 4\n";
    out << m.Vertices.size() << '\n';
    for (const Vec3& v : m.Vertices) out << Num(v.X) << ' ' << Num(v.Y) << ' ' << Num(v.Z) << '\n';
    // A mesh without texture coordinates still gets one entry, so that every
    // index in the file names an existing entry.
    if (m.TexCoords.empty()) {
        out << "1\n0 0\n";
    } else {
        out << m.TexCoords.size() << '\n';
        for (const auto& t : m.TexCoords) out << Num(t[0]) << ' ' << Num(t[1]) << '\n';
    }
    // The single colour entry, which the closing "1 1 1" of each triangle line refers to.
    out << "1\n1 1 1 1\n";
    out << m.Triangles.size() << '\n';
    for (const MeshTriangle& t : m.Triangles) {
        out << t.V[0] + 1 << ' ' << t.V[1] + 1 << ' ' << t.V[2] + 1 << ' ';
        if (m.TexCoords.empty())
            out << "1 1 1";
        else
            out << t.T[0] + 1 << ' ' << t.T[1] + 1 << ' ' << t.T[2] + 1;
        out << " 1 1 1\n";
    }
    out << "}\n";
    return out.str();
}

}  // namespace assets
