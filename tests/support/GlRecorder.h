#pragma once
// A GlApi table that records every call instead of drawing, for tests of
// anything that talks to OpenGL through the GlApi seam.
//
//   GlRecorder::Reset();
//   GlApi gl = GlRecorder::Api();
//   texture.Bind(gl);
//   EXPECT_EQ(GlRecorder::Calls(), (std::vector<std::string>{"BindTexture(0x0DE1,3)"}));
//
// Text form of a call: the entry's name without "gl"/"glu", the arguments in
// order, comma-separated without spaces. Enumerations (and texture parameters,
// which carry filter enumerations) are written as 0x%04X, counts, sizes, names
// and other integers in decimal, floats with %g.
//
// Texture names: GenTextures hands out 1, 2, 3, ... in call order (from 1
// after Reset). Build2DMipmaps keeps a copy of exactly the bytes OpenGL would
// read from the buffer, honouring the unpack alignment last set through
// PixelStorei (4 by default): a run under AddressSanitizer thereby also shows
// any read past the caller's buffer. Its result is 0.
//
// TexImage2D is logged and its bytes kept like Build2DMipmaps's, with the
// level (TexImages()). The queries GetIntegerv, GetTexImage,
// GetTexLevelParameteriv and GetTexParameteriv are answered but not logged,
// so call lists show what the code under test does to the GL. GetIntegerv
// gives the unpack alignment in force and GL_MAX_TEXTURE_SIZE as set by
// SetMaxTextureSize: 0 (no limit known) after Reset, with which RGB uploads
// take the gluBuild2DMipmaps path. GetTexImage returns the bytes last given
// to TexImage2D for the bound texture and level (zeros if none), rows padded
// to the pack alignment set through PixelStorei (4 by default).
//
// The state is global (the table holds plain function pointers); tests reset
// it first. Not thread-safe.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "render/GlApi.h"

namespace vx {

class GlRecorder {
public:
    struct Upload {
        gl::Enum Target = 0;
        int Components = 0;
        int Width = 0;
        int Height = 0;
        gl::Enum Format = 0;
        gl::Enum Type = 0;
        int Alignment = 4;          // unpack alignment in force at the call
        uint32_t BoundTexture = 0;  // name bound on the active unit at the call
        std::vector<uint8_t> Bytes; // what OpenGL read, rows padded as read
        int Level = 0;              // TexImage2D's level (0 for Build2DMipmaps)
        int InternalFormat = 0;     // TexImage2D's internal format

        // Bytes per row as OpenGL steps through the buffer.
        std::size_t RowStride() const { return Stride(Width, Components, Alignment); }
        // Channel c of texel (x, y), row 0 = the buffer's first row.
        uint8_t At(int x, int y, int c) const {
            return Bytes[std::size_t(y) * RowStride() + std::size_t(x) * Components + c];
        }
    };

    static void Reset() {
        S() = State{};
    }
    static const std::vector<std::string>& Calls() { return S().calls; }
    static const std::vector<Upload>& Uploads() { return S().uploads; }
    // Only the calls whose text starts with prefix (e.g. "PixelStorei").
    static std::vector<std::string> CallsStartingWith(const std::string& prefix) {
        std::vector<std::string> out;
        for (const std::string& c : S().calls)
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        return out;
    }
    static int UnpackAlignment() { return S().unpackAlignment; }
    // The TexImage2D calls, in order.
    static const std::vector<Upload>& TexImages() { return S().texImages; }
    // What GetIntegerv reports for GL_MAX_TEXTURE_SIZE (0 after Reset).
    static void SetMaxTextureSize(int size) { S().maxTextureSize = size; }
    // Texts that GetString returns for GL_RENDERER and GL_EXTENSIONS.
    static void SetStrings(const std::string& renderer, const std::string& extensions) {
        S().renderer = renderer;
        S().extensions = extensions;
    }

    static std::size_t Stride(int width, int components, int alignment) {
        std::size_t row = std::size_t(width) * std::size_t(components);
        std::size_t a = alignment > 0 ? std::size_t(alignment) : 1;
        return (row + a - 1) / a * a;
    }

