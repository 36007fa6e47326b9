// The level builder's text: numbers, mesh blocks, scene files and light
// lists, byte for byte (the bundled data and the stress levels are compared
// as files, so any change here shows up there as well).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tools/levelgen/LevelBuilder.h"

namespace vx::levelgen {

namespace {

// The digit count means significant digits, not decimals: 2.0 / 3 * 1000 at 7 digits gives
// 666.6667, three before the point and four after. Zeros at the end are dropped, so 28.5 stays
// short.
TEST(LevelText, NumbersWholeWithoutAPointOthersToTheAskedDigits) {
    struct Case {
        double v;
        int digits;
        const char* text;
    };
    // Negative zero has to lose its sign. The switch from plain digits to an exponent lies above
    // 123456789 and no higher than 1e9.
    const Case cases[] = {
        {0, 7, "0"},
        {-0.0, 7, "0"},
        {3, 7, "3"},
        {-16, 9, "-16"},
        {123456789, 7, "123456789"},  // whole: all digits, whatever the count asked for
        {28.5, 7, "28.5"},
        {-0.25, 7, "-0.25"},
        {1.0 / 3, 7, "0.3333333"},
        {1.0 / 3, 9, "0.333333333"},
        {2.0 / 3 * 1000, 7, "666.6667"},
        {1e9, 7, "1e+09"},  // past the whole-number form
        {1e-7, 7, "1e-07"},
    };
    for (const Case& c : cases) EXPECT_EQ(Num(c.v, c.digits), c.text) << c.v << " to " << c.digits;
    EXPECT_EQ(Num(1.0 / 3), "0.3333333");  // the default keeps 7 digits
}

// The texture indices 1, 0, 1 differ from the vertex indices 0, 1, 2, so mixing up the two lists
// shows in the text. Indices are written from one: the corners become 1 2 3 and the texture
// entries 2 1 2. The coordinate 1.0 / 3 makes the digit setting visible.
Mesh OneTriangle() {
    Mesh m;
    m.Name = "t";
    m.Vertices = {{0, 0, 0}, {1.5, 0, -2}, {0, 1.0 / 3, 4}};
    m.TexCoords = {{0, 0}, {24, -8}};
    m.Faces = {{0, 1, 2}};
    m.FaceTex = {{1, 0, 1}};
    return m;
}

TEST(LevelText, TexturedAndPlainMeshBlocks) {
    // This mesh drops its texture coordinates and turns on vertex normals together, so both
    // leading header numbers change at once, from 0 1 to 1 0.
    Mesh plain = OneTriangle();
    plain.TexCoords.clear();
    plain.FaceTex.clear();
    plain.PerVertexNormals = true;
    struct Case {
        const char* what;
        Mesh mesh;
        TextStyle style;
        const char* text;
    };
    // The second style value, 3, leaves a mesh block unchanged; only the digits of 1.0 / 3 differ
    // between the first two cases.
    const Case cases[] = {
        {"textured, 7 digits", OneTriangle(), {},
         "{\n0 1 4\n3\n0 0 0\n1.5 0 -2\n0 0.3333333 4\n2\n0 0\n24 -8\n1\n1 1 1 1\n1\n"
         "1 2 3 2 1 2 1 1 1\n}\n"},
        {"textured, 9 digits", OneTriangle(), {9, 3},
         "{\n0 1 4\n3\n0 0 0\n1.5 0 -2\n0 0.333333333 4\n2\n0 0\n24 -8\n1\n1 1 1 1\n1\n"
         "1 2 3 2 1 2 1 1 1\n}\n"},
        // Without texture coordinates every corner names one (0, 0) entry.
        {"no texture coordinates, smooth normals", plain, {},
         "{\n1 0 4\n3\n0 0 0\n1.5 0 -2\n0 0.3333333 4\n1\n0 0\n1\n1 1 1 1\n1\n"
         "1 2 3 1 1 1 1 1 1\n}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MeshBlockText(c.mesh, c.style), c.text);
        // The stream writer and the string function must give the same bytes.
        std::ostringstream out;
        WriteMeshBlock(out, c.mesh, c.style);
        EXPECT_EQ(out.str(), c.text);
    }
}

TEST(LevelText, SceneHasOneTextureThenEveryBlockWithTextureIndexZero) {
    Mesh second = OneTriangle();
    // One changed coordinate tells the blocks apart, so a repeated or swapped mesh fails.
    second.Vertices[2].Y = 1;
    const std::vector<Mesh> meshes{OneTriangle(), second};
    std::ostringstream out;
    WriteScene(out, meshes, "stone.bmp", {9, 3});
    EXPECT_EQ(out.str(), "1\nstone.bmp\n0\n" + MeshBlockText(meshes[0], {9, 3}) + "0\n" +
                             MeshBlockText(meshes[1], {9, 3}));
    std::ostringstream empty;
    // Without meshes the texture count and name are still written, and no block index follows.
    WriteScene(empty, {}, "stone.bmp");
    EXPECT_EQ(empty.str(), "1\nstone.bmp\n");
}

TEST(LevelText, LightsHaveCountAndHeadingThenOneLinePerLight) {
    // The second light has no name: its line must end right after the falloff, without trailing
    // blanks. A name is set off by three blanks in both styles; the style changes only the gap
    // after the count.
    const std::vector<Light> lights{{{128, 96.5, 160}, 250, 1, "hall"},
                                    {{-8, 0, 1.0 / 3}, 0.5, 0.125, ""}};
    struct Case {
        const char* what;
        TextStyle style;
        const char* text;
    };
    const Case cases[] = {
        {"one blank before the heading", {},
         "2 lights: x y z intensity falloff\n"
         "128 96.5 160 250 1   hall\n"
         "-8 0 0.3333333 0.5 0.125\n"},
        {"three blanks, 9 digits", {9, 3},
         "2   lights: x y z intensity falloff\n"
         "128 96.5 160 250 1   hall\n"
         "-8 0 0.333333333 0.5 0.125\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ostringstream out;
        WriteLights(out, lights, c.style);
        EXPECT_EQ(out.str(), c.text);
    }
}

}  // namespace

}  // namespace vx::levelgen
