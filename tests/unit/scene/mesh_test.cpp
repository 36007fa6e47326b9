// Mesh: the mesh block reader, its rejections, the derived data, and the
// editing operations.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "config/TextReader.h"
#include "platform/base/error.h"
#include "scene/Mesh.h"
#include "tests/support/MeshBuilder.h"
#include "tests/support/TempDir.h"

namespace vx {

namespace {

using test::MakeMesh;
using test::Tri;

// A mesh as the block reader leaves it.
Mesh ReadMesh(const std::string& text) {
    // The name given here stands in for a file name: the reader carries it, and the mesh's index
    // errors begin with it.
    vx::TextReader reader = vx::TextReader::FromString(text, "mesh.gms");
    Mesh mesh;
    mesh.ReadFromText(reader);
    return mesh;
}

// Compares the components exactly, with no tolerance, so the expected numbers must be ones a float
// holds exactly, such as 0.5 or -1.25. A NaN component fails here even against NaN, because NaN is
// not equal to itself; AllNaN covers that case.
void ExpectVec(const Vec3f& v, float x, float y, float z, const std::string& what = "") {
    EXPECT_EQ(v.X, x) << what;
    EXPECT_EQ(v.Y, y) << what;
    EXPECT_EQ(v.Z, z) << what;
}

// EXPECT_EQ cannot test for NaN, so the tests of zero-area triangles and unused vertices ask isnan
// for each component.
bool AllNaN(const Vec3f& v) { return std::isnan(v.X) && std::isnan(v.Y) && std::isnan(v.Z); }

// A textured triangle with two texture coordinates and one colour; the text
// after the closing line must stay unread.
const char* const kTriangleBlock =
    "{\n"
    "1 1 4\n"
    "3\n"
    "0 0 0\n"
    "2 0 0.5\n"
    "0 2 -1.25\n"
    "2\n"
    "64 32\n"
    "0 0\n"
    "1\n"
    "0.5 0.25 1 1\n"
    "1\n"
    "1 2 3 1 2 1 1 1 1\n"
    "}\n"
    "77\n";

// The block gives each table different numbers, so a value read into the wrong field or in the
// wrong order shows up in one of the checks below.
TEST(MeshReadFromText, ReadsEveryFieldAndStopsAfterTheClosingLine) {
    vx::TextReader reader = vx::TextReader::FromString(kTriangleBlock, "t.gms");
    Mesh mesh;
    mesh.ReadFromText(reader);
    // The 77 stands on the line after the closing brace. Reading it next shows that the mesh
    // reader took the closing line and nothing beyond it; a reader that stopped early would meet
    // the brace here instead of a number.
    EXPECT_EQ(reader.ReadInteger(), 77);

    EXPECT_TRUE(mesh.PerVertexNormals);
    EXPECT_TRUE(mesh.Textured);
    EXPECT_EQ(mesh.PrimitiveMode, 4u);
    ASSERT_EQ(mesh.VertexCount, 3);
    ASSERT_EQ(mesh.Vertices.size(), 3u);
    ExpectVec(mesh.Vertices[1], 2, 0, 0.5f);
    ExpectVec(mesh.Vertices[2], 0, 2, -1.25f);
    ASSERT_EQ(mesh.TexCoordCount, 2);
    // Texture coordinates are stored just as the file gives them, 64 and 32; bringing them to
    // another range is left to a separate ScaleTexCoords call.
    EXPECT_EQ(mesh.TexCoords[0].U, 64);
    EXPECT_EQ(mesh.TexCoords[0].V, 32);
    ASSERT_EQ(mesh.ColorCount, 1);
    EXPECT_EQ(mesh.Colors[0].R, 0.5f);
    EXPECT_EQ(mesh.Colors[0].G, 0.25f);
    ASSERT_EQ(mesh.TriangleCount, 1);
    for (const auto* arr : {&mesh.Faces, &mesh.FaceTexCoords, &mesh.FaceColors})
        EXPECT_EQ(arr->size(), 1u);
    // The file counts vertices from 1 and the mesh from 0, so "1 2 3" is stored as 0, 1, 2. The
    // texture coordinate and colour indices are shifted the same way: the 2 in "1 2 1" becomes 1.
    EXPECT_EQ(mesh.Faces[0][0], 0);
    EXPECT_EQ(mesh.Faces[0][1], 1);
    EXPECT_EQ(mesh.Faces[0][2], 2);
    EXPECT_EQ(mesh.FaceTexCoords[0][1], 1);
    EXPECT_EQ(mesh.FaceColors[0][2], 0);
    ASSERT_EQ(mesh.KeepFlags.size(), 1u);
    // Keep flags do not come from the file: reading makes one per triangle, set to 0.
    EXPECT_EQ(mesh.KeepFlags[0], 0);
    // Lightmaps are no part of a mesh: the renderer keeps them.

    // Derived data: the face normal of the three corners in file order,
    // every vertex normal equal to it, one corner per vertex, bounds.
    const Vec3f n = mesh.FaceNormals[0];
    // The edges from the first corner are (2, 0, 0.5) and (0, 2, -1.25), and their cross product
    // is (-1, 2.5, 4). Z is therefore positive, while corners taken in the opposite order would
    // make it negative.
    EXPECT_GT(n.Z, 0);
    for (int v = 0; v < 3; ++v) {
        // Each vertex is a corner of this one triangle, so its average has a single term and must
        // equal the face normal exactly.
        ExpectVec(mesh.VertexNormals[v], n.X, n.Y, n.Z);
        EXPECT_EQ(mesh.VertexMarks[v], 1);
    }
    // Across the three vertices X is 0, 2, 0 and Z is 0, 0.5, -1.25. The largest X and the largest
    // Z both belong to vertex 1 and the smallest Z to vertex 2; the smallest X is shared by
    // vertices 0 and 2, and the first one wins.
    EXPECT_EQ(mesh.MaxX, 2);
    EXPECT_EQ(mesh.MaxXIndex, 1);
    EXPECT_EQ(mesh.MinZ, -1.25f);
    EXPECT_EQ(mesh.MinZIndex, 2);
    EXPECT_EQ(mesh.MaxZIndex, 1);
    EXPECT_EQ(mesh.MinXIndex, 0);
}

// The flag cases fit a test of the low byte against exactly 1: 257 is 0x101 and counts as on,
// while 2 and -1 (low byte 0xFF) count as off. A plain nonzero test would fail here. The mode
// keeps its low 32 bits instead, so -1 becomes 0xFFFFFFFF.
TEST(MeshReadFromText, FlagsAndMode) {
    struct Case {
        const char* line;
        bool normals, textured;
        uint32_t mode;
    };
    const std::vector<Case> cases = {
        {"1 1 4", true, true, 4},
        {"257 257 4", true, true, 4},
        {"0 2 4", false, false, 4},
        {"-1 0 4", false, false, 4},
        {"2 257 9", false, true, 9},
        {"1 -1 4294967300", true, false, 4},        // low 32 bits of 2^32 + 4
        {"0 0 -1", false, false, 0xFFFFFFFFu},
        {"0 0 0x100000007", false, false, 7},
        {"1 1 4 99 trailing words", true, true, 4},  // the rest of the line is skipped
    };
    for (const auto& c : cases) {
        // Only the flag line changes from case to case. The block has one texture coordinate and
        // its triangle uses index 1, so it passes the index check whether or not the case turns
        // texturing on.
        const std::string text = std::string("{\n") + c.line +
                                 "\n3\n0 0 0\n1 0 0\n0 1 0\n1\n0 0\n0\n1\n1 2 3 1 1 1 1 1 1\n}\n";
        Mesh mesh = ReadMesh(text);
        EXPECT_EQ(mesh.PerVertexNormals, c.normals) << c.line;
        EXPECT_EQ(mesh.Textured, c.textured) << c.line;
        EXPECT_EQ(mesh.PrimitiveMode, c.mode) << c.line;
        EXPECT_EQ(mesh.VertexCount, 3) << c.line;
    }
}

// A count of 0 has no entry lines after it, not even a blank one, so the next line is already the
// next count. If the reader skipped a line for an empty table, the later counts would shift and
// the 5 after the block would not be read where it is expected.
TEST(MeshReadFromText, CountsOfZeroAreFollowedByTheNextCount) {
    struct Case {
        const char* name;
        const char* text;
        int32_t vertices, texCoords, colors, triangles;
    };
    const std::vector<Case> cases = {
        {"no texture coordinates", "{\n0 0 4\n1\n1 2 3\n0\n1\n1 1 1 1\n0\n}\n5\n", 1, 0, 1, 0},
        {"no colours", "{\n0 0 4\n1\n1 2 3\n1\n4 4\n0\n0\n}\n5\n", 1, 1, 0, 0},
        {"nothing at all", "{\n0 0 4\n0\n0\n0\n0\n}\n5\n", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        vx::TextReader reader = vx::TextReader::FromString(c.text, "z.gms");
        Mesh mesh;
        mesh.ReadFromText(reader);
        EXPECT_EQ(reader.ReadInteger(), 5) << c.name;
        EXPECT_EQ(mesh.VertexCount, c.vertices) << c.name;
        EXPECT_EQ(mesh.TexCoordCount, c.texCoords) << c.name;
        EXPECT_EQ(mesh.ColorCount, c.colors) << c.name;
        EXPECT_EQ(mesh.TriangleCount, c.triangles) << c.name;
        EXPECT_TRUE(mesh.FaceNormals.empty()) << c.name;
        // The vertex normals and marks are sized by the vertex count even when there are no
        // triangles, so they can be indexed by vertex in any mesh that has been read.
        EXPECT_EQ(mesh.Vertices.size(), static_cast<size_t>(c.vertices)) << c.name;
        EXPECT_EQ(mesh.VertexNormals.size(), static_cast<size_t>(c.vertices)) << c.name;
        EXPECT_EQ(mesh.VertexMarks.size(), static_cast<size_t>(c.vertices)) << c.name;
    }
}

TEST(MeshReadFromText, ValuesMaySpreadOverLinesAndExtraNumbersAreSkipped) {
    // The triangle's nine numbers over three lines with a tenth after the
    // ninth; a vertex line with a fourth number.
    const std::string text =
        "{\n0 1 4\n3\n0 0 0 99\n1 0\n0\n0 1 0\n1\n5 5\n0\n2\n"
        "1 2\n3 1\n1 1 1 1 1 10 11\n"
        "3 2 1 1 1 1 1 1 1 12\n"
        "}\n";
    // What is left of a line is dropped once an entry has its last number. The first triangle
    // takes 2, 2 and 5 numbers from its three lines, which makes nine, and drops the 10 and 11;
    // the second then starts on a fresh line.
    Mesh mesh = ReadMesh(text);
    ASSERT_EQ(mesh.TriangleCount, 2);
    // "1 0\n0" is vertex 2 spread over two lines; the next vertex line is "0 1 0".
    ExpectVec(mesh.Vertices[1], 1, 0, 0);
    // The 99 after the first vertex must be dropped too. Had it been kept, it would have become
    // the X of the next vertex and moved each later value along by one.
    ExpectVec(mesh.Vertices[2], 0, 1, 0);
    EXPECT_EQ(mesh.Faces[0][2], 2);
    EXPECT_EQ(mesh.FaceColors[0][2], 0);
    EXPECT_EQ(mesh.Faces[1][0], 2);
    EXPECT_EQ(mesh.FaceColors[1][2], 0);  // the 12 after the ninth value is skipped
}

// An index moves only when a later vertex is strictly greater or smaller, so ties stay with the
// earlier vertex. The face list is empty, which also shows that the bounds come from the vertices
// and not from the triangles.
TEST(MeshReadFromText, BoundsTakeTheFirstVertexAtEachExtreme) {
    Mesh mesh = MakeMesh({{5, 0, 1}, {1, 7, 1}, {5, 7, -3}, {5, -2, -3}, {1, 1, 1}}, {});
    EXPECT_EQ(mesh.MaxX, 5);
    EXPECT_EQ(mesh.MaxXIndex, 0);  // vertex 0 holds it: index 0
    EXPECT_EQ(mesh.MaxY, 7);
    EXPECT_EQ(mesh.MaxYIndex, 1);  // tie with vertex 2
    EXPECT_EQ(mesh.MaxZ, 1);
    EXPECT_EQ(mesh.MaxZIndex, 0);
    EXPECT_EQ(mesh.MinX, 1);
    EXPECT_EQ(mesh.MinXIndex, 1);  // tie with vertex 4
    EXPECT_EQ(mesh.MinY, -2);
    EXPECT_EQ(mesh.MinYIndex, 3);
    EXPECT_EQ(mesh.MinZ, -3);
    EXPECT_EQ(mesh.MinZIndex, 2);  // tie with vertex 3
}

TEST(MeshReadFromText, NoVerticesGiveZeroBounds) {
    // A mesh that held bounds before reads an empty block.
    Mesh mesh = MakeMesh({{9, 9, 9}, {-9, -9, -9}}, {});
    // Makes sure the old bounds are not zero already; otherwise the zeros checked after the second
    // read would prove nothing.
    EXPECT_EQ(mesh.MinXIndex, 1);
    vx::TextReader reader = vx::TextReader::FromString("{\n0 0 4\n0\n0\n0\n0\n}\n");
    // Reading into a mesh that is already filled must replace its bounds. With no vertex to start
    // from, the six values and six indices are set to 0 rather than left over, so index 0 does not
    // name a real vertex here.
    mesh.ReadFromText(reader);
    for (float b : {mesh.MaxX, mesh.MaxY, mesh.MaxZ, mesh.MinX, mesh.MinY, mesh.MinZ})
        EXPECT_EQ(b, 0);
    for (int32_t i : {mesh.MaxXIndex, mesh.MaxYIndex, mesh.MaxZIndex, mesh.MinXIndex,
                      mesh.MinYIndex, mesh.MinZIndex})
        EXPECT_EQ(i, 0);
}

TEST(MeshReadFromText, UnusedVertexAndZeroAreaTriangle) {
    // Vertex 4 is unused; triangle 2 names vertex 1 twice (zero area).
    Mesh mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2}, {0, 0, 1}});
    ExpectVec(mesh.FaceNormals[0], 0, 0, 1);
    // Two equal corners give a cross product of (0, 0, 0), and bringing that to unit length
    // divides 0 by 0. The NaN is kept, and the triangle is not dropped.
    EXPECT_TRUE(AllNaN(mesh.FaceNormals[1]));
    // The NaN normal flows into the vertex normals of the corners that use it.
    EXPECT_TRUE(AllNaN(mesh.VertexNormals[0]));
    // Vertex 1 belongs to both triangles. The good normal (0, 0, 1) plus a NaN is still NaN, so
    // one zero-area triangle spoils the normal of each vertex it touches; vertex 2, used by the
    // first triangle alone, stays clean.
    EXPECT_TRUE(AllNaN(mesh.VertexNormals[1]));
    ExpectVec(mesh.VertexNormals[2], 0, 0, 1);
    EXPECT_EQ(mesh.VertexMarks[0], 3);  // named twice by the zero-area triangle
    EXPECT_EQ(mesh.VertexMarks[1], 2);
    // No triangle adds to this vertex, so its average is a zero sum over zero corners, again NaN.
    // A mark of 0 is what tells such a vertex apart.
    EXPECT_TRUE(AllNaN(mesh.VertexNormals[3]));
    EXPECT_EQ(mesh.VertexMarks[3], 0);
}

