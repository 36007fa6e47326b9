/*
 * Builds closed triangle meshes from box and ramp solids and writes meshes and lights as text. A
 * solid first gets cut planes from a regular grid, then more where a touching solid begins or
 * ends, and is then split into quads along them. The quads go through a mesh builder that drops
 * empty triangles, turns the rest outward and merges equal corners into shared vertices. That
 * sharing by exact value is what the closedness check depends on, as it compares vertex indices
 * and not positions.
 */
#include "tools/levelgen/LevelBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <utility>

namespace vx::levelgen {
namespace {

Vec3 Axis(int k, double len) {
    Vec3 v;
    (k == 0 ? v.X : k == 1 ? v.Y : v.Z) = len;
    return v;
}
void SetAxis(Vec3& v, int k, double value) { (k == 0 ? v.X : k == 1 ? v.Y : v.Z) = value; }
double GetAxis(const Vec3& v, int k) { return k == 0 ? v.X : k == 1 ? v.Y : v.Z; }

// Bits of the value with -0 folded into 0, so that equal keys hash equally.
std::uint64_t KeyBits(double v) {
    if (v == 0) v = 0;
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// splitmix64's finaliser: every input bit moves every output bit.
std::uint64_t Mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// An axis-aligned box face on the plane axis n = Lo or Hi, cut along the two
// other axes a < b, then turned with the box. Texture coordinates are the
// (turned) point's coordinates along a and b.
void TessellateBox(MeshBuilder& w, const Solid& s, const CutPlanes& cuts) {
    // An unturned solid skips the rotation altogether, because even a turn by 0 could change the
    // last bits of a coordinate and spoil exact matches with a neighbour.
    const bool turned = s.Turn != 0;
    const double c = std::cos(s.Turn), sn = std::sin(s.Turn);
    const double cx = 0.5 * (s.Lo[0] + s.Hi[0]), cy = 0.5 * (s.Lo[1] + s.Hi[1]);
    // Turns about the box's plan centre: with Lo (0, 0) and Hi (4, 2), a quarter turn takes corner
    // (4, 2) to about (1, 3).
    auto turnPoint = [&](const Vec3& v) {
        if (!turned) return v;
        const double dx = v.X - cx, dy = v.Y - cy;
        const double x = dx * c - dy * sn, y = dx * sn + dy * c;
        return Vec3{cx + x, cy + y, v.Z};
    };
    auto turnDirection = [&](const Vec3& v) {
        if (!turned) return v;
        return Vec3{v.X * c - v.Y * sn, v.X * sn + v.Y * c, v.Z};
    };
    for (int n = 0; n < 3; ++n)
        for (int high = 0; high < 2; ++high) {
            const int a = n == 0 ? 1 : 0;
            const int b = n == 2 ? 1 : 2;
            const double value = high ? s.Hi[n] : s.Lo[n];
            // The corner order below runs the same way for the low and the high face, so this
            // direction is what tells Triangle which way to wind them.
            const Vec3 outward = turnDirection(Axis(n, high ? 1 : -1));
            const std::vector<double>& ca = cuts[a];
            const std::vector<double>& cb = cuts[b];
            auto point = [&](double u, double v) {
                Vec3 p;
                SetAxis(p, n, value);
                SetAxis(p, a, u);
                SetAxis(p, b, v);
                return turnPoint(p);
            };
            auto uv = [&](const Vec3& p) { return TexCoord{GetAxis(p, a), GetAxis(p, b)}; };
            for (std::size_t i = 0; i + 1 < ca.size(); ++i)
                for (std::size_t j = 0; j + 1 < cb.size(); ++j) {
                    // Corners are worked out from the same cut values on every face, so faces that
                    // meet at an edge get bit-equal points and share vertices.
                    const Vec3 p00 = point(ca[i], cb[j]), p10 = point(ca[i + 1], cb[j]);
                    const Vec3 p11 = point(ca[i + 1], cb[j + 1]), p01 = point(ca[i], cb[j + 1]);
                    w.Quad(p00, p10, p11, p01, uv(p00), uv(p10), uv(p11), uv(p01), outward);
                }
        }
}

void TessellateRamp(MeshBuilder& w, const Solid& s, const CutPlanes& cuts) {
    // RiseAxis has to be 0 or 1, or q would not be the other plan axis.
    const int r = s.RiseAxis;  // the axis the slope climbs along
    const int q = 1 - r;       // the ramp's width axis
    const double len = s.Hi[r] - s.Lo[r];
    const double rise = s.Hi[2] - s.Lo[2];
    const double z0 = s.Lo[2];
    // For a climb from 0 to 8 that rises 4 from z0 = 0, t = 2 gives height 1 with RiseDir above 0,
    // otherwise 3.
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
    // Texture coordinates in (X, Y) order; on the slope the coordinate along
    // the climb may be stretched to the length measured on the slope.
    const double stretch = s.SlopeTextureAlongSlope ? std::sqrt(len * len + rise * rise) / len : 1;
    // With len 4 and rise 3 the stretch is 5 / 4, so a point 4 along the climb gets texture
    // coordinate 5 there.
    auto planUV = [&](double across, double along, double scale) -> TexCoord {
        return r == 1 ? TexCoord{across, along * scale} : TexCoord{along * scale, across};
    };
    const std::vector<double>& cq = cuts[q];
    const std::vector<double>& cr = cuts[r];

    // Bottom and slope.
    Vec3 slopeOut = Axis(2, len);
    // At right angles to the slope: a climb of 4 along the axis and 3 up has direction (4, 3), and
    // (-3, 4) gives a dot product of 0. Its length does not matter, as Triangle uses only the
    // sign.
    SetAxis(slopeOut, r, -rise * s.RiseDir);
    for (std::size_t i = 0; i + 1 < cq.size(); ++i)
        for (std::size_t j = 0; j + 1 < cr.size(); ++j) {
            const double a0 = cq[i], a1 = cq[i + 1], t0 = cr[j], t1 = cr[j + 1];
            w.Quad(point(a0, t0, z0), point(a1, t0, z0), point(a1, t1, z0), point(a0, t1, z0),
                   planUV(a0, t0, 1), planUV(a1, t0, 1), planUV(a1, t1, 1), planUV(a0, t1, 1),
                   Axis(2, -1));
            // At the low end the height is exactly z0, so slope and bottom share that edge and the
            // wedge closes without a face there.
            w.Quad(point(a0, t0, height(t0)), point(a1, t0, height(t0)),
                   point(a1, t1, height(t1)), point(a0, t1, height(t1)), planUV(a0, t0, stretch),
                   planUV(a1, t0, stretch), planUV(a1, t1, stretch), planUV(a0, t1, stretch),
                   slopeOut);
        }

    // High end: one row of cells, the full height (the height axis is not
    // cut: the sides meet it at its two corners).
    const double tHigh = s.RiseDir > 0 ? s.Hi[r] : s.Lo[r];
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
            // At the low end the strip has no height on one side, so one of its two triangles is
            // empty and gets dropped. CountTriangles allows for this.
            w.Quad(point(across, t0, z0), point(across, t1, z0), point(across, t1, height(t1)),
                   point(across, t0, height(t0)), {t0, z0}, {t1, z0}, {t1, height(t1)},
                   {t0, height(t0)}, out);
        }
    }
}

}  // namespace

