#pragma once
// GlOutcome: what a recorded stretch of GL calls drew. Tests that care about
// the picture, not about the order in which the code under test happens to
// talk to OpenGL, replay GlRecorder's call list through this small model of
// the fixed-function state and look at the result:
//
//   GlRecorder::Reset();
//   renderer.Draw(gl, level, true, true);
//   const GlOutcome out = GlOutcome::FromRecorder();
//   for (const GlOutcome::Triangle& t : out.Triangles())
//       EXPECT_EQ(t[0].Texture[1], lightmapName);
//   EXPECT_TRUE(out.Problems().empty()) << out.ProblemText();
//
// What the model knows (everything else a recorded call does is ignored):
//   - the active texture unit, the texture bound to TEXTURE_2D on each of
//     units 0 and 1, and whether TEXTURE_2D is enabled on each;
//   - every other capability given to Enable/Disable (BLEND, DEPTH_TEST,
//     CULL_FACE, ...), the blend function and the viewport;
//   - the current normal, colour, and texture coordinates of units 0 and 1
//     (TexCoord2f sets unit 0's, as in OpenGL);
//   - the matrix mode, the model-view and projection matrices and their
//     stacks (LoadIdentity, Push/PopMatrix, Translatef, Rotatef, Ortho,
//     Perspective);
//   - TexParameteri values per texture name (set on the texture bound to
//     the active unit), dropped with the name by DeleteTextures, which also
//     unbinds a deleted name from every unit as OpenGL does.
//
// Every glBegin/glEnd becomes a Primitive: its mode, the state in force at
// glBegin, and its vertices, each with the position sent, that position
// through the matrices and the viewport, and the current normal, colour,
// texture coordinates, bound textures and texturing switches of that moment.
// Triangles() and Quads() cut the primitives into the triangles and quads
// OpenGL rasterises, corners in OpenGL's order (so windings are as drawn).
//
// Ordering that matters for the picture shows up in the vertices without any
// look at the call list: a coordinate, normal or bind sent after a vertex
// does not reach that vertex, and a state change between glBegin and glEnd
// is refused as OpenGL refuses it (GL_INVALID_OPERATION; the state stays as
// it was and the call is listed in Problems()).
//
// Problems() lists, in call order, what OpenGL would refuse or silently drop:
// state calls between glBegin and glEnd, nested or unmatched glBegin/glEnd,
// vertices outside glBegin/glEnd, vertices left over from an incomplete
// triangle, strip, fan or quad, matrix stack underflow, a texture unit beyond
// the two modelled, and calls the model cannot read.
//
// Numbers come back from the recorder's text, so floats carry %g's six
// significant digits: compare with values that print exactly, or pass the
// expected value through AsRecorded().
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "render/GlApi.h"
#include "tests/support/GlRecorder.h"

namespace vx {

class GlOutcome {
public:
    static constexpr int kUnits = 2;                   // texture units 0 and 1
    static constexpr gl::Enum kTriangleStrip = 0x0005;  // not in GlApi.h
    static constexpr gl::Enum kTriangleFan = 0x0006;

    struct Vec2 {
        float S = 0, T = 0;
        friend bool operator==(const Vec2& a, const Vec2& b) { return a.S == b.S && a.T == b.T; }
        friend bool operator!=(const Vec2& a, const Vec2& b) { return !(a == b); }
        friend bool operator<(const Vec2& a, const Vec2& b) {
            return std::make_pair(a.S, a.T) < std::make_pair(b.S, b.T);
        }
        friend std::ostream& operator<<(std::ostream& os, const Vec2& v) {
            return os << "(" << v.S << "," << v.T << ")";
        }
    };
    struct Vec3 {
        float X = 0, Y = 0, Z = 0;
        friend bool operator==(const Vec3& a, const Vec3& b) {
            return a.X == b.X && a.Y == b.Y && a.Z == b.Z;
        }
        friend bool operator!=(const Vec3& a, const Vec3& b) { return !(a == b); }
        friend bool operator<(const Vec3& a, const Vec3& b) {
            return std::make_tuple(a.X, a.Y, a.Z) < std::make_tuple(b.X, b.Y, b.Z);
        }
        friend std::ostream& operator<<(std::ostream& os, const Vec3& v) {
            return os << "(" << v.X << "," << v.Y << "," << v.Z << ")";
        }
    };