TEST(MeshReadFromText, VertexNormalIsThePlainAverage) {
    // Vertex 0 is a corner of an upward and a sideways triangle.
    Mesh mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{0, 1, 2}, {0, 2, 3}});
    // The edges (0, 1, 0) and (0, 0, 1) give a cross product of (1, 0, 0).
    ExpectVec(mesh.FaceNormals[1], 1, 0, 0);
    // The sum of (0, 0, 1) and (1, 0, 0) is divided by the two corners, giving (0.5, 0, 0.5) with
    // a length of about 0.71. Code that needs unit vertex normals has to normalise them itself.
    ExpectVec(mesh.VertexNormals[0], 0.5f, 0, 0.5f);  // not renormalised
    EXPECT_EQ(mesh.VertexMarks[0], 2);
}

TEST(MeshReadFromText, ManyCornersAverageTrulyAndMarksSaturate) {
    // The counts lie around the limits of an 8-bit mark. If the mark wrapped, 256 and 512 would
    // become 0 and 300 would become 44.
    for (int corners : {254, 255, 256, 300, 511, 512}) {
        // The same upward triangle repeated: the average must stay (0, 0, 1).
        std::vector<Tri> faces(static_cast<size_t>(corners), Tri{0, 1, 2});
        Mesh mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, faces);
        // The average must divide by the true number of corners and not by the capped mark: 300
        // normals divided by 255 would give a Z of about 1.18. Whole numbers this small add up
        // exactly in a float, so the exact comparison holds.
        ExpectVec(mesh.VertexNormals[0], 0, 0, 1, std::to_string(corners));
        EXPECT_EQ(mesh.VertexMarks[0], corners > 255 ? 255 : corners) << corners;
    }
}

