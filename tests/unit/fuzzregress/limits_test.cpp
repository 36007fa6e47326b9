// Size and kind limits of the readers: what a level's files may ask for
// before a reader refuses them with a clear message, instead of the process
// being killed for memory or blocking on a file that never ends.
#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "config/TextReader.h"
#include "platform/Bitmap.h"
#include "platform/base/error.h"
#include "image/Bmp24.h"
#include "lighting/Lights.h"
#include "lighting/LightmapLimits.h"
#include "scene/Level.h"
#include "tests/support/BmpFiles.h"
#include "tests/support/TempDir.h"

namespace vx {

namespace {

namespace fs = std::filesystem;

class Limits : public test::TempDirTest {
protected:
    // The message of the VxError that f throws ("" when it throws none).
    template <class F>
    static std::string ErrorOf(F f) {
        try {
            f();
        } catch (const vx::VxError& e) {
            return e.what();
        }
        return "";
    }
};

// 54-byte BMP header claiming a size, with no pixels behind it and no sizes
// filled in.
std::string HeaderOnlyBmp(int32_t w, int32_t h, uint16_t bits) {
    test::BmpHeader header;
    header.Width = w;
    header.Height = h;
    header.BitCount = bits;
    header.FileSize = 0;
    header.ImageSize = 0;
    return test::AsString(test::MakeBmpFile(header, {}));
}

// A FIFO (or any file that is not a regular one) among the level's files:
// every reader refuses it at once instead of waiting for a writer.
TEST_F(Limits, NonRegularFilesAreRefusedByEveryReader) {
    const std::string fifo = Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ErrorOf([&] { vx::TextReader r(fifo); }), "File access denied");
    EXPECT_EQ(ErrorOf([&] { (void)vx::LoadBMP24(fifo); }), "File access denied");
    EXPECT_EQ(ErrorOf([&] { (void)vx::LoadBitmapFile(fifo); }), "Cannot open file " + fifo);
}

// A text file is held whole while it is read: beyond 1 GiB it is refused
// before a byte is read (the file here is sparse: it takes no disk space).
TEST_F(Limits, TextFileBeyondOneGibIsOutOfMemory) {
    const std::string path = Write("huge.txt", "1\n");
    fs::resize_file(path, (std::uintmax_t(1) << 30) + 1);
    EXPECT_EQ(ErrorOf([&] { vx::TextReader r(path); }),
              "Out of memory: " + path + " is 1073741825 bytes long, more than the 1024 MiB a text "
              "file may have");
}

// The font goes through SDL, which would allocate and clear the whole claimed
// picture before reading a pixel.
TEST_F(Limits, FontHeaderClaimingAHugePictureIsRefusedBeforeLoading) {
    struct Case {
        int32_t w, h;
        const char* size;
    } cases[] = {{30000, 30000, "30000 x 30000"}, {40000, 1, "40000 x 1"}, {8, -40000, "8 x 40000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string path = Write("font.bmp", HeaderOnlyBmp(c.w, c.h, 32));
        EXPECT_EQ(ErrorOf([&] { (void)vx::LoadBitmapFile(path); }),
                  "Cannot open file " + path + ": the picture is " + c.size +
                      " pixels, more than the 67108864 pixels a bitmap may have");
    }
    // The 12-byte core header holds unsigned 16-bit sizes, and SDL reads a
    // header cut short on with zeros: 25 bytes claiming 37218 x 28781.
    std::string core = HeaderOnlyBmp(0, 0, 24).substr(0, 25);
    const uint8_t coreFields[] = {12, 0, 0, 0, 0x62, 0x91, 0x6d, 0x70, 1, 0, 24};
    for (std::size_t i = 0; i < sizeof coreFields && 14 + i < core.size(); ++i)
        core[14 + i] = char(coreFields[i]);
    const std::string corePath = Write("font.bmp", core);
    EXPECT_EQ(ErrorOf([&] { (void)vx::LoadBitmapFile(corePath); }),
              "Cannot open file " + corePath +
                  ": the picture is 37218 x 28781 pixels, more than the 67108864 pixels a bitmap "
                  "may have");
    // Small but cut short: SDL refuses it itself.
    const std::string path = Write("font.bmp", HeaderOnlyBmp(16, 16, 24));
    EXPECT_EQ(ErrorOf([&] { (void)vx::LoadBitmapFile(path); }), "Cannot open file " + path);
}

// Every block of a scene may ask for up to 1 GiB an array; together they are
// held to the level's limit, charged before anything is sized.
TEST_F(Limits, MeshCountsOfALevelAreBoundedTogether) {
    // Two blocks of 20000 vertices each: 580000 bytes a block against 1 MiB.
    std::string block = "{\n0 0 4\n20000\n";
    for (int i = 0; i < 20000; ++i) block += "0 0 0\n";
    block += "0\n0\n0\n}\n";
    const std::string scene = "0\n0\n" + block + "0\n" + block;
    const std::string path = Write("scene.gms", scene);
    Level s;
    s.MeshMemoryLimit = std::size_t(1) << 20;
    const std::string error = ErrorOf([&] { s.LoadFromFile(path, nullptr); });
    EXPECT_EQ(error, "Out of memory: " + path +
                         " asks for 20000 more vertices, beyond the 1 MiB that the meshes of one "
                         "level may take together");

    // The program's own limit: one block within its arrays' 1 GiB, many together beyond.
    Level big;
    EXPECT_EQ(big.MeshMemoryLimit, std::size_t(4) << 30);
}

// One count alone beyond 1 GiB of arrays, or negative, as before.
TEST_F(Limits, SingleCountsKeepTheirOwnMessages) {
    struct Case {
        const char* count;
        const char* error;
    } cases[] = {{"-1", "Range check error"}, {"40000000000", "Invalid numeric input"},
                 {"50000000", "Out of memory"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const std::string path = Write("m.gms", std::string("{\n0 0 4\n") + c.count + "\n");
        Mesh m;
        EXPECT_EQ(ErrorOf([&] { m.LoadFromFile(path); }), c.error);
        EXPECT_EQ(m.VertexCount, 0);
        EXPECT_TRUE(m.Vertices.empty());
    }
}

// The texture files a scene names are decoded whole, each listing anew:
// their sizes together are bounded before the one that passes is read.
TEST_F(Limits, TextureFilesOfALevelAreBoundedTogether) {
    // "BM" and zeros: no 24-bit BMP, so every one read is reported.
    const std::string big = Write("big.bmp", "BM");
    fs::resize_file(big, std::uintmax_t(400) << 20);  // sparse
    const std::string path = Write("scene.gms", "3\nbig.bmp\nbig.bmp\nbig.bmp\n");
    int loaded = 0;
    Level s;
    EXPECT_EQ(ErrorOf([&] { s.LoadFromFile(path, [&](const std::string&) { ++loaded; }); }),
              "Out of memory: the textures of " + path +
                  " take more than the 1024 MiB they may take together (at big.bmp)");
    EXPECT_EQ(loaded, 2);
}

// One triangle with a base of 100000 world units: 12500 texels at 8 units a
// texel, a lightmap 16384 texels wide and 8 high.
Level SceneOfTriangles(int count, float size) {
    Level s;
    s.MeshCount = 1;
    s.Meshes.resize(1);
    Mesh& m = s.Meshes[0];
    m.Vertices = {Vec3f{0, 0, 0}, Vec3f{size, 0, 0}, Vec3f{0, 1, 0}};
    m.VertexCount = 3;
    for (int i = 0; i < count; ++i) {
        TriangleIndices f;
        f[0] = 0;
        f[1] = 1;
        f[2] = 2;
        m.Faces.push_back(f);
    }
    m.TriangleCount = count;
    return s;
}

TEST_F(Limits, LightmapsBeyondOpenGLOrMemoryOrTimeAreRefusedBeforeBaking) {
    const Level wide = SceneOfTriangles(2, 100000);
    const LightList none;
    EXPECT_EQ(ErrorOf([&] { vx::CheckLightmapLimits(wide, none, 8, 16384); }), "");
    EXPECT_EQ(ErrorOf([&] { vx::CheckLightmapLimits(wide, none, 8, 8192); }),
              "Lightmap too large for OpenGL: triangle 1 of mesh 1 needs 16384 x 8 texels, and "
              "OpenGL takes at most 8192 a side (SET_KSJL 8 world units a texel)");
    // Two such lightmaps take 786432 bytes: beyond a limit of 512 KiB.
    EXPECT_EQ(ErrorOf([&] { vx::CheckLightmapLimits(wide, none, 8, 0, 512 << 10); }),
              "Out of memory: the level's lightmaps need more than the 0 MiB they may take "
              "together (SET_KSJL 8 world units a texel)");
    // Beyond the 16-bit sides the planner refuses it itself.
    EXPECT_NE(ErrorOf([&] { vx::CheckLightmapLimits(wide, none, 0.5f, 0); }).find("Lightmap too large: "),
              std::string::npos);

    const Level lit = SceneOfTriangles(1000, 64);  // 16 x 8 texels each
    LightList three;
    three.Count = 3;
    three.Positions.resize(3);
    three.Params.resize(3);
    EXPECT_EQ(ErrorOf([&] { vx::CheckLightmapLimits(lit, three, 8, 16384, vx::kMaxLevelLightmapBytes, 384000); }), "");
    EXPECT_EQ(ErrorOf([&] { vx::CheckLightmapLimits(lit, three, 8, 16384, vx::kMaxLevelLightmapBytes, 383999); }),
              "Lightmaps too slow to bake: 128000 texels times 3 lights is more than 383999 "
              "(SET_KSJL 8 world units a texel)");
    // Beyond texels times every light, the work counted is what the bake does:
    // per triangle, the lights that can reach it. Here one of the three does.
    LightList apart = three;
    apart.Positions = {Vec3f{1e4f, 0, 10}, Vec3f{30, 0, 10}, Vec3f{0, -1e4f, 10}};
    apart.Params.assign(3, LightParams{100, 1});
    EXPECT_EQ(ErrorOf([&] { vx::CheckLightmapLimits(lit, apart, 8, 16384, vx::kMaxLevelLightmapBytes, 128000); }), "");
    EXPECT_EQ(ErrorOf([&] { vx::CheckLightmapLimits(lit, apart, 8, 16384, vx::kMaxLevelLightmapBytes, 127999); }),
              "Lightmaps too slow to bake: 128000 texels times 3 lights is more than 127999 "
              "(SET_KSJL 8 world units a texel)");
}

}  // namespace

}  // namespace vx