    // 4 x 4, column-major as OpenGL keeps it: element (row r, column c) at [c * 4 + r].
    struct Matrix {
        std::array<double, 16> M{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        double At(int r, int c) const { return M[std::size_t(c * 4 + r)]; }
        friend Matrix operator*(const Matrix& a, const Matrix& b) {
            Matrix p;
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) {
                    double s = 0;
                    for (int k = 0; k < 4; ++k) s += a.At(r, k) * b.At(k, c);
                    p.M[std::size_t(c * 4 + r)] = s;
                }
            return p;
        }
        std::array<double, 4> Apply(const std::array<double, 4>& v) const {
            std::array<double, 4> out{};
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k) out[std::size_t(r)] += At(r, k) * v[std::size_t(k)];
            return out;
        }
        friend bool operator==(const Matrix& a, const Matrix& b) { return a.M == b.M; }
        friend bool operator!=(const Matrix& a, const Matrix& b) { return !(a == b); }

        static Matrix Translation(double x, double y, double z) {
            Matrix t;
            t.M[12] = x;
            t.M[13] = y;
            t.M[14] = z;
            return t;
        }
        // glRotate: angle in degrees about the axis (x, y, z), normalised.
        static Matrix Rotation(double angle, double x, double y, double z) {
            Matrix m;
            const double len = std::sqrt(x * x + y * y + z * z);
            if (len == 0) return m;
            x /= len;
            y /= len;
            z /= len;
            const double a = angle * 3.14159265358979323846 / 180.0;
            const double c = std::cos(a), s = std::sin(a), t = 1 - c;
            const double rows[3][3] = {{x * x * t + c, x * y * t - z * s, x * z * t + y * s},
                                       {y * x * t + z * s, y * y * t + c, y * z * t - x * s},
                                       {z * x * t - y * s, z * y * t + x * s, z * z * t + c}};
            for (int r = 0; r < 3; ++r)
                for (int col = 0; col < 3; ++col) m.M[std::size_t(col * 4 + r)] = rows[r][col];
            return m;
        }
        static Matrix Ortho(double l, double r, double b, double t, double n, double f) {
            Matrix m;
            m.M[0] = 2 / (r - l);
            m.M[5] = 2 / (t - b);
            m.M[10] = -2 / (f - n);
            m.M[12] = -(r + l) / (r - l);
            m.M[13] = -(t + b) / (t - b);
            m.M[14] = -(f + n) / (f - n);
            return m;
        }
        // gluPerspective.
        static Matrix Perspective(double fovy, double aspect, double n, double f) {
            Matrix m;
            const double cot = 1 / std::tan(fovy * 3.14159265358979323846 / 360.0);
            m.M[0] = cot / aspect;
            m.M[5] = cot;
            m.M[10] = (f + n) / (n - f);
            m.M[11] = -1;
            m.M[14] = 2 * f * n / (n - f);
            m.M[15] = 0;
            return m;
        }
    };

    // The modelled state. Defaults are OpenGL's initial state; a test may
    // start a replay from another (e.g. the state a frame leaves behind).
    struct State {
        int ActiveUnit = 0;
        std::array<uint32_t, kUnits> Texture{};  // name bound to TEXTURE_2D per unit
        std::array<bool, kUnits> Texturing{};    // TEXTURE_2D enabled per unit
        std::map<gl::Enum, bool> Caps;           // other capabilities; absent = off
        Vec3 Normal{0, 0, 1};
        std::array<float, 4> Color{1, 1, 1, 1};
        std::array<Vec2, kUnits> Tex{};          // current texture coordinates per unit
        gl::Enum MatrixMode = gl::MODELVIEW;
        Matrix ModelView, Projection;
        std::vector<Matrix> ModelViewStack, ProjectionStack;  // pushed copies, innermost last
        std::array<int, 4> Viewport{};           // x, y, width, height
        gl::Enum BlendSrc = 1, BlendDst = 0;     // GL_ONE, GL_ZERO
        std::map<uint32_t, std::map<gl::Enum, int32_t>> TexParams;  // per texture name