TEST(MeshReadFromText, LateEndOfFileReadsZeros) {
    // Counts larger than the file holds: arrays are sized from the counts
    // and the missing values read as zeros.
    Mesh mesh = ReadMesh("{\n1 1 4\n1000\n1 2 3\n");
    // The count from the file is kept although only one vertex follows. The end of the file is no
    // error, and the later counts read as 0, which leaves the other tables empty.
    EXPECT_EQ(mesh.VertexCount, 1000);
    ExpectVec(mesh.Vertices[0], 1, 2, 3);
    ExpectVec(mesh.Vertices[999], 0, 0, 0);
    EXPECT_EQ(mesh.TexCoordCount, 0);
    EXPECT_EQ(mesh.TriangleCount, 0);
    EXPECT_EQ(mesh.MaxX, 1);
}

TEST(MeshReadFromText, EndOfFileInEveryTableReadsZeros) {
    // The file ends inside the vertex, texture-coordinate or colour table,
    // also in the middle of an entry: what is there is read, the rest is 0.
    Mesh v = ReadMesh("{\n1 1 4\n400000\n1 2 3\n4 5");
    // The count is far larger than the two entries present, so nearly the whole table has to be
    // filled by the end-of-file rule. The second entry, "4 5", breaks off before its Z, which
    // becomes 0.
    EXPECT_EQ(v.VertexCount, 400000);
    ExpectVec(v.Vertices[0], 1, 2, 3);
    ExpectVec(v.Vertices[1], 4, 5, 0);
    ExpectVec(v.Vertices[399999], 0, 0, 0);
    EXPECT_EQ(v.TexCoordCount, 0);

    Mesh t = ReadMesh("{\n1 1 4\n1\n1 2 3\n300000\n7 8\n  \n");
    // A wrong count must stop the test here, because the checks below index up to 299999. The line
    // of blanks at the end of the text holds no number and also reads as zeros.
    ASSERT_EQ(t.TexCoordCount, 300000);
    EXPECT_EQ(t.TexCoords[0].U, 7);
    EXPECT_EQ(t.TexCoords[0].V, 8);
    EXPECT_EQ(t.TexCoords[1].U, 0);
    EXPECT_EQ(t.TexCoords[299999].V, 0);
    EXPECT_EQ(t.ColorCount, 0);

    Mesh c = ReadMesh("{\n0 0 4\n0\n0\n200000\n0.5 0.25 1 1\n");
    ASSERT_EQ(c.ColorCount, 200000);
    EXPECT_EQ(c.Colors[0].G, 0.25f);
    EXPECT_EQ(c.Colors[1].R, 0);
    EXPECT_EQ(c.Colors[199999].A, 0);
    // Since -0 equals 0, the check above would accept a negative zero; the sign bit shows that the
    // fill value is plain +0.
    EXPECT_FALSE(std::signbit(c.Colors[199999].A));
}