    // A table with every entry filled, the multitexture pair included.
    static GlApi Api() {
        GlApi g;
        g.Enable = [](gl::Enum cap) { Log("Enable(" + E(cap) + ")"); };
        g.Disable = [](gl::Enum cap) { Log("Disable(" + E(cap) + ")"); };
        g.BlendFunc = [](gl::Enum s, gl::Enum d) { Log("BlendFunc(" + E(s) + "," + E(d) + ")"); };
        g.ClearColor = [](float r, float gg, float b, float a) {
            Log("ClearColor(" + F(r) + "," + F(gg) + "," + F(b) + "," + F(a) + ")");
        };
        g.Clear = [](uint32_t mask) { Log("Clear(" + E(mask) + ")"); };
        g.Viewport = [](int x, int y, int w, int h) {
            Log("Viewport(" + I(x) + "," + I(y) + "," + I(w) + "," + I(h) + ")");
        };
        g.MatrixMode = [](gl::Enum m) { Log("MatrixMode(" + E(m) + ")"); };
        g.LoadIdentity = []() { Log("LoadIdentity()"); };
        g.PushMatrix = []() { Log("PushMatrix()"); };
        g.PopMatrix = []() { Log("PopMatrix()"); };
        g.Rotatef = [](float a, float x, float y, float z) {
            Log("Rotatef(" + F(a) + "," + F(x) + "," + F(y) + "," + F(z) + ")");
        };
        g.Translatef = [](float x, float y, float z) {
            Log("Translatef(" + F(x) + "," + F(y) + "," + F(z) + ")");
        };
        g.Ortho = [](double l, double r, double b, double t, double n, double f) {
            Log("Ortho(" + F(l) + "," + F(r) + "," + F(b) + "," + F(t) + "," + F(n) + "," + F(f) + ")");
        };
        g.Perspective = [](double fovy, double aspect, double n, double f) {
            Log("Perspective(" + F(fovy) + "," + F(aspect) + "," + F(n) + "," + F(f) + ")");
        };
        g.Color4f = [](float r, float gg, float b, float a) {
            Log("Color4f(" + F(r) + "," + F(gg) + "," + F(b) + "," + F(a) + ")");
        };
        g.GetString = [](gl::Enum name) -> const char* {
            Log("GetString(" + E(name) + ")");
            if (name == gl::RENDERER) return S().renderer.c_str();
            if (name == gl::EXTENSIONS) return S().extensions.c_str();
            return "";
        };
        g.Finish = []() { Log("Finish()"); };
        g.Begin = [](gl::Enum mode) { Log("Begin(" + E(mode) + ")"); };
        g.End = []() { Log("End()"); };
        g.Vertex3f = [](float x, float y, float z) {
            Log("Vertex3f(" + F(x) + "," + F(y) + "," + F(z) + ")");
        };
        g.Vertex3fv = [](const float* v) {
            Log("Vertex3fv(" + F(v[0]) + "," + F(v[1]) + "," + F(v[2]) + ")");
        };
        g.Normal3fv = [](const float* v) {
            Log("Normal3fv(" + F(v[0]) + "," + F(v[1]) + "," + F(v[2]) + ")");
        };
        g.TexCoord2f = [](float s, float t) { Log("TexCoord2f(" + F(s) + "," + F(t) + ")"); };
        g.GenTextures = [](int n, uint32_t* names) {
            Log("GenTextures(" + I(n) + ")");
            for (int i = 0; i < n; ++i) names[i] = S().nextName++;
        };
        g.BindTexture = [](gl::Enum target, uint32_t name) {
            Log("BindTexture(" + E(target) + "," + I(name) + ")");
            S().bound = name;
        };
        g.DeleteTextures = [](int n, const uint32_t* names) {
            std::string s = "DeleteTextures(" + I(n);
            for (int i = 0; i < n; ++i) s += "," + I(names[i]);
            Log(s + ")");
        };
        g.TexParameteri = [](gl::Enum target, gl::Enum pname, int32_t param) {
            Log("TexParameteri(" + E(target) + "," + E(pname) + "," + E(uint32_t(param)) + ")");
        };
        g.PixelStorei = [](gl::Enum pname, int32_t param) {
            Log("PixelStorei(" + E(pname) + "," + I(param) + ")");
            if (pname == gl::UNPACK_ALIGNMENT) S().unpackAlignment = param;
            if (pname == gl::PACK_ALIGNMENT) S().packAlignment = param;
        };
        g.Build2DMipmaps = [](gl::Enum target, int components, int width, int height,
                              gl::Enum format, gl::Enum type, const void* data) -> int {
            Log("Build2DMipmaps(" + E(target) + "," + I(components) + "," + I(width) + "," +
                I(height) + "," + E(format) + "," + E(type) + ")");
            Upload u;
            u.Target = target;
            u.Components = components;
            u.Width = width;
            u.Height = height;
            u.Format = format;
            u.Type = type;
            u.Alignment = S().unpackAlignment;
            u.BoundTexture = S().bound;
            // OpenGL reads every row but the last padded to the alignment.
            if (width > 0 && height > 0 && components > 0) {
                std::size_t n = Stride(width, components, u.Alignment) * std::size_t(height - 1) +
                                std::size_t(width) * std::size_t(components);
                u.Bytes.resize(n);
                std::memcpy(u.Bytes.data(), data, n);
                u.Bytes.resize(u.RowStride() * std::size_t(height), 0);
            }
            S().uploads.push_back(std::move(u));
            return 0;
        };
        g.ReadBuffer = [](gl::Enum mode) { Log("ReadBuffer(" + E(mode) + ")"); };
        // Fills the image with 0, rows padded to the default pack alignment 4.
        g.ReadPixels = [](int x, int y, int w, int h, gl::Enum format, gl::Enum type, void* data) {
            Log("ReadPixels(" + I(x) + "," + I(y) + "," + I(w) + "," + I(h) + "," + E(format) +
                "," + E(type) + ")");
            if (w > 0 && h > 0)
                std::memset(data, 0, Stride(w, format == gl::RGBA ? 4 : 3, 4) * std::size_t(h));
        };
        g.ActiveTextureARB = [](gl::Enum unit) { Log("ActiveTextureARB(" + E(unit) + ")"); };
        g.MultiTexCoord2fvARB = [](gl::Enum unit, const float* v) {
            Log("MultiTexCoord2fvARB(" + E(unit) + "," + F(v[0]) + "," + F(v[1]) + ")");
        };
        g.TexImage2D = [](gl::Enum target, int level, int internalFormat, int width, int height,
                          int border, gl::Enum format, gl::Enum type, const void* data) {
            Log("TexImage2D(" + E(target) + "," + I(level) + "," + I(internalFormat) + "," +
                I(width) + "," + I(height) + "," + I(border) + "," + E(format) + "," + E(type) +
                ")");
            Upload u;
            u.Target = target;
            u.Components = format == gl::RGBA ? 4 : format == gl::LUMINANCE ? 1 : 3;
            u.Width = width;
            u.Height = height;
            u.Format = format;
            u.Type = type;
            u.Alignment = S().unpackAlignment;
            u.BoundTexture = S().bound;
            u.Level = level;
            u.InternalFormat = internalFormat;
            if (width > 0 && height > 0 && data) {
                std::size_t n = Stride(width, u.Components, u.Alignment) * std::size_t(height - 1) +
                                std::size_t(width) * std::size_t(u.Components);
                u.Bytes.resize(n);
                std::memcpy(u.Bytes.data(), data, n);
                u.Bytes.resize(u.RowStride() * std::size_t(height), 0);
            }
            S().texImages.push_back(std::move(u));
        };
        g.GetIntegerv = [](gl::Enum pname, int32_t* data) {
            *data = pname == gl::MAX_TEXTURE_SIZE  ? S().maxTextureSize
                    : pname == gl::UNPACK_ALIGNMENT ? S().unpackAlignment
                    : pname == gl::PACK_ALIGNMENT   ? S().packAlignment
                                                    : 0;
        };
        g.GetTexImage = [](gl::Enum, int level, gl::Enum format, gl::Enum, void* data) {
            const Upload* u = LastTexImage(level);
            if (!u) return;
            const int comps = format == gl::RGBA ? 4 : 3;
            const std::size_t out = Stride(u->Width, comps, S().packAlignment);
            uint8_t* o = static_cast<uint8_t*>(data);
            std::memset(o, 0, out * std::size_t(u->Height));
            for (int y = 0; y < u->Height; ++y)
                for (int x = 0; x < u->Width; ++x)
                    for (int c = 0; c < comps && (u->Components == 1 ? c < 3 : c < u->Components); ++c)
                        o[std::size_t(y) * out + std::size_t(x) * comps + c] =
                            u->At(x, y, u->Components == 1 ? 0 : c);  // luminance reads as L, L, L
        };
        g.GetTexLevelParameteriv = [](gl::Enum, int level, gl::Enum pname, int32_t* data) {
            const Upload* u = LastTexImage(level);
            *data = !u                                    ? 0
                    : pname == gl::TEXTURE_WIDTH           ? u->Width
                    : pname == gl::TEXTURE_HEIGHT          ? u->Height
                    : pname == gl::TEXTURE_INTERNAL_FORMAT ? u->InternalFormat
                                                           : 0;
        };
        g.GetTexParameteriv = [](gl::Enum, gl::Enum, int32_t* data) { *data = 0; };
        return g;
    }

private:
    struct State {
        std::vector<std::string> calls;
        std::vector<Upload> uploads;
        uint32_t nextName = 1;
        uint32_t bound = 0;
        int unpackAlignment = 4;
        int packAlignment = 4;
        int maxTextureSize = 0;
        std::vector<Upload> texImages;
        std::string renderer = "Recorder";
        std::string extensions = "GL_ARB_multitexture";
    };
    static State& S() {
        static State state;
        return state;
    }
    static void Log(std::string s) { S().calls.push_back(std::move(s)); }
    // The last TexImage2D of the bound texture at this level, or null.
    static const Upload* LastTexImage(int level) {
        const std::vector<Upload>& all = S().texImages;
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->BoundTexture == S().bound && it->Level == level) return &*it;
        return nullptr;
    }
    static std::string E(uint32_t v) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%04X", unsigned(v));
        return buf;
    }
    static std::string I(long long v) { return std::to_string(v); }
    static std::string F(double v) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", v);
        return buf;
    }
};

}  // namespace vx
