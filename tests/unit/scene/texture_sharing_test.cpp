// Level textures: a file listed more than once is decoded once, and the
// decoded and uploaded size of the different textures is limited before
// their pixels are read.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image/Bmp24.h"
#include "platform/base/error.h"
#include "scene/Level.h"
#include "tests/support/BmpFiles.h"
#include "tests/support/MeshBuilder.h"
#include "tests/support/TempDir.h"

namespace vx {

namespace {

using test::TempDir;

std::string Block() { return test::BlockText({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}); }

std::string Scene(const std::vector<std::string>& names) {
    std::string text = std::to_string(names.size()) + "\n";
    for (const std::string& n : names) text += n + "\n";
    return text + "0\n" + Block();
}

// The headers of a 24-bit BMP of w x h whose pixels are a hole in the file:
// as large as the picture needs, no disk taken.
void WriteSparseBmp(const std::string& path, int32_t w, int32_t h) {
    test::BmpHeader header;
    header.Width = w;
    header.Height = h;
    std::vector<uint8_t> bytes = test::MakeBmpFile(header, {});
    bytes.resize(54);
    test::PutLE(bytes, 2, uint32_t(54 + (std::size_t(w) * 3 + 3) / 4 * 4 * std::size_t(h)), 4);
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::filesystem::resize_file(path, 54 + (std::size_t(w) * 3 + 3) / 4 * 4 * std::size_t(h));
}

TEST(SceneTextures, AFileListedAgainIsDecodedOnceAndShared) {
    TempDir dir;
    dir.Write("s/a.bmp", test::Bmp24Row(4, 7));
    dir.Write("s/b.bmp", test::Bmp24Row(2, 9));
    dir.Write("s/bad.bmp", test::NotABitmap());
    // "a.bmp" three times (once by another spelling of its path), "bad.bmp" twice.
    const std::string file =
        dir.Write("s/scene.gms", Scene({"a.bmp", "b.bmp", "./a.bmp", "bad.bmp", "a.bmp", "bad.bmp"}));
    Level scene;
    std::vector<std::string> invalid;
    scene.LoadFromFile(file, [&](const std::string& path) { invalid.push_back(path); });

    EXPECT_EQ(scene.TextureSources, (std::vector<int32_t>{0, 1, 0, 3, 0, 3}));
    // Every listing of the bad file is reported, as each was before.
    EXPECT_EQ(invalid, (std::vector<std::string>{dir.Path("s/bad.bmp"), dir.Path("s/bad.bmp")}));
    for (std::size_t i = 0; i < scene.TextureImages.size(); ++i) {
        SCOPED_TRACE(i);
        const Bmp24& own = scene.TextureImages[i];
        const Bmp24& source = scene.TextureImages[scene.TextureSource(i)];
        EXPECT_EQ(own.Valid, source.Valid);
        EXPECT_EQ(own.Width, source.Width);
        EXPECT_EQ(own.Height, source.Height);
        EXPECT_EQ(own.Problem, source.Problem);
        // Pixels only where the file was decoded.
        EXPECT_EQ(own.Data.empty(), scene.TextureSource(i) != i || !own.Valid);
    }
    EXPECT_EQ(scene.TextureImages[0].Width, 4);
    EXPECT_EQ(scene.TextureImages[1].Width, 2);
}

TEST(SceneTextures, EntriesOfALevelMadeInCodeStandAlone) {
    Level scene;
    scene.TextureImages.resize(3);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(scene.TextureSource(i), i);
    scene.TextureSources = {0, 7, 1};  // an index out of range stands alone too
    EXPECT_EQ(scene.TextureSource(1), 1u);
    EXPECT_EQ(scene.TextureSource(2), 1u);
}

TEST(SceneTextures, HeldBytesCountDecodedPixelsAndTheUploadedMipmaps) {
    struct Case {
        int64_t Width, Height;
        std::size_t Bytes;
    };
    // Decoded: rows padded to 4 bytes. Uploaded: GLU's power of two a side
    // (5 -> 4, 6 -> 8, 3 -> 4), 4 bytes a texel, a third more for mipmaps.
    const Case cases[] = {
        {1, 1, 4 + 5},
        {64, 64, 12288 + 21845},
        {5, 6, 16 * 6 + 170},  // 4 x 8 uploaded
        {3, 1, 12 + 21},       // 4 x 1 uploaded
        {16384, 16384, 805306368 + std::size_t(1431655765)},
        {0, 5, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextureHeldBytes(c.Width, c.Height), c.Bytes) << c.Width << " x " << c.Height;
}

TEST(SceneTextures, TexturesPastTheirHeldLimitAreRefusedBeforeTheirPixelsAreRead) {
    TempDir dir;
    // 16384 x 16384: 768 MiB of pixels (under the 1 GiB of files), 2 GiB
    // decoded and in OpenGL.
    dir.Write("s/small.bmp", test::Bmp24Row(4, 7));
    WriteSparseBmp(dir.Path("s/big.bmp"), 16384, 16384);
    const std::string file = dir.Write("s/scene.gms", Scene({"small.bmp", "big.bmp"}));
    Level scene;
    try {
        scene.LoadFromFile(file, {});
        FAIL() << "loaded";
    } catch (const VxError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Out of memory: the textures of " + file +
                      " need more than the 1536 MiB they may take together decoded and in "
                      "OpenGL (at big.bmp, 16384 x 16384)");
        EXPECT_EQ(e.context().Line, 3);
    }
    // A picture listed again is counted once: 8192 x 8192 holds 533 MiB,
    // three times that would pass the limit.
    WriteSparseBmp(dir.Path("s/mid.bmp"), 8192, 8192);
    const std::string twice = dir.Write("s/twice.gms", Scene({"mid.bmp", "mid.bmp", "mid.bmp"}));
    Level shared;
    shared.LoadFromFile(twice, {});
    EXPECT_EQ(shared.TextureSources, (std::vector<int32_t>{0, 0, 0}));
}

}  // namespace

}  // namespace vx