        // A state drawing is replayed from when what it leaves alone must
        // show through: textures 900 and 901 bound and enabled on both units,
        // coordinates and normal at values no mesh sends, ActiveUnit active.
        static State Sentinel(int ActiveUnit) {
            State s;
            s.ActiveUnit = ActiveUnit;
            s.Texture = {900, 901};
            s.Texturing = {true, true};
            s.Tex = {Vec2{-8, -8}, Vec2{-9, -9}};
            s.Normal = {7, 7, 7};
            return s;
        }

        bool Enabled(gl::Enum cap) const {
            const auto it = Caps.find(cap);
            return it != Caps.end() && it->second;
        }
        void Set(gl::Enum cap, bool on) { Caps[cap] = on; }
        // A texture parameter of a texture name; fallback when never set.
        int32_t TexParam(uint32_t name, gl::Enum pname, int32_t fallback = -1) const {
            const auto t = TexParams.find(name);
            if (t == TexParams.end()) return fallback;
            const auto p = t->second.find(pname);
            return p == t->second.end() ? fallback : p->second;
        }

        friend bool operator==(const State& a, const State& b) {
            // Capabilities compare by effect: absent and off are the same.
            auto caps = [](const State& s) {
                std::map<gl::Enum, bool> on;
                for (const auto& c : s.Caps)
                    if (c.second) on[c.first] = true;
                return on;
            };
            return a.ActiveUnit == b.ActiveUnit && a.Texture == b.Texture &&
                   a.Texturing == b.Texturing && caps(a) == caps(b) && a.Normal == b.Normal &&
                   a.Color == b.Color && a.Tex == b.Tex && a.MatrixMode == b.MatrixMode &&
                   a.ModelView == b.ModelView && a.Projection == b.Projection &&
                   a.ModelViewStack == b.ModelViewStack && a.ProjectionStack == b.ProjectionStack &&
                   a.Viewport == b.Viewport && a.BlendSrc == b.BlendSrc &&
                   a.BlendDst == b.BlendDst && a.TexParams == b.TexParams;
        }
        friend bool operator!=(const State& a, const State& b) { return !(a == b); }
    };

    // One vertex as OpenGL received it, with the state it is drawn with.
    struct Vertex {
        Vec3 Position;                      // as sent (object coordinates)
        std::array<double, 4> Clip{};       // Projection * ModelView * (Position, 1)
        std::array<double, 3> Window{};     // through the viewport: pixels, depth 0..1
        Vec3 Normal;
        std::array<float, 4> Color{};
        std::array<Vec2, kUnits> Tex{};     // texture coordinates of units 0 and 1
        std::array<uint32_t, kUnits> Texture{};  // texture bound on units 0 and 1
        std::array<bool, kUnits> Texturing{};    // TEXTURE_2D enabled on units 0 and 1

        friend bool operator==(const Vertex& a, const Vertex& b) {
            return a.Position == b.Position && a.Clip == b.Clip && a.Window == b.Window &&
                   a.Normal == b.Normal && a.Color == b.Color && a.Tex == b.Tex &&
                   a.Texture == b.Texture && a.Texturing == b.Texturing;
        }
        friend bool operator!=(const Vertex& a, const Vertex& b) { return !(a == b); }
        friend std::ostream& operator<<(std::ostream& os, const Vertex& v) {
            os << "{at " << v.Position << " normal " << v.Normal;
            for (int u = 0; u < kUnits; ++u)
                os << " unit" << u << ": tex " << v.Texture[std::size_t(u)]
                   << (v.Texturing[std::size_t(u)] ? " on " : " off ") << v.Tex[std::size_t(u)];
            return os << "}";
        }
    };

    struct Primitive {
        gl::Enum Mode = 0;
        State At;                      // the state in force at glBegin
        std::vector<Vertex> Vertices;  // in the order sent

        friend bool operator==(const Primitive& a, const Primitive& b) {
            return a.Mode == b.Mode && a.At == b.At && a.Vertices == b.Vertices;
        }
        friend bool operator!=(const Primitive& a, const Primitive& b) { return !(a == b); }
        friend std::ostream& operator<<(std::ostream& os, const Primitive& p) {
            os << "Begin(" << p.Mode << ") " << p.Vertices.size() << " vertices:";
            for (const Vertex& v : p.Vertices) os << " " << v;
            return os;
        }
    };