// One input for the index checks. The message is compared as a whole, so a case fixes the file
// name, triangle number, index, count and the singular or plural wording together.
struct RejectCase {
    const char* name;
    std::string text;
    std::string message;  // empty: accepted
};

// Builds a block with three vertices, the given number of texture coordinates and no colours. The
// caller must pass a count equal to the number of lines in the triangles text, and each of those
// lines must end in a line break, because the closing brace is appended directly.
std::string TriangleBlock(const char* flags, const char* triangles, int count = 1,
                          int texCoords = 1) {
    std::string t = std::string("{\n") + flags + "\n3\n0 0 0\n1 0 0\n0 1 0\n" +
                    std::to_string(texCoords) + "\n";
    for (int i = 0; i < texCoords; ++i) t += "0 0\n";
    return t + "0\n" + std::to_string(count) + "\n" + triangles + "}\n";
}

TEST(MeshReadFromText, IndexChecks) {
    // Messages number triangles and indices from 1, as the file does, although the mesh stores
    // them from 0. A valid index runs from 1 to the count, so with 3 vertices both 0 and 9 are
    // refused.
    const std::string file = "gms files\\VXktm1.gms: triangle ";
    const std::vector<RejectCase> cases = {
        {"vertex above the count", TriangleBlock("0 0 4", "1 2 9 1 1 1 1 1 1\n"),
         file + "1 uses vertex 9, but the mesh has 3 vertices"},
        {"vertex 0", TriangleBlock("0 0 4", "0 2 3 1 1 1 1 1 1\n"),
         file + "1 uses vertex 0, but the mesh has 3 vertices"},
        {"negative vertex", TriangleBlock("0 0 4", "1 -1 3 1 1 1 1 1 1\n"),
         file + "1 uses vertex -1, but the mesh has 3 vertices"},
        {"lowest integer as vertex", TriangleBlock("0 0 4", "1 2 -2147483648 1 1 1 1 1 1\n"),
         file + "1 uses vertex -2147483648, but the mesh has 3 vertices"},
        {"third triangle", TriangleBlock("0 0 4", "1 2 3 1 1 1 1 1 1\n1 2 3 1 1 1 1 1 1\n"
                                                  "4 2 3 1 1 1 1 1 1\n", 3),
         file + "3 uses vertex 4, but the mesh has 3 vertices"},
        {"no vertices at all", "{\n0 0 4\n0\n0\n0\n1\n1 1 1 1 1 1 1 1 1\n}\n",
         file + "1 uses vertex 1, but the mesh has 0 vertices"},
        {"textured, texture coordinate above the count",
         TriangleBlock("0 1 4", "1 2 3 1 2 1 1 1 1\n"),
         file + "1 uses texture coordinate 2, but the mesh has 1 texture coordinate"},
        {"textured, texture coordinate 0", TriangleBlock("0 257 4", "1 2 3 1 1 0 1 1 1\n", 1, 2),
         file + "1 uses texture coordinate 0, but the mesh has 2 texture coordinates"},
        {"textured, no texture coordinates", TriangleBlock("0 1 4", "1 2 3 1 1 1 1 1 1\n", 1, 0),
         file + "1 uses texture coordinate 1, but the mesh has 0 texture coordinates"},
        {"untextured: texture coordinates unused",
         TriangleBlock("0 2 4", "1 2 3 0 -2147483648 99 1 1 1\n"), ""},
        {"colours are never used", TriangleBlock("1 1 4", "1 2 3 1 1 1 0 -2147483648 2147483647\n"),
         ""},
    };
    // An empty message means the block must load. That covers texture coordinate indices in an
    // untextured mesh and colour indices in any mesh: these blocks have no colours at all, so even
    // a colour index of 1 points past the table and is still accepted.
    for (const auto& c : cases) {
        vx::TextReader reader = vx::TextReader::FromString(c.text, "gms files\\VXktm1.gms");
        Mesh mesh;
        if (c.message.empty()) {
            EXPECT_NO_THROW(mesh.ReadFromText(reader)) << c.name;
            continue;
        }
        try {
            mesh.ReadFromText(reader);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const vx::VxError& e) {
            EXPECT_EQ(e.what(), c.message) << c.name;
        }
    }
}

