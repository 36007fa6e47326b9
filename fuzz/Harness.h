#pragma once
// Fuzz harnesses: one per file reader, each driving the program's own reading
// code with arbitrary bytes, the way startup reads a level. Shared by the
// libFuzzer programs in fuzz/ and by the regression test that replays the
// inputs in tests/fixtures/fuzz-regressions/ (tests/unit/fuzzregress/).
//
// Contract of every harness: it returns normally when the reader accepts the
// input or refuses it with vx::VxError (the clear message the user would see).
// Anything else is a fault: another exception escapes, a check below calls
// Fault (which aborts with its reason on stderr), or a sanitizer reports.
//
// The readers open files by name, so each input is written to a file in a
// scratch folder made once per process (removed at exit). The scene harness
// finds a fixed set of small texture files there, good and bad.
//
// Sizes: a harness hands the readers the memory limits the program uses,
// except the level's mesh total, which is set far lower (kFuzzMeshBytes) so
// that an input claiming huge counts is refused as cheaply as the program
// would refuse a larger one. The lightmap harness bakes only triangles whose
// lightmaps are small (kFuzzMaxLightmapEdge), a few of them.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "config/PlayerSettings.h"
#include "config/TextReader.h"
#include "config/KeyBindings.h"
#include "config/ScreenSettings.h"
#include "config/VideoSettings.h"
#include "platform/Bitmap.h"
#include "platform/base/error.h"
#include "player/PlayerBody.h"
#include "render/GlApi.h"
#include "lighting/Lightmap.h"
#include "render/GlTexture.h"
#include "lighting/Lights.h"
#include "lighting/MeshLightmaps.h"
#include "render/LevelRenderer.h"
#include "image/Bmp24.h"
#include "scene/Mesh.h"
#include "scene/Level.h"