    using Triangle = std::array<Vertex, 3>;
    using Quad = std::array<Vertex, 4>;

    // Replays calls (GlRecorder's text form) from the state start.
    static GlOutcome Replay(const std::vector<std::string>& calls, const State& start) {
        GlOutcome out;
        out.state_ = start;
        for (const std::string& c : calls) out.Apply(c);
        if (out.open_) out.problems_.push_back("glBegin without glEnd at the end");
        return out;
    }
    // From OpenGL's initial state.
    static GlOutcome Replay(const std::vector<std::string>& calls) { return Replay(calls, State()); }
    // Replays everything recorded since the last GlRecorder::Reset().
    static GlOutcome FromRecorder(const State& start) { return Replay(GlRecorder::Calls(), start); }
    static GlOutcome FromRecorder() { return Replay(GlRecorder::Calls(), State()); }

    // Every glBegin/glEnd, in order (a pair still open at the end included).
    const std::vector<Primitive>& Primitives() const { return primitives_; }
    // The state after the last call.
    const State& Final() const { return state_; }
    // The names bound to TEXTURE_2D on a unit, in order (refused binds not included).
    std::vector<uint32_t> BindsOn(int unit) const {
        std::vector<uint32_t> out;
        for (const auto& b : binds_)
            if (b.first == unit) out.push_back(b.second);
        return out;
    }
    const std::vector<std::string>& Problems() const { return problems_; }
    std::string ProblemText() const {
        std::string s;
        for (const std::string& p : problems_) s += p + "\n";
        return s;
    }

    std::size_t VertexCount() const {
        std::size_t n = 0;
        for (const Primitive& p : primitives_) n += p.Vertices.size();
        return n;
    }
    // The triangles of every TRIANGLES, TRIANGLE_STRIP and TRIANGLE_FAN
    // primitive, in drawing order, corners as OpenGL orders them (every other
    // strip triangle has its first two corners swapped to keep the winding).
    std::vector<Triangle> Triangles() const {
        std::vector<Triangle> out;
        for (const Primitive& p : primitives_) {
            const std::vector<Vertex>& v = p.Vertices;
            if (p.Mode == gl::TRIANGLES) {
                for (std::size_t i = 0; i + 3 <= v.size(); i += 3) out.push_back({v[i], v[i + 1], v[i + 2]});
            } else if (p.Mode == kTriangleStrip) {
                for (std::size_t i = 0; i + 3 <= v.size(); ++i)
                    out.push_back(i % 2 == 0 ? Triangle{v[i], v[i + 1], v[i + 2]}
                                             : Triangle{v[i + 1], v[i], v[i + 2]});
            } else if (p.Mode == kTriangleFan) {
                for (std::size_t i = 1; i + 2 <= v.size(); ++i) out.push_back({v[0], v[i], v[i + 1]});
            }
        }
        return out;
    }
    // The quads of every QUADS primitive, in drawing order.
    std::vector<Quad> Quads() const {
        std::vector<Quad> out;
        for (const Primitive& p : primitives_)
            if (p.Mode == gl::QUADS)
                for (std::size_t i = 0; i + 4 <= p.Vertices.size(); i += 4)
                    out.push_back({p.Vertices[i], p.Vertices[i + 1], p.Vertices[i + 2], p.Vertices[i + 3]});
        return out;
    }

    // A float as it reads back from the recorder's text (%g).
    static float AsRecorded(double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", v);
        return float(std::strtod(buf, nullptr));
    }