TEST(MeshReadFromText, UnusedIndicesAreStoredZeroBasedWithoutOverflow) {
    // The mesh has to be untextured, or the texture coordinate indices 0 and 99 would be refused.
    // Subtracting 1 turns 0 into -1 and 99 into 98, while the lowest 32-bit integer wraps round to
    // the highest.
    Mesh mesh = ReadMesh(TriangleBlock("0 0 4", "1 2 3 0 -2147483648 99 1 0 -2147483648\n"));
    EXPECT_EQ(mesh.FaceTexCoords[0][0], -1);
    EXPECT_EQ(mesh.FaceTexCoords[0][1], INT32_MAX);  // wraps like the 32-bit field
    EXPECT_EQ(mesh.FaceTexCoords[0][2], 98);
    EXPECT_EQ(mesh.FaceColors[0][1], -1);
    EXPECT_EQ(mesh.FaceColors[0][2], INT32_MAX);
}

TEST(MeshReadFromText, BadCounts) {
    struct Case {
        const char* name;
        std::string text;
        std::string message;
    };
    // Each text is valid up to the count under test and ends there, so the error can only come
    // from that count. Negative counts and counts too large to allocate are told apart by their
    // messages.
    const std::string head = "{\n0 0 4\n";
    const std::string oneVertex = "1\n0 0 0\n";
    const std::vector<Case> cases = {
        {"negative vertex count", head + "-1\n", "Range check error"},
        {"negative texture coordinate count", head + oneVertex + "-5\n", "Range check error"},
        {"negative colour count", head + oneVertex + "0\n-1\n", "Range check error"},
        {"negative triangle count", head + oneVertex + "0\n0\n-2147483648\n", "Range check error"},
        // Would need tens of gigabytes: refused before anything is allocated.
        {"huge vertex count", head + "2147483647\n", "Out of memory"},
        {"huge texture coordinate count", head + oneVertex + "2147483647\n", "Out of memory"},
        {"huge colour count", head + oneVertex + "0\n2000000000\n", "Out of memory"},
        {"huge triangle count", head + oneVertex + "0\n0\n0x7FFFFFFF\n", "Out of memory"},
    };
    for (const auto& c : cases) {
        vx::TextReader reader = vx::TextReader::FromString(c.text, "bad.gms");
        Mesh mesh;
        try {
            mesh.ReadFromText(reader);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const vx::VxError& e) {
            EXPECT_EQ(e.what(), c.message) << c.name;
        }
        // The refused count is not stored: counts stay in step with the arrays.
        EXPECT_EQ(mesh.Vertices.size(), static_cast<size_t>(mesh.VertexCount)) << c.name;
        // In the triangle cases, for example, the one vertex read earlier stays with a count of 1,
        // while the triangle count is still 0 and its table empty.
        EXPECT_EQ(mesh.TexCoords.size(), static_cast<size_t>(mesh.TexCoordCount)) << c.name;
        EXPECT_EQ(mesh.Colors.size(), static_cast<size_t>(mesh.ColorCount)) << c.name;
        EXPECT_EQ(mesh.Faces.size(), static_cast<size_t>(mesh.TriangleCount)) << c.name;
    }
}