// Mixing after each coordinate makes the order count, so (1, 2, 3) and (3, 2, 1) do not collide as
// they would with a plain xor.
std::size_t MeshBuilder::Hash::operator()(const std::array<double, 3>& k) const {
    return std::size_t(Mix(KeyBits(k[0]) ^ Mix(KeyBits(k[1]) ^ Mix(KeyBits(k[2])))));
}
std::size_t MeshBuilder::Hash::operator()(const TexCoord& k) const {
    return std::size_t(Mix(KeyBits(k[0]) ^ Mix(KeyBits(k[1]))));
}

void MeshBuilder::Triangle(Vec3 a, Vec3 b, Vec3 c, TexCoord ta, TexCoord tb, TexCoord tc,
                           const Vec3& outward) {
    // The cross product is zero for a triangle without area, which has no direction to check. When
    // it points against outward, two corners are swapped together with their texture coordinates,
    // so each pair stays matched.
    const Vec3 n = Cross(Sub(b, a), Sub(c, a));
    if (Dot(n, n) == 0) return;
    if (Dot(n, outward) < 0) {
        std::swap(b, c);
        std::swap(tb, tc);
    }
    m_.Faces.push_back({VertexIndex(a), VertexIndex(b), VertexIndex(c)});
    m_.FaceTex.push_back({TexIndex(ta), TexIndex(tb), TexIndex(tc)});
}

void MeshBuilder::Quad(const Vec3& p00, const Vec3& p10, const Vec3& p11, const Vec3& p01,
                       TexCoord t00, TexCoord t10, TexCoord t11, TexCoord t01,
                       const Vec3& outward) {
    // Both halves use the diagonal p00 to p11, once in each direction after winding, as
    // CheckClosedConvex expects.
    Triangle(p00, p10, p11, t00, t10, t11, outward);
    Triangle(p00, p11, p01, t00, t11, t01, outward);
}