    // Twice the signed area of a polygon's window-space outline: positive when
    // its corners run counter-clockwise on the screen (front-facing under
    // OpenGL's default glFrontFace(GL_CCW)).
    template <std::size_t N>
    static double WindowWinding(const std::array<Vertex, N>& corners) {
        double a = 0;
        for (std::size_t i = 0; i < N; ++i) {
            const Vertex& p = corners[i];
            const Vertex& q = corners[(i + 1) % N];
            a += p.Window[0] * q.Window[1] - q.Window[0] * p.Window[1];
        }
        return a;
    }

private:
    void Apply(const std::string& call) {
        const std::size_t open = call.find('(');
        if (open == std::string::npos || call.back() != ')') {
            problems_.push_back("cannot read " + call);
            return;
        }
        const std::string name = call.substr(0, open);
        std::vector<double> a;
        const std::string args = call.substr(open + 1, call.size() - open - 2);
        std::size_t pos = 0;
        while (pos < args.size()) {
            std::size_t comma = args.find(',', pos);
            if (comma == std::string::npos) comma = args.size();
            const std::string arg = args.substr(pos, comma - pos);
            a.push_back(arg.compare(0, 2, "0x") == 0 ? double(std::strtoul(arg.c_str() + 2, nullptr, 16))
                                                     : std::strtod(arg.c_str(), nullptr));
            pos = comma + 1;
        }
        auto need = [&](std::size_t n) {
            if (a.size() >= n) return true;
            problems_.push_back("too few arguments: " + call);
            return false;
        };
        auto f = [&](std::size_t i) { return float(a[i]); };
        auto e = [&](std::size_t i) { return gl::Enum(a[i]); };

        // Between glBegin and glEnd OpenGL takes only per-vertex calls.
        const bool perVertex = name == "Vertex3f" || name == "Vertex3fv" || name == "Normal3fv" ||
                               name == "TexCoord2f" || name == "MultiTexCoord2fvARB" ||
                               name == "Color4f" || name == "End";
        if (open_ && !perVertex) {
            problems_.push_back(call + " between glBegin and glEnd: refused");
            return;
        }

        State& s = state_;
        if (name == "Begin") {
            if (!need(1)) return;
            Primitive p;
            p.Mode = e(0);
            p.At = s;
            primitives_.push_back(std::move(p));
            open_ = true;
        } else if (name == "End") {
            if (!open_) {
                problems_.push_back("glEnd without glBegin");
                return;
            }
            open_ = false;
            CheckComplete(primitives_.back());
        } else if (name == "Vertex3f" || name == "Vertex3fv") {
            if (!need(3)) return;
            if (!open_) {
                problems_.push_back(call + " outside glBegin/glEnd: dropped");
                return;
            }
            primitives_.back().Vertices.push_back(MakeVertex(Vec3{f(0), f(1), f(2)}));
        } else if (name == "Normal3fv") {
            if (need(3)) s.Normal = Vec3{f(0), f(1), f(2)};
        } else if (name == "Color4f") {
            if (need(4)) s.Color = {f(0), f(1), f(2), f(3)};
        } else if (name == "TexCoord2f") {
            if (need(2)) s.Tex[0] = Vec2{f(0), f(1)};
        } else if (name == "MultiTexCoord2fvARB") {
            if (!need(3)) return;
            const int unit = Unit(e(0), call);
            if (unit >= 0) s.Tex[std::size_t(unit)] = Vec2{f(1), f(2)};
        } else if (name == "ActiveTextureARB") {
            if (!need(1)) return;
            const int unit = Unit(e(0), call);
            if (unit >= 0) s.ActiveUnit = unit;
        } else if (name == "BindTexture") {
            if (!need(2)) return;
            if (e(0) != gl::TEXTURE_2D) {
                problems_.push_back("not a 2D texture target: " + call);
                return;
            }
            s.Texture[std::size_t(s.ActiveUnit)] = uint32_t(a[1]);
            binds_.emplace_back(s.ActiveUnit, uint32_t(a[1]));
        } else if (name == "DeleteTextures") {
            for (std::size_t i = 1; i < a.size(); ++i) {
                const uint32_t n = uint32_t(a[i]);
                for (uint32_t& bound : s.Texture)
                    if (bound == n) bound = 0;
                s.TexParams.erase(n);
            }
        } else if (name == "TexParameteri") {
            if (need(3)) s.TexParams[s.Texture[std::size_t(s.ActiveUnit)]][e(1)] = int32_t(a[2]);
        } else if (name == "Enable" || name == "Disable") {
            if (!need(1)) return;
            const bool on = name == "Enable";
            if (e(0) == gl::TEXTURE_2D)
                s.Texturing[std::size_t(s.ActiveUnit)] = on;
            else
                s.Set(e(0), on);
        } else if (name == "BlendFunc") {
            if (!need(2)) return;
            s.BlendSrc = e(0);
            s.BlendDst = e(1);
        } else if (name == "Viewport") {
            if (need(4)) s.Viewport = {int(a[0]), int(a[1]), int(a[2]), int(a[3])};
        } else if (name == "MatrixMode") {
            if (!need(1)) return;
            if (e(0) == gl::MODELVIEW || e(0) == gl::PROJECTION)
                s.MatrixMode = e(0);
            else
                problems_.push_back("matrix mode not modelled: " + call);
        } else if (name == "LoadIdentity") {
            Current() = Matrix{};
        } else if (name == "PushMatrix") {
            Stack().push_back(Current());
        } else if (name == "PopMatrix") {
            if (Stack().empty()) {
                problems_.push_back("PopMatrix() on an empty stack");
                return;
            }
            Current() = Stack().back();
            Stack().pop_back();
        } else if (name == "Translatef") {
            if (need(3)) Current() = Current() * Matrix::Translation(a[0], a[1], a[2]);
        } else if (name == "Rotatef") {
            if (need(4)) Current() = Current() * Matrix::Rotation(a[0], a[1], a[2], a[3]);
        } else if (name == "Ortho") {
            if (need(6)) Current() = Current() * Matrix::Ortho(a[0], a[1], a[2], a[3], a[4], a[5]);
        } else if (name == "Perspective") {
            if (need(4)) Current() = Current() * Matrix::Perspective(a[0], a[1], a[2], a[3]);
        } else if (name == "ClearColor" || name == "Clear" || name == "GetString" ||
                   name == "Finish" || name == "GenTextures" || name == "PixelStorei" ||
                   name == "Build2DMipmaps" || name == "TexImage2D" || name == "ReadBuffer" ||
                   name == "ReadPixels") {
            // Nothing the model draws with.
        } else {
            problems_.push_back("call not modelled: " + call);
        }
    }