TEST(MeshReadFromText, ReaderErrorsEndTheBlock) {
    Mesh mesh;
    vx::TextReader reader =
        vx::TextReader::FromString(TriangleBlock("0 0 4", "1 2 q 1 1 1 1 1 1\n"), "e.gms");
    try {
        mesh.ReadFromText(reader);
        FAIL() << "accepted";
    } catch (const vx::VxError& e) {
        // The q is not a number, so the error comes from the text reader and passes through the
        // mesh unchanged. It is recognised by its code, unlike the index errors, which are
        // compared by message.
        EXPECT_EQ(e.code(), 106);
    }
    EXPECT_EQ(mesh.VertexCount, 3);  // what was read so far stays
}

TEST(MeshLoadFromFile, ReadsOneBlockAndReportsMissingFiles) {
    test::TempDir dir;
    // The lines after the first block are not checked, so the 77 and the junk must not make the
    // load fail.
    dir.Write("meshes/boll.gms", std::string(kTriangleBlock) + "junk\n");
    Mesh mesh;
    // The name as the data files write it, with a backslash.
    mesh.LoadFromFile(dir.Path() + "/meshes\\boll.gms");
    EXPECT_EQ(mesh.TriangleCount, 1);
    EXPECT_EQ(mesh.VertexCount, 3);

    Mesh missing;
    try {
        missing.LoadFromFile(dir.Path() + "/meshes/none.gms");
        FAIL() << "opened a missing file";
    } catch (const vx::VxError& e) {
        // A missing file throws and does not leave an empty mesh behind as if it had loaded.
        EXPECT_EQ(e.code(), 2);
        EXPECT_STREQ(e.what(), "File not found");
    }
}