int MeshBuilder::VertexIndex(const Vec3& p) {
    // The next free index is offered and used only if the point is new. Matching is exact, with no
    // tolerance, so points that differ in the last bit stay apart.
    const auto [it, added] = vertices_.try_emplace({p.X, p.Y, p.Z}, int(m_.Vertices.size()));
    if (added) m_.Vertices.push_back(p);
    return it->second;
}

int MeshBuilder::TexIndex(const TexCoord& t) {
    const auto [it, added] = texCoords_.try_emplace(t, int(m_.TexCoords.size()));
    if (added) m_.TexCoords.push_back(t);
    return it->second;
}

// Cuts lie on multiples of step, not at offsets from lo, so neighbouring solids are cut on the
// same planes: lo -3, hi 9 and step 4 give -3, 0, 4, 8, 9. step must be above 0.
std::vector<double> GridCuts(double lo, double hi, double step) {
    std::vector<double> c{lo};
    for (double g = std::floor(lo / step) * step + step; g < hi; g += step)
        if (g > lo) c.push_back(g);
    c.push_back(hi);
    return c;
}

CutPlanes GridCuts(const Solid& s, double step) {
    CutPlanes cuts;
    for (int k = 0; k < 3; ++k)
        cuts[k] = s.Kind == SolidKind::Ramp && k == 2 ? std::vector<double>{s.Lo[k], s.Hi[k]}
                                                      : GridCuts(s.Lo[k], s.Hi[k], step);
    return cuts;
}

bool Touching(const Solid& a, const Solid& b) {
    // Strict comparisons let solids that only share a face, edge or corner count as touching: 0 to
    // 4 and 4 to 6 do.
    for (int k = 0; k < 3; ++k)
        if (a.Hi[k] < b.Lo[k] || b.Hi[k] < a.Lo[k]) return false;
    return true;
}

void AddCutsAt(CutPlanes& cuts, const Solid& s, const Solid& other) {
    for (int k = 0; k < 3; ++k) {
        if (s.Kind == SolidKind::Ramp && k == 2) continue;
        for (const double v : {other.Lo[k], other.Hi[k]}) {
            // Planes on or outside the solid's own ends are skipped. Cuts 0, 4, 8 with another
            // solid from 3 to 8 become 0, 3, 4, 8: the 3 goes in at its sorted place, and the 8 is
            // already an end. A repeated value would make a cell of no width.
            if (!(v > s.Lo[k] && v < s.Hi[k])) continue;
            std::vector<double>& c = cuts[k];
            const auto at = std::lower_bound(c.begin(), c.end(), v);
            if (at == c.end() || *at != v) c.insert(at, v);
        }
    }
}

// The cuts on each axis must ascend from the solid's Lo to its Hi, since the faces reach only as
// far as the first and last cut.
Mesh Tessellate(const Solid& s, const CutPlanes& cuts) {
    Mesh m;
    m.Name = s.Name;
    MeshBuilder w(m);
    if (s.Kind == SolidKind::Box)
        TessellateBox(w, s, cuts);
    else
        TessellateRamp(w, s, cuts);
    return m;
}

// Gives the number without building the mesh, so it must change whenever the tessellation does. A
// box of 2 x 3 x 1 cells has 4 * (6 + 2 + 3) = 44 triangles; a ramp 2 wide and 3 along has 24 + 4
// + 10 = 38.
long long CountTriangles(const Solid& s, const CutPlanes& cuts) {
    auto n = [&](int k) { return (long long)cuts[k].size() - 1; };
    if (s.Kind == SolidKind::Box) return 4 * (n(0) * n(1) + n(0) * n(2) + n(1) * n(2));
    const int r = s.RiseAxis, q = 1 - r;
    // Bottom and slope; the high end; the sides' strips lose one triangle at the low end.
    return 4 * n(q) * n(r) + 2 * n(q) + 2 * (2 * n(r) - 1);
}