namespace vx {

namespace fuzz {

// The level's mesh total under fuzzing (the program allows far more).
constexpr std::size_t kFuzzMeshBytes = std::size_t(64) << 20;
// Longest triangle edge, in texels, that the lightmap harness bakes: sides of
// at most 64 texels.
constexpr double kFuzzMaxLightmapEdge = 57;
constexpr int32_t kFuzzMaxLightmapTriangles = 48;

[[noreturn]] inline void Fault(const std::string& what) {
    std::fprintf(stderr, "vxfuzz: fault: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

#define VXFUZZ_CHECK(cond, what) \
    do {                         \
        if (!(cond)) ::vx::fuzz::Fault(what); \
    } while (0)

// ---------------------------------------------------------------------------
// Scratch folder

inline std::string BmpBytes(int32_t width, int32_t height, uint16_t bits, uint32_t dataBytes,
                            uint8_t fill) {
    std::string b(54, '\0');
    auto put16 = [&b](std::size_t at, uint32_t v) {
        b[at] = char(v & 0xFF);
        b[at + 1] = char((v >> 8) & 0xFF);
    };
    auto put32 = [&](std::size_t at, uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, 54 + dataBytes);
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    put32(22, uint32_t(height));
    put16(26, 1);
    put16(28, bits);
    put32(34, dataBytes);
    for (uint32_t i = 0; i < dataBytes; ++i) b += char(uint8_t(fill + i * 7));
    return b;
}

inline void WriteFile(const std::string& path, const uint8_t* data, std::size_t size) {
    // A new file each time, not the old one cut to nothing: ext4 writes a
    // file that was truncated and written again to the disk when it is
    // closed (its auto_da_alloc), which held the fuzzers to a few dozen
    // inputs a second.
    std::remove(path.c_str());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) Fault("cannot write " + path);
    if (size && std::fwrite(data, 1, size, f) != size) Fault("cannot write " + path);
    std::fclose(f);
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    WriteFile(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

class Scratch {
public:
    static Scratch& Get() {
        static Scratch s;
        return s;
    }
    const std::string& Dir() const { return dir_; }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

private:
    Scratch() {
        // In memory where the system has a tmpfs at /dev/shm (and TMPDIR
        // names no other place): every input is written here.
        const char* tmp = std::getenv("TMPDIR");
        struct stat shm {};
        const bool useShm = !(tmp && *tmp) && ::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) &&
                            ::access("/dev/shm", W_OK) == 0;
        std::string pattern = std::string(tmp && *tmp ? tmp : useShm ? "/dev/shm" : "/tmp") + "/vxfuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) Fault("cannot make a scratch folder");
        dir_ = pattern;
        // Textures a fuzzed scene may name (see the dictionary): a good one,
        // one stored top-down, one 3 pixels wide (row padding), an 8-bit one,
        // one cut short, one that is no BMP at all, and a folder.
        WriteFile(Path("ok.bmp"), BmpBytes(4, 2, 24, 24, 10));
        WriteFile(Path("top.bmp"), BmpBytes(4, -2, 24, 24, 20));
        WriteFile(Path("odd.bmp"), BmpBytes(3, 3, 24, 36, 30));
        WriteFile(Path("pal.bmp"), BmpBytes(4, 4, 8, 16 + 1024, 40));
        WriteFile(Path("short.bmp"), BmpBytes(16, 16, 24, 100, 50));
        WriteFile(Path("text.bmp"), std::string("not a picture\n"));
        WriteFile(Path("tiny.bmp"), std::string("BM\x10\0\0\0", 6));
        mkdir(Path("dir.bmp").c_str(), 0700);
    }
    ~Scratch() {
        // Only what this process made: fixed names in its own folder.
        for (const char* n : {"ok.bmp", "top.bmp", "odd.bmp", "pal.bmp", "short.bmp", "text.bmp",
                              "tiny.bmp", "input.txt", "VXcfg.txt", "mesh.gms", "scene.gms",
                              "ligths.txt", "texture.bmp", "font.bmp"})
            std::remove(Path(n).c_str());
        rmdir(Path("dir.bmp").c_str());
        rmdir(dir_.c_str());
    }
    std::string dir_;
};

inline std::string WriteInput(const std::string& name, const uint8_t* data, std::size_t size) {
    const std::string path = Scratch::Get().Path(name);
    WriteFile(path, data, size);
    return path;
}

// ---------------------------------------------------------------------------
// An OpenGL stand-in: every entry does nothing, except that an upload reads
// every byte OpenGL would read from the caller's buffer (honouring the unpack
// alignment), so AddressSanitizer sees any buffer that is too short.

struct StubGlState {
    int Alignment = 4;
    unsigned long long Sum = 0;
    uint32_t NextName = 1;
};

inline StubGlState& StubState() {
    static StubGlState s;
    return s;
}

inline GlApi StubGl() {
    GlApi g;
    g.Enable = [](gl::Enum) {};
    g.Disable = [](gl::Enum) {};
    g.BlendFunc = [](gl::Enum, gl::Enum) {};
    g.ClearColor = [](float, float, float, float) {};
    g.Clear = [](uint32_t) {};
    g.Viewport = [](int, int, int, int) {};
    g.MatrixMode = [](gl::Enum) {};
    g.LoadIdentity = [] {};
    g.PushMatrix = [] {};
    g.PopMatrix = [] {};
    g.Rotatef = [](float, float, float, float) {};
    g.Translatef = [](float, float, float) {};
    g.Ortho = [](double, double, double, double, double, double) {};
    g.Perspective = [](double, double, double, double) {};
    g.Color4f = [](float, float, float, float) {};
    g.GetString = [](gl::Enum) { return ""; };
    g.Finish = [] {};
    g.Begin = [](gl::Enum) {};
    g.End = [] {};
    g.Vertex3f = [](float, float, float) {};
    g.Vertex3fv = [](const float*) {};
    g.Normal3fv = [](const float*) {};
    g.TexCoord2f = [](float, float) {};
    g.GenTextures = [](int n, uint32_t* names) {
        for (int i = 0; i < n; ++i) names[i] = StubState().NextName++;
    };
    g.BindTexture = [](gl::Enum, uint32_t) {};
    g.DeleteTextures = [](int, const uint32_t*) {};
    g.TexParameteri = [](gl::Enum, gl::Enum, int32_t) {};
    g.PixelStorei = [](gl::Enum pname, int32_t param) {
        if (pname == gl::UNPACK_ALIGNMENT) StubState().Alignment = param;
    };
    g.Build2DMipmaps = [](gl::Enum, int components, int width, int height, gl::Enum format,
                          gl::Enum type, const void* data) -> int {
        VXFUZZ_CHECK(type == gl::UNSIGNED_BYTE, "upload of a type other than unsigned bytes");
        VXFUZZ_CHECK((components == 3 && format == gl::RGB) || (components == 4 && format == gl::RGBA),
                     "upload with mismatched components and format");
        // gluBuild2DMipmaps scales an image beyond OpenGL's largest texture
        // down to one it takes: a large side is no fault here.
        if (width <= 0 || height <= 0) return 0;  // OpenGL refuses it and reads nothing
        const std::size_t a = std::size_t(StubState().Alignment);
        const std::size_t row = std::size_t(width) * std::size_t(components);
        const std::size_t stride = (row + a - 1) / a * a;
        const std::size_t n = stride * std::size_t(height - 1) + row;
        const uint8_t* p = static_cast<const uint8_t*>(data);
        VXFUZZ_CHECK(p != nullptr, "upload from no buffer");
        unsigned long long s = 0;
        for (std::size_t i = 0; i < n; ++i) s += p[i];
        StubState().Sum += s;
        return 0;
    };
    g.ReadBuffer = [](gl::Enum) {};
    g.ReadPixels = [](int, int, int, int, gl::Enum, gl::Enum, void*) {};
    g.ActiveTextureARB = [](gl::Enum) {};
    g.MultiTexCoord2fvARB = [](gl::Enum, const float*) {};
    return g;
}

// ---------------------------------------------------------------------------
// Invariants of a mesh once a block has been read.

inline void CheckMesh(const Mesh& m, const std::string& where) {
    VXFUZZ_CHECK(m.VertexCount >= 0 && m.TriangleCount >= 0 && m.TexCoordCount >= 0 &&
                     m.ColorCount >= 0,
                 where + ": negative count kept");
    const std::size_t nv = std::size_t(m.VertexCount), nt = std::size_t(m.TriangleCount);
    VXFUZZ_CHECK(m.Vertices.size() == nv && m.VertexNormals.size() == nv && m.VertexMarks.size() == nv,
                 where + ": vertex arrays out of step with VertexCount");
    VXFUZZ_CHECK(m.TexCoords.size() == std::size_t(m.TexCoordCount),
                 where + ": TexCoords out of step");
    VXFUZZ_CHECK(m.Colors.size() == std::size_t(m.ColorCount), where + ": Colors out of step");
    VXFUZZ_CHECK(m.Faces.size() == nt && m.FaceTexCoords.size() == nt && m.FaceColors.size() == nt &&
                     m.FaceNormals.size() == nt && m.KeepFlags.size() == nt,
                 where + ": triangle arrays out of step with TriangleCount");
    for (std::size_t i = 0; i < nt; ++i) {
        for (int k = 0; k < 3; ++k) {
            VXFUZZ_CHECK(m.Faces[i][k] >= 0 && m.Faces[i][k] < m.VertexCount,
                         where + ": vertex index out of range kept");
            if (m.Textured)
                VXFUZZ_CHECK(m.FaceTexCoords[i][k] >= 0 && m.FaceTexCoords[i][k] < m.TexCoordCount,
                             where + ": texture-coordinate index out of range kept");
        }
    }
    if (nv > 0) {
        const int32_t idx[6] = {m.MaxXIndex, m.MaxYIndex, m.MaxZIndex,
                                m.MinXIndex, m.MinYIndex, m.MinZIndex};
        for (int32_t i : idx) VXFUZZ_CHECK(i >= 0 && i < m.VertexCount, where + ": bound index out of range");
    }
}

// ---------------------------------------------------------------------------
// The harnesses.

// The configuration file through the three readers startup runs, then the
// same bytes through every text-reader operation in turn.
inline void RunConfig(const uint8_t* data, std::size_t size) {
    const std::string path = WriteInput("VXcfg.txt", data, size);
    try {
        KeyBindings keys{};
        LoadKeyBindings(path, keys);
    } catch (const vx::VxError&) {
    }
    try {
        MoreKeyBindings keys{};
        LoadMoreKeyBindings(path, keys);
    } catch (const vx::VxError&) {
    }
    try {
        VideoSettings video;
        LoadVideoSettings(path, video);
        VXFUZZ_CHECK(video.LightmapTexelSize != 0 && !std::isnan(video.LightmapTexelSize),
                     "texel size 0 or NaN after the video reader");
    } catch (const vx::VxError&) {
    }
    try {
        ScreenSettings screen;
        LoadScreenSettings(path, screen);
    } catch (const vx::VxError&) {
    }
    try {
        PlayerSettings player;
        ReadPlayerSettings(path, player);
    } catch (const vx::VxError&) {
    }

    vx::TextReader r = vx::TextReader::FromString(
        std::string(reinterpret_cast<const char*>(data), size), "input");
    // Every operation moves forward or stands at the end; ReadString and
    // ReadLineString may stand still at a line end, ReadLn then moves on.
    const std::size_t steps = 4 * size + 16;
    for (std::size_t i = 0; i < steps && !r.Eof(); ++i) {
        try {
            switch (i % 9) {
                case 0: (void)r.ReadInteger(); break;
                case 1: (void)r.ReadReal(); break;
                case 2: (void)r.ReadChar(); break;
                case 3: VXFUZZ_CHECK(r.ReadString(8).size() <= 8, "ReadString(8) too long"); break;
                case 4: (void)r.ReadInteger64(); break;
                case 5: r.ReadLn(); break;
                case 6: (void)r.ReadLineString(); break;
                case 7: VXFUZZ_CHECK(r.ReadString(100).size() <= 100, "ReadString(100) too long"); break;
                case 8: r.ReadLn(); break;
            }
        } catch (const vx::VxError& e) {
            VXFUZZ_CHECK(e.code() == 106, std::string("unexpected reader error: ") + e.what());
        }
    }
}

// One mesh block as a mesh file (normals and bounds computed by the reader),
// then the same file as the player body (centred).
inline void RunMesh(const uint8_t* data, std::size_t size) {
    const std::string path = WriteInput("mesh.gms", data, size);
    try {
        Mesh m;
        vx::TextReader reader(path);
        vx::MeshMemoryBudget budget{kFuzzMeshBytes};
        m.ReadFromText(reader, budget);
        CheckMesh(m, "mesh");
        m.ScaleTexCoords(0.015625f, 0.015625f);
        for (const Vec3f& v : m.Vertices) (void)m.ContainsPoint(v);
        while (m.TriangleCount > 0) m.DeleteTriangle(uint32_t(m.TriangleCount - 1) / 2);
        CheckMesh(m, "mesh after deleting every triangle");
    } catch (const vx::VxError&) {
    }
    // The body is loaded whole, as startup does (its own, full-size limits);
    // a count that the fuzzing limit refused above is not tried again here.
    try {
        vx::TextReader reader(path);
        Mesh probe;
        vx::MeshMemoryBudget budget{kFuzzMeshBytes};
        probe.ReadFromText(reader, budget);
    } catch (const vx::VxError&) {
        return;
    }
    try {
        PlayerBody body;
        body.LoadBody(path);
        CheckMesh(body, "body");
        VXFUZZ_CHECK(body.VertexCount >= 1, "body without vertices accepted");
    } catch (const vx::VxError&) {
    }
}

// The scene file with its textures (the fixed files of the scratch folder,
// uploaded to the stand-in), then hidden-triangle removal and the texture
// coordinate scaling of startup.
inline void RunScene(const uint8_t* data, std::size_t size) {
    const std::string path = WriteInput("scene.gms", data, size);
    const GlApi gl = StubGl();
    Level scene;
    scene.MeshMemoryLimit = kFuzzMeshBytes;
    LevelRenderer renderer;
    try {
        scene.LoadFromFile(path, {});
        renderer.UploadSurfaceTextures(gl, scene, 9729, 9987);
    } catch (const vx::VxError&) {
        return;  // startup stops here
    }
    VXFUZZ_CHECK(scene.Meshes.size() == scene.MeshCount, "Meshes out of step with MeshCount");
    VXFUZZ_CHECK(scene.TextureImages.size() == scene.TextureCount &&
                     renderer.SurfaceTextures().size() == scene.TextureCount,
                 "Textures out of step");
    long long loaded = 0;
    for (const Mesh& m : scene.Meshes) {
        CheckMesh(m, "scene mesh");
        loaded += m.TriangleCount;
    }
    scene.RemoveHiddenTriangles();
    long long kept = 0;
    for (Mesh& m : scene.Meshes) {
        CheckMesh(m, "scene mesh after hidden-triangle removal");
        for (uint8_t f : m.KeepFlags) VXFUZZ_CHECK(f == 1, "dropped triangle left in a mesh");
        m.ScaleTexCoords(0.015625f, 0.015625f);
        kept += m.TriangleCount;
    }
    VXFUZZ_CHECK(kept <= loaded, "more triangles kept than loaded");
    scene.FreeMeshes();
}

inline void RunLights(const uint8_t* data, std::size_t size) {
    const std::string path = WriteInput("ligths.txt", data, size);
    try {
        LightList lights;
        lights.LoadFromFile(path);
        VXFUZZ_CHECK(lights.Positions.size() == lights.Count && lights.Params.size() == lights.Count,
                     "light arrays out of step with Count");
    } catch (const vx::VxError&) {
    }
}

// A surface texture through the raw reader and its upload.
inline void RunBmp24(const uint8_t* data, std::size_t size) {
    const std::string path = WriteInput("texture.bmp", data, size);
    try {
        const vx::Bmp24 bmp = vx::LoadBMP24(path);
        if (bmp.Valid) {
            VXFUZZ_CHECK(bmp.Width > 0 && bmp.Height > 0, "valid picture without pixels");
            const std::size_t stride = (std::size_t(bmp.Width) * 3 + 3) / 4 * 4;
            VXFUZZ_CHECK(bmp.Data.size() == stride * std::size_t(bmp.Height),
                         "picture buffer of the wrong size");
        }
    } catch (const vx::VxError&) {
    }
    try {
        const GlApi gl = StubGl();
        GlTexture t;
        t.UploadBmp24(gl, LoadBMP24(path), 9729, 9987);
    } catch (const vx::VxError&) {
    }
}

// The font through the platform bitmap, its colour keying and upload.
inline void RunFont(const uint8_t* data, std::size_t size) {
    const std::string path = WriteInput("font.bmp", data, size);
    try {
        const GlApi gl = StubGl();
        GlTexture t;
        t.LoadFromBitmapFile(gl, path, 9728, 9728);
    } catch (const vx::VxError&) {
    }
}

// Longest edge of a triangle in texels, as the baker measures it (NaN stays NaN).
inline double LongestEdgeTexels(const Vec3f& a, const Vec3f& b, const Vec3f& c,
                                float texelSize) {
    auto d = [](const Vec3f& p, const Vec3f& q) {
        const double x = double(p.X) - q.X, y = double(p.Y) - q.Y, z = double(p.Z) - q.Z;
        return std::sqrt(x * x + y * y + z * z);
    };
    const double e[3] = {d(a, b) / texelSize, d(b, c) / texelSize, d(c, a) / texelSize};
    double m = e[0];
    for (double x : e) {
        if (std::isnan(x)) return x;
        if (std::fabs(x) > m) m = std::fabs(x);
    }
    return m;
}

// A texel size (one real on the first line), then a mesh block; the mesh's
// small triangles are baked against a fixed light list as startup bakes them
// and each image goes through the lightmap upload.
inline void RunLightmap(const uint8_t* data, std::size_t size) {
    vx::TextReader reader = vx::TextReader::FromString(
        std::string(reinterpret_cast<const char*>(data), size), "lightmap input");
    Mesh m;
    float texelSize = 8;
    try {
        texelSize = static_cast<float>(reader.ReadReal());
        reader.ReadLn();
        if (texelSize == 0 || std::isnan(texelSize)) texelSize = 8;  // as the video reader does
        vx::MeshMemoryBudget budget{kFuzzMeshBytes};
        m.ReadFromText(reader, budget);
    } catch (const vx::VxError&) {
        return;
    }
    // Keep only triangles with small lightmaps (a NaN edge gives the smallest).
    for (int32_t t = 0; t < m.TriangleCount;) {
        const TriangleIndices& f = m.Faces[t];
        const double e = LongestEdgeTexels(m.Vertices[f[0]], m.Vertices[f[1]], m.Vertices[f[2]],
                                           texelSize);
        if (t >= kFuzzMaxLightmapTriangles || e > kFuzzMaxLightmapEdge)
            m.DeleteTriangle(uint32_t(t));
        else
            ++t;
    }
    LightList lights;
    const float L[][5] = {{0, 0, 50, 200, 1},     {30, -20, -40, 400, 0.5f}, {5, 5, 0, 255, 0},
                          {-100, 60, 10, 90, -2}, {1e30f, 0, 0, 1e30f, 1e-30f}};
    lights.Count = uint16_t(sizeof L / sizeof L[0]);
    for (const auto& l : L) {
        lights.Positions.push_back(Vec3f{l[0], l[1], l[2]});
        lights.Params.push_back(LightParams{l[3], l[4]});
    }
    const GlApi gl = StubGl();
    std::size_t handed = 0;
    try {
        BakeMeshLightmaps(m, lights, texelSize,
                         [&gl, &handed](int32_t, const vx::LightmapImage& image) {
                             ++handed;
                             GlTexture t;
                             const std::size_t w = image.Width, h = image.Height;
                             VXFUZZ_CHECK(w >= 2 && h >= 2 && (w & (w - 1)) == 0 && (h & (h - 1)) == 0,
                                          "lightmap side not a power of two from 2");
                             VXFUZZ_CHECK(image.Texels.size() == w * h * 3,
                                          "lightmap image of the wrong size");
                             for (uint8_t b : image.Texels)
                                 VXFUZZ_CHECK(b >= 60, "lightmap texel below the ambient level");
                             t.UploadRGB(gl, image.Texels.data(), image.Width, image.Height, 9729,
                                         9987);
                         });
    } catch (const vx::VxError&) {
        return;
    }
    VXFUZZ_CHECK(handed == std::size_t(m.TriangleCount),
                 "lightmaps handed over out of step with TriangleCount");
}

// ---------------------------------------------------------------------------

struct Target {
    const char* Name;
    void (*Run)(const uint8_t* data, std::size_t size);
};

inline const std::vector<Target>& Targets() {
    static const std::vector<Target> targets = {
        {"config", RunConfig}, {"mesh", RunMesh},   {"scene", RunScene}, {"lights", RunLights},
        {"bmp24", RunBmp24},   {"font", RunFont},   {"lightmap", RunLightmap},
    };
    return targets;
}

}  // namespace fuzz

}  // namespace vx