TEST(MeshScaleTexCoords, ScalesUAndVApart) {
    Mesh mesh = ReadMesh(kTriangleBlock);
    // The file gives 0 0 for this entry, which no factor could change, so it is given values that
    // show the scaling, one of them negative.
    mesh.TexCoords[1] = {3, -128};
    // The factor is 1/64, so 64 becomes 1, 32 becomes 0.5 and -128 becomes -2. Powers of two
    // change only the exponent of a float, which is why the results can be compared exactly.
    mesh.ScaleTexCoords(0.015625f, 0.015625f);
    EXPECT_EQ(mesh.TexCoords[0].U, 1);
    EXPECT_EQ(mesh.TexCoords[0].V, 0.5f);
    EXPECT_EQ(mesh.TexCoords[1].U, 0.046875f);
    EXPECT_EQ(mesh.TexCoords[1].V, -2);
    // Different factors reveal a swap of U and V. The call works on the values already scaled: U
    // goes from 1 to 2 and V from 0.5 to 0.125.
    mesh.ScaleTexCoords(2, 0.25f);
    EXPECT_EQ(mesh.TexCoords[0].U, 2);
    EXPECT_EQ(mesh.TexCoords[0].V, 0.125f);
}

// A mesh whose triangle i is identified by its first vertex index i and its
// colour index i, with KeepFlags i % 2.
Mesh NumberedTriangles(int32_t count) {
    // The tables are filled by hand, without the reader, so vertex normals, marks and bounds are
    // not set. Deleting a triangle must work without them.
    Mesh mesh;
    // Triangle i uses vertices i, i + 1 and i + 2, so the last triangle needs two vertices more
    // than there are triangles.
    mesh.VertexCount = count + 2;
    mesh.Vertices.resize(static_cast<size_t>(count) + 2);
    for (int32_t i = 0; i < count + 2; ++i) mesh.Vertices[i] = {float(i), float(i % 7), 0};
    mesh.TriangleCount = count;
    for (int32_t i = 0; i < count; ++i) {
        mesh.Faces.push_back(TriangleIndices{{i, i + 1, i + 2}});
        mesh.FaceTexCoords.push_back(TriangleIndices{{i, 0, 0}});
        mesh.FaceColors.push_back(TriangleIndices{{i, 0, 0}});
        mesh.FaceNormals.push_back({float(i), 0, 0});
        mesh.KeepFlags.push_back(static_cast<uint8_t>(i % 2));
    }
    return mesh;
}