std::string CheckClosedConvex(const Mesh& m) {
    if (m.Faces.empty()) return m.Name + ": no triangles";
    std::map<std::pair<int, int>, int> edges;
    // Edges are counted with their direction. In a closed mesh wound one way, neighbours run along
    // their common edge in opposite directions, so each direction must occur exactly once.
    for (const Corners& f : m.Faces)
        for (int k = 0; k < 3; ++k) ++edges[{f[k], f[(k + 1) % 3]}];
    for (const auto& [edge, count] : edges) {
        auto back = edges.find({edge.second, edge.first});
        if (count != 1 || back == edges.end() || back->second != 1)
            return m.Name + ": edge " + std::to_string(edge.first) + "-" +
                   std::to_string(edge.second) + " is not shared by exactly two triangles";
    }
    // The mean of the vertices lies inside any convex solid, so an outward normal must point away
    // from it.
    Vec3 centre;
    for (const Vec3& v : m.Vertices) {
        centre.X += v.X / double(m.Vertices.size());
        centre.Y += v.Y / double(m.Vertices.size());
        centre.Z += v.Z / double(m.Vertices.size());
    }
    for (const Corners& f : m.Faces) {
        const Vec3& a = m.Vertices[f[0]];
        Vec3 n = Cross(Sub(m.Vertices[f[1]], a), Sub(m.Vertices[f[2]], a));
        const double len = std::sqrt(Dot(n, n));
        n = {n.X / len, n.Y / len, n.Z / len};
        if (Dot(n, Sub(a, centre)) <= 0) return m.Name + ": a face normal points inward";
        // With n at unit length this is the distance in front of the face, so 1e-9 is a length
        // that allows for rounding.
        for (const Vec3& v : m.Vertices)
            if (Dot(n, Sub(v, a)) > 1e-9) return m.Name + ": not convex";
    }
    return {};
}

std::string Num(double v, int digits) {
    // Whole numbers are written without exponent or point, and the limit keeps the cast in range.
    // Others get that many significant digits: 1/3 with 6 becomes 0.333333.
    if (v == std::floor(v) && std::fabs(v) < 1e9) return std::to_string((long long)v);  // -0 too
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    return buf;
}

void WriteMeshBlock(std::ostream& out, const Mesh& m, const TextStyle& style) {
    const int d = style.Digits;
    const bool textured = !m.TexCoords.empty();
    out << "{\n" << (m.PerVertexNormals ? 1 : 0) << ' ' << (textured ? 1 : 0) << " 4\n";
    out << m.Vertices.size() << '\n';
    for (const Vec3& v : m.Vertices)
        out << Num(v.X, d) << ' ' << Num(v.Y, d) << ' ' << Num(v.Z, d) << '\n';
    if (textured) {
        out << m.TexCoords.size() << '\n';
        for (const TexCoord& t : m.TexCoords) out << Num(t[0], d) << ' ' << Num(t[1], d) << '\n';
    } else {
        // Without texture coordinates one dummy entry is written, and every face corner below
        // refers to it as number 1.
        out << "1\n0 0\n";
    }
    out << "1\n1 1 1 1\n";
    out << m.Faces.size() << '\n';
    for (std::size_t i = 0; i < m.Faces.size(); ++i) {
        const Corners& f = m.Faces[i];
        // Indices count from 0 in the mesh but from 1 in the text.
        out << f[0] + 1 << ' ' << f[1] + 1 << ' ' << f[2] + 1 << ' ';
        if (textured) {
            // FaceTex runs parallel to Faces, so a textured mesh needs an entry for every face.
            const Corners& t = m.FaceTex[i];
            out << t[0] + 1 << ' ' << t[1] + 1 << ' ' << t[2] + 1;
        } else {
            out << "1 1 1";
        }
        out << " 1 1 1\n";
    }
    out << "}\n";
}

std::string MeshBlockText(const Mesh& m, const TextStyle& style) {
    std::ostringstream out;
    WriteMeshBlock(out, m, style);
    return out.str();
}

void WriteScene(std::ostream& out, const std::vector<Mesh>& meshes, const std::string& textureName,
                const TextStyle& style) {
    out << "1\n" << textureName << '\n';
    for (const Mesh& m : meshes) {
        out << "0\n";
        WriteMeshBlock(out, m, style);
    }
}

void WriteLights(std::ostream& out, const std::vector<Light>& lights, const TextStyle& style) {
    const int d = style.Digits;
    // A negative gap is raised to 0, as it would otherwise turn into a huge unsigned length.
    out << lights.size() << std::string(std::size_t(std::max(0, style.LightHeadingGap)), ' ')
        << "lights: x y z intensity falloff\n";
    for (const Light& l : lights) {
        out << Num(l.Position.X, d) << ' ' << Num(l.Position.Y, d) << ' ' << Num(l.Position.Z, d)
            << ' ' << Num(l.Intensity, d) << ' ' << Num(l.Falloff, d);
        // The note runs to the end of the line, so it must not contain a line break.
        if (!l.Note.empty()) out << "   " << l.Note;
        out << '\n';
    }
}

}  // namespace vx::levelgen
