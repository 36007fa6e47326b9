// Level: the scene file's two passes, texture paths and decoding, and release.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/base/error.h"
#include "scene/Level.h"
#include "tests/support/BmpFiles.h"
#include "tests/support/MeshBuilder.h"
#include "tests/support/TempDir.h"

namespace vx {

namespace {

using test::Bmp24Row;
using test::NotABitmap;
using test::TempDir;

struct LoadCall {
    std::string path;
    size_t meshesAtCall;
};

// Records every invalid texture the load reports (the tests' texture files
// are not BMPs unless a test says otherwise, so each texture read is one);
// the scene pointer lets it see whether any mesh had been read when it was
// called.
struct TextureReports {
    std::vector<LoadCall> calls;
    const Level* scene = nullptr;
    Level::InvalidTextureHandler Handler() {
        return [this](const std::string& path) {
            calls.push_back({path, scene ? scene->Meshes.size() : 0});
        };
    }
    std::vector<std::string> Paths() const {
        std::vector<std::string> p;
        for (const auto& c : calls) p.push_back(c.path);
        return p;
    }
};

// One-triangle block whose single vertex X tells the blocks apart.
std::string Block(float x, const std::string& opening = "{") {
    return test::BlockText({{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}}, {{0, 1, 2}}, opening);
}

TEST(SceneLoad, ReadsTexturesThenMeshes) {
    TempDir dir;
    const std::string text = "2\nbrick wall.bmp\n  floor.bmp\n1\n" + Block(10) + "0\n" +
                             Block(20) + "trailing text is never read\n";
    dir.Write("gms files/VXktm1.gms", text);
    dir.Write("gms files/brick wall.bmp", NotABitmap());
    dir.Write("gms files/  floor.bmp", NotABitmap());
    Level scene;
    TextureReports stub;
    stub.scene = &scene;
    scene.LoadFromFile(dir.Path() + "/gms files\\VXktm1.gms", stub.Handler());

    EXPECT_EQ(scene.TextureCount, 2);
    ASSERT_EQ(scene.TextureNames.size(), 2u);
    EXPECT_EQ(scene.TextureNames[0], "brick wall.bmp");
    EXPECT_EQ(scene.TextureNames[1], "  floor.bmp");  // blanks are part of the name
    ASSERT_EQ(stub.calls.size(), 2u);
    const std::string folder = dir.Path() + "/gms files\\";
    EXPECT_EQ(stub.calls[0].path, folder + "brick wall.bmp");
    EXPECT_EQ(stub.calls[1].path, folder + "  floor.bmp");
    for (const auto& c : stub.calls)
        EXPECT_EQ(c.meshesAtCall, 0u);  // every texture before the first mesh
    ASSERT_EQ(scene.TextureImages.size(), 2u);
    EXPECT_FALSE(scene.TextureImages[0].Valid);
    EXPECT_FALSE(scene.TextureImages[1].Valid);

    EXPECT_EQ(scene.MeshCount, 2);
    ASSERT_EQ(scene.Meshes.size(), 2u);
    EXPECT_EQ(scene.MeshTextureIndexes, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(scene.Meshes[0].Vertices[0].X, 10);
    EXPECT_EQ(scene.Meshes[1].Vertices[0].X, 20);
    EXPECT_EQ(scene.Meshes[1].TriangleCount, 1);
    // The level holds no lights: the light list is the world's (World::Lights).

    // A valid texture is decoded into the level's own entry, and only the
    // invalid one is reported.
    dir.Write("gms files/  floor.bmp", Bmp24Row(2, 0x5A));
    Level decoded;
    TextureReports decodedStub;
    decoded.LoadFromFile(dir.Path() + "/gms files\\VXktm1.gms", decodedStub.Handler());
    EXPECT_EQ(decodedStub.Paths(), std::vector<std::string>{folder + "brick wall.bmp"});
    ASSERT_EQ(decoded.TextureImages.size(), 2u);
    EXPECT_FALSE(decoded.TextureImages[0].Valid);
    const Bmp24& floor = decoded.TextureImages[1];
    EXPECT_TRUE(floor.Valid);
    EXPECT_EQ(floor.Width, 2);
    EXPECT_EQ(floor.Height, 1);
    EXPECT_EQ(floor.Data, (std::vector<uint8_t>{0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0, 0}));
}

TEST(SceneLoad, MeshCountIsTheNumberOfLinesThatAreExactlyABrace) {
    struct Case {
        const char* name;
        std::string text;
        uint16_t meshes;
        std::vector<float> firstX;  // Vertices[0].X of each mesh read (0 for empty)
    };
    const std::vector<Case> cases = {
        {"one block", "0\n0\n" + Block(1), 1, {1}},
        {"opening with a blank after the brace is not counted: the last block is lost",
         "0\n0\n" + Block(1, "{ ") + "0\n" + Block(2), 1, {1}},
        {"opening with a blank before the brace",
         "0\n0\n" + Block(1) + "0\n" + Block(2, " {"), 1, {1}},
        {"texture named \"{\" counts: an extra mesh read empty from the end",
         "1\n{\n0\n" + Block(1), 2, {1, 0}},
        {"closing line \"{\" counts: the extra mesh reads empty",
         "0\n0\n{\n0 0 4\n1\n5 0 0\n0\n0\n0\n{\n", 2, {5, 0}},
        {"line ends CR LF", "0\r\n0\r\n{\r\n0 0 4\r\n1\r\n7 0 0\r\n0\r\n0\r\n0\r\n}\r\n", 1, {7}},
        {"last line without a line end", "0\n0\n{\n0 0 4\n1\n3 0 0\n0\n0\n0\n}", 1, {3}},
        {"empty file", "", 0, {}},
        {"blank lines only", "\n\n\n", 0, {}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string file = dir.Write("s.gms", c.text);
        Level scene;
        scene.DecodeTextures = false;  // no texture files here
        scene.LoadFromFile(file, nullptr);
        EXPECT_EQ(scene.MeshCount, c.meshes) << c.name;
        ASSERT_EQ(scene.Meshes.size(), c.firstX.size()) << c.name;
        ASSERT_EQ(scene.MeshTextureIndexes.size(), c.firstX.size()) << c.name;
        for (size_t i = 0; i < c.firstX.size(); ++i) {
            const Mesh& m = scene.Meshes[i];
            EXPECT_EQ(m.VertexCount > 0 ? m.Vertices[0].X : 0.0f, c.firstX[i]) << c.name;
            if (c.firstX[i] == 0) {
                // Read from the end of the file: every count is 0.
                EXPECT_EQ(m.VertexCount, 0) << c.name;
                EXPECT_EQ(m.TriangleCount, 0) << c.name;
                EXPECT_EQ(scene.MeshTextureIndexes[i], 0) << c.name;
            }
        }
    }
}

TEST(SceneLoad, TextureNamesAndCount) {
    const std::string longName(120, 'n');
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"name cut to 100 characters, rest of the line skipped",
         "2\n" + longName + "\nsecond.bmp\n0\n", {std::string(100, 'n'), "second.bmp"}},
        {"exactly 100 characters", "1\n" + std::string(100, 'm') + "\n0\n",
         {std::string(100, 'm')}},
        {"empty name line", "2\n\nb.bmp\n", {"", "b.bmp"}},
        {"count with more on its line", "1 ignored words\na.bmp\n", {"a.bmp"}},
        {"names run past the end of the file", "3\na.bmp\n", {"a.bmp", "", ""}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        // The folder part of "t:s.gms" ends at the colon, so every texture
        // is the file "t:" followed by its name, an empty name too.
        const std::string file = dir.Write("t:s.gms", c.text);
        std::vector<std::string> paths;
        for (const auto& n : c.names) paths.push_back(dir.Write("t:" + n, NotABitmap()));
        Level scene;
        TextureReports stub;
        scene.LoadFromFile(file, stub.Handler());
        EXPECT_EQ(static_cast<size_t>(scene.TextureCount), c.names.size()) << c.name;
        EXPECT_EQ(scene.TextureNames, c.names) << c.name;
        EXPECT_EQ(scene.TextureImages.size(), c.names.size()) << c.name;
        EXPECT_EQ(stub.calls.size(), c.names.size()) << c.name;
        EXPECT_EQ(stub.Paths(), paths) << c.name;
        EXPECT_EQ(scene.MeshCount, 0) << c.name;
    }
}

// The counts are 16-bit: beyond, the load stops with the count and the
// limit (the low bits once read another level than the file describes).
TEST(SceneLoad, CountsBeyond16BitsAreRefused) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;
        std::string note;  // the line on stderr, after the place
    };
    std::string manyBlocks = "0\n";
    for (int i = 0; i < 65536; ++i) manyBlocks += "{\n";
    const std::vector<Case> cases = {
        {"65536 textures", "65536\nnever.bmp\n",
         "Too many textures: FILE gives 65536, more than the 65535 a level may have", ""},
        {"65537 textures", "65537\nonly.bmp\n0\n",
         "Too many textures: FILE gives 65537, more than the 65535 a level may have", ""},
        {"largest integer of textures", "$7FFFFFFF\n",
         "Too many textures: FILE gives 2147483647, more than the 65535 a level may have", ""},
        {"-1 textures", "-1\n", "Range check error", "a count of -1 textures (0 to 65535)"},
        {"65536 mesh blocks", manyBlocks,
         "Too many meshes: FILE gives 65536, more than the 65535 a level may have", ""},
        {"65537 mesh blocks", manyBlocks + "{\n",
         "Too many meshes: FILE gives 65537, more than the 65535 a level may have", ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.Write("t.gms", c.text);
        Level scene;
        TextureReports stub;
        try {
            scene.LoadFromFile(file, stub.Handler());
            ADD_FAILURE() << "no error";
        } catch (const VxError& e) {
            std::string message = c.message;
            if (message.find("FILE") != std::string::npos) message.replace(message.find("FILE"), 4, file);
            EXPECT_EQ(e.what(), message);
            EXPECT_EQ(e.context().Note, c.note);
            EXPECT_EQ(e.context().Line, 1);
        }
        EXPECT_TRUE(stub.calls.empty());  // refused before any texture is read
        EXPECT_TRUE(scene.Meshes.empty());
    }
}

TEST(SceneLoad, CountsAtThe16BitLimitLoad) {
    TempDir dir;
    std::string text = "65535\n";  // texture names past the end: empty
    for (int i = 0; i < 65535; ++i) text += "{\n";
    Level scene;
    scene.DecodeTextures = false;
    TextureReports stub;
    scene.LoadFromFile(dir.Write("t.gms", text), stub.Handler());
    EXPECT_EQ(scene.TextureCount, 65535);
    EXPECT_EQ(scene.TextureNames.size(), 65535u);
    EXPECT_EQ(scene.MeshCount, 65535);
    EXPECT_EQ(scene.Meshes.size(), 65535u);
}

TEST(SceneLoad, TexturePathIsTheSceneFolderPlusTheName) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string relative;  // where the file is written, below dir
        std::string opened;    // the name handed to LoadFromFile, below dir
        std::string folder;    // expected directory part, below dir
    };
    const std::vector<Case> cases = {
        {"backslash", "a/s.gms", "/a\\s.gms", "/a\\"},
        {"slash", "b/s.gms", "/b/s.gms", "/b/"},
        {"colon is the last separator", "c/d:s.gms", "/c/d:s.gms", "/c/d:"},
        {"backslash after a colon", "e:f/s.gms", "/e:f\\s.gms", "/e:f\\"},
    };
    for (const auto& c : cases) {
        dir.Write(c.relative, "1\nt x.bmp\n");
        std::string texture = c.folder.substr(1) + "t x.bmp";  // below dir
        std::replace(texture.begin(), texture.end(), '\\', '/');
        dir.Write(texture, NotABitmap());
        Level scene;
        TextureReports stub;
        scene.LoadFromFile(dir.Path() + c.opened, stub.Handler());
        EXPECT_EQ(stub.Paths(), std::vector<std::string>{dir.Path() + c.folder + "t x.bmp"})
            << c.name;
    }