// Checks that a triangle moved as a whole. The id is its number when the mesh was built, and each
// of the five per-triangle tables must show it at the new position; a table left out of the move
// would still show the old one.
void ExpectTriangleAt(const Mesh& mesh, int32_t position, int32_t id) {
    EXPECT_EQ(mesh.Faces[position][0], id) << position;
    EXPECT_EQ(mesh.Faces[position][2], id + 2) << position;
    EXPECT_EQ(mesh.FaceTexCoords[position][0], id) << position;
    EXPECT_EQ(mesh.FaceColors[position][0], id) << position;
    EXPECT_EQ(mesh.FaceNormals[position].X, float(id)) << position;
    EXPECT_EQ(mesh.KeepFlags[position], id % 2) << position;
}

// The five per-triangle tables must shrink together with the count, since one index is used for
// all of them.
void ExpectSizes(const Mesh& mesh, size_t n) {
    EXPECT_EQ(mesh.TriangleCount, static_cast<int32_t>(n));
    EXPECT_EQ(mesh.Faces.size(), n);
    EXPECT_EQ(mesh.FaceTexCoords.size(), n);
    EXPECT_EQ(mesh.FaceColors.size(), n);
    EXPECT_EQ(mesh.FaceNormals.size(), n);
    EXPECT_EQ(mesh.KeepFlags.size(), n);
}

TEST(MeshDeleteTriangle, MovesTheLastTriangleIntoPlace) {
    struct Case {
        const char* name;
        int32_t count;
        uint32_t index;
    };
    // The large counts catch an index or count cut to 16 bits: 65537 would turn into 1 and 70000
    // into 4464. With 65537 triangles the last index is 65536, whose low 16 bits are 0, so a short
    // comparison would take triangle 0 for the last one and move nothing.
    const std::vector<Case> cases = {
        {"last", 5, 4},
        {"middle", 5, 1},
        {"first", 5, 0},
        {"only", 1, 0},
        {"beyond 16 bits, middle", 70001, 65537},
        {"beyond 16 bits, last", 70001, 70000},
        {"16-bit alias of the last", 65537, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh = NumberedTriangles(c.count);
        const std::vector<Vec3f> vertices = mesh.Vertices;
        mesh.DeleteTriangle(c.index);
        ExpectSizes(mesh, static_cast<size_t>(c.count) - 1);
        const int32_t last = c.count - 1;
        // With 5 triangles and index 1, triangle 4 must now stand at position 1. Order is
        // therefore not kept, and a caller that deletes while walking upwards has to look at the
        // same position again. When the last triangle itself is deleted, its position no longer
        // exists and there is nothing to compare.
        if (static_cast<int32_t>(c.index) != last) ExpectTriangleAt(mesh, c.index, last);
        // The others keep their places.
        for (int32_t p : {0, 1, c.count / 2, c.count - 2})
            if (p >= 0 && p < last && p != static_cast<int32_t>(c.index))
                ExpectTriangleAt(mesh, p, p);
        // Deleting a triangle leaves its vertices in the mesh, even those that no other triangle
        // uses, so vertex indices elsewhere stay valid.
        EXPECT_EQ(mesh.Vertices.size(), vertices.size());
    }
}

TEST(MeshClear, ReleasesVertexTriangleAndNormalData) {
    Mesh mesh = ReadMesh(kTriangleBlock);
    mesh.Clear();
    EXPECT_EQ(mesh.VertexCount, 0);
    EXPECT_EQ(mesh.TriangleCount, 0);
    EXPECT_EQ(mesh.TexCoordCount, 0);
    EXPECT_TRUE(mesh.Vertices.empty());
    EXPECT_TRUE(mesh.Faces.empty());
    EXPECT_TRUE(mesh.FaceTexCoords.empty());
    EXPECT_TRUE(mesh.TexCoords.empty());
    EXPECT_TRUE(mesh.VertexNormals.empty());
    EXPECT_TRUE(mesh.FaceNormals.empty());
    // A cleared vector is empty but may keep its buffer. A capacity of 0 shows that the memory
    // itself was given back.
    EXPECT_EQ(mesh.Vertices.capacity(), 0u);
}

}  // namespace

}  // namespace vx