    // 0 or 1 for TEXTURE0_ARB / TEXTURE1_ARB, else -1 (listed as a problem).
    int Unit(gl::Enum unit, const std::string& call) {
        if (unit >= gl::TEXTURE0_ARB && unit < gl::TEXTURE0_ARB + kUnits) return int(unit - gl::TEXTURE0_ARB);
        problems_.push_back("texture unit not modelled: " + call);
        return -1;
    }
    Matrix& Current() {
        return state_.MatrixMode == gl::PROJECTION ? state_.Projection : state_.ModelView;
    }
    std::vector<Matrix>& Stack() {
        return state_.MatrixMode == gl::PROJECTION ? state_.ProjectionStack : state_.ModelViewStack;
    }

    Vertex MakeVertex(const Vec3& p) const {
        const State& s = state_;
        Vertex v;
        v.Position = p;
        v.Clip = (s.Projection * s.ModelView).Apply({double(p.X), double(p.Y), double(p.Z), 1.0});
        const double w = v.Clip[3];
        v.Window = {double(s.Viewport[0]) + (v.Clip[0] / w + 1) * double(s.Viewport[2]) / 2,
                    double(s.Viewport[1]) + (v.Clip[1] / w + 1) * double(s.Viewport[3]) / 2,
                    (v.Clip[2] / w + 1) / 2};
        v.Normal = s.Normal;
        v.Color = s.Color;
        v.Tex = s.Tex;
        v.Texture = s.Texture;
        v.Texturing = s.Texturing;
        return v;
    }

    void CheckComplete(const Primitive& p) {
        const std::size_t n = p.Vertices.size();
        std::size_t left = 0;
        if (p.Mode == gl::TRIANGLES) left = n % 3;
        else if (p.Mode == gl::QUADS) left = n % 4;
        else if (p.Mode == kTriangleStrip || p.Mode == kTriangleFan) left = n < 3 ? n : 0;
        if (left > 0)
            problems_.push_back("primitive " + std::to_string(primitives_.size() - 1) + " (mode " +
                                std::to_string(p.Mode) + ") leaves " + std::to_string(left) +
                                " vertices undrawn");
    }

    State state_;
    bool open_ = false;
    std::vector<Primitive> primitives_;
    std::vector<std::pair<int, uint32_t>> binds_;
    std::vector<std::string> problems_;
};

}  // namespace vx