    // A name without any folder: the texture names are used as they stand.
    dir.Write("plain.gms", "1\nt.bmp\n");
    dir.Write("t.bmp", NotABitmap());
    char* previous = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
    Level scene;
    TextureReports stub;
    scene.LoadFromFile("plain.gms", stub.Handler());
    EXPECT_EQ(::chdir(previous), 0);
    std::free(previous);
    EXPECT_EQ(stub.Paths(), std::vector<std::string>{"t.bmp"});
}

TEST(SceneLoad, ErrorsEndTheLoadWhereTheyOccur) {
    TempDir dir;
    Level scene;
    TextureReports stub;
    try {
        scene.LoadFromFile(dir.Path() + "/missing.gms", stub.Handler());
        FAIL() << "opened a missing file";
    } catch (const vx::VxError& e) {
        EXPECT_EQ(e.code(), 2);
    }

    // A bad block: the message names the scene file as it was given.
    const std::string bad = "1\nt.bmp\n0\n" + Block(1) + "0\n" +
                            "{\n0 0 4\n1\n0 0 0\n0\n0\n1\n1 1 2 1 1 1 1 1 1\n}\n";
    dir.Write("gms files/bad.gms", bad);
    dir.Write("gms files/t.bmp", NotABitmap());
    const std::string name = dir.Path() + "/gms files\\bad.gms";
    try {
        scene.LoadFromFile(name, stub.Handler());
        FAIL() << "accepted a bad vertex index";
    } catch (const vx::VxError& e) {
        EXPECT_EQ(std::string(e.what()), name + ": triangle 1 uses vertex 2, but the mesh has 1 vertex");
    }
    // What was read so far stays.
    EXPECT_EQ(scene.MeshCount, 2);
    EXPECT_EQ(scene.Meshes[0].TriangleCount, 1);
    EXPECT_EQ(stub.calls.size(), 1u);

    // A texture's error ends the load before any mesh is read: the invalid
    // texture handler's own, or a texture file that is missing.
    struct TextureError {
        const char* name;
        std::string texture;  // the texture file's content; empty: no file
        Level::InvalidTextureHandler handler;
    };
    const std::vector<TextureError> textureErrors = {
        {"handler throws", NotABitmap(),
         [](const std::string&) { throw vx::VxError("Invalid Bitmap"); }},
        {"texture file missing", "", nullptr},
    };
    for (const auto& c : textureErrors) {
        TempDir textureDir;
        textureDir.Write("t.gms", "1\nt.bmp\n0\n" + Block(1));
        if (!c.texture.empty()) textureDir.Write("t.bmp", c.texture);
        Level other;
        EXPECT_THROW(other.LoadFromFile(textureDir.Path() + "/t.gms", c.handler), vx::VxError)
            << c.name;
        EXPECT_EQ(other.MeshCount, 1) << c.name;
        EXPECT_TRUE(other.Meshes.empty()) << c.name;
    }
}

TEST(SceneFreeMeshes, EmptiesTheScene) {
    TempDir dir;
    const std::string file = dir.Write("s.gms", "1\nt.bmp\n0\n" + Block(1) + "0\n" + Block(2));
    dir.Write("t.bmp", Bmp24Row(4, 7));
    Level scene;
    TextureReports stub;
    scene.LoadFromFile(file, stub.Handler());
    ASSERT_EQ(scene.MeshCount, 2);
    ASSERT_EQ(scene.TextureImages.size(), 1u);
    ASSERT_TRUE(scene.TextureImages[0].Valid);
    scene.FreeMeshes();
    EXPECT_EQ(scene.MeshCount, 0);
    EXPECT_EQ(scene.TextureCount, 0);
    EXPECT_TRUE(scene.Meshes.empty());
    EXPECT_TRUE(scene.TextureImages.empty());
    EXPECT_TRUE(scene.MeshTextureIndexes.empty());
    scene.FreeMeshes();  // a second call finds nothing to free

    Level empty;
    empty.FreeMeshes();
    EXPECT_EQ(empty.MeshCount, 0);
    EXPECT_TRUE(empty.Meshes.empty());
}

}  // namespace

}  // namespace vx
