// vxtool mesh: one mesh block file, every field as the reader leaves it.
#include "VxtoolRun.h"

namespace vx {

namespace test {
namespace {

using MeshCommand = VxtoolTest;

// A textured triangle over vertices 1 2 3 (counter-clockwise from above) and
// a fourth vertex that no triangle uses. Flags 257 (low byte 1) and 1; the
// mode's low 32 bits are 4.
const char* const kTinyBlock =
    "opening line, not read\n"
    "257 1 4294967300\n"
    "4\n0 0 0\n8 0 2\n0 8 4\n-1 9 -5\n"
    "3\n0 0\n64 0\n0 64\n"
    "1\n1 0.5 0.25 1\n"
    "1\n1 2 3 3 2 1 1 1 1 extra values are skipped\n"
    "}\n";

TEST_F(MeshCommand, PrintsEveryFieldOfATinyBlock) {
    const ToolResult r = Run({"mesh", Write("tiny.gms", kTinyBlock)});
    // A failed run has to end the test here, because the checks below need stdout to hold the
    // JSON.
    ASSERT_EQ(r.Status, 0) << r.Err;
    const Json j = Json::parse(r.Out);
    EXPECT_EQ(j["PerVertexNormals"], true);
    EXPECT_EQ(j["Textured"], true);
    // 4294967300 is 2^32 + 4, so a reader that keeps 32 bits is left with 4.
    EXPECT_EQ(j["PrimitiveMode"], 4);
    EXPECT_EQ(j["VertexCount"], 4);
    EXPECT_EQ(j["TriangleCount"], 1);
    EXPECT_EQ(j["TexCoordCount"], 3);
    EXPECT_EQ(j["ColorCount"], 1);
    EXPECT_EQ(j["Vertices"].size(), 4u);
    EXPECT_EQ(F(j["Vertices"][3][2]), -5.0f);
    EXPECT_EQ(F(j["TexCoords"][1][0]), 64.0f);  // not scaled here
    EXPECT_EQ(F(j["Colors"][0][2]), 0.25f);
    // Indices zero-based, as stored.
    EXPECT_EQ(j["Faces"][0].get<std::vector<int>>(), (std::vector<int>{0, 1, 2}));
    // The face line lists three vertices, then three texture coordinates, then three colours, all
    // one-based. Its 3 2 1 runs against the vertex order, so mixing up the two index groups would
    // show here.
    EXPECT_EQ(j["FaceTexCoords"][0].get<std::vector<int>>(), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(j["FaceColors"][0].get<std::vector<int>>(), (std::vector<int>{0, 0, 0}));
    // Unit normal of (8,0,2) x (0,8,4) direction: (-16,-32,64) / 73.32..
    const Json& n = j["FaceNormals"][0];
    EXPECT_NEAR(F(n[0]), -16 / std::sqrt(5376.0), 1e-6);
    EXPECT_NEAR(F(n[2]), 64 / std::sqrt(5376.0), 1e-6);
    // Vertex 0 belongs to one triangle only, so averaging over its faces gives that face's normal
    // unchanged.
    EXPECT_EQ(j["VertexNormals"][0], n);
    // The unused vertex: 0 / 0.
    EXPECT_EQ(j["VertexNormals"][3], Json::array({"NaN", "NaN", "NaN"}));
    // A mark of 1 goes with a vertex that the triangle uses; the fourth vertex keeps 0.
    EXPECT_EQ(j["VertexMarks"].get<std::vector<int>>(), (std::vector<int>{1, 1, 1, 0}));
    // Bounds count every vertex, the unused one too.
    EXPECT_EQ(F(j["MaxX"]), 8.0f);
    // Index fields are zero-based: x = 8 belongs to the second vertex, while the largest y and the
    // smallest z both come from the fourth, (-1, 9, -5).
    EXPECT_EQ(j["MaxXIndex"], 1);
    EXPECT_EQ(F(j["MaxY"]), 9.0f);
    EXPECT_EQ(j["MaxYIndex"], 3);
    EXPECT_EQ(F(j["MinX"]), -1.0f);
    EXPECT_EQ(F(j["MinZ"]), -5.0f);
    EXPECT_EQ(j["MinZIndex"], 3);
    // The run had no --recenter, and the key must then be absent rather than zero.
    EXPECT_FALSE(j.contains("Position"));
}

// The box from (2, 4, 6) to (6, 8, 16) has its centroid at (4, 6, 11), which is reported as
// Position and subtracted from the vertices. The first corner becomes (-2, -2, -5), and the bounds
// have to follow: MinZ is 6 - 11 and MaxX is 6 - 4.
TEST_F(MeshCommand, RecenterMovesTheBodyToItsCentroid) {
    const ToolResult r = Run({"mesh", Write("body.gms", BoxBlock({2, 4, 6}, {6, 8, 16})), "--recenter"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const Json j = Json::parse(r.Out);
    EXPECT_EQ(j["Position"], Json::array({4.0, 6.0, 11.0}));
    EXPECT_EQ(F(j["MinZ"]), -5.0f);
    EXPECT_EQ(F(j["MaxX"]), 2.0f);
    EXPECT_EQ(j["Vertices"][0], Json::array({-2.0, -2.0, -5.0}));
}

// Name becomes part of the generated test's name, so it may hold only letters, digits and
// underscores.
struct BadMesh {
    const char* Name;
    const char* Content;
    std::vector<std::string> Options;
    const char* Error;  // expected within stderr
};

class MeshErrors : public VxtoolTest, public ::testing::WithParamInterface<BadMesh> {};

TEST_P(MeshErrors, ExitOneWithTheBoxText) {
    const BadMesh& c = GetParam();
    std::vector<std::string> args{"mesh", Write("bad.gms", c.Content)};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    const ToolResult r = Run(args);
    EXPECT_EQ(r.Status, 1);
    EXPECT_TRUE(r.Out.empty()) << r.Out;
    // A substring is enough, since the message can begin with a path that depends on the test's
    // folder.
    EXPECT_NE(r.Err.find(c.Error), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find(".\n"), std::string::npos) << "the box adds a full stop: " << r.Err;
}

// The blocks of NegativeCount and NotANumber stop at the bad vertex count, as reading must fail
// there. BodyWithoutVertices is well formed and fails because of --recenter: no vertices, no
// centroid.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeshErrors,
    ::testing::Values(
        BadMesh{"VertexIndexPastTheTable", "{\n0 0 4\n3\n0 0 0\n1 0 0\n0 1 0\n0\n0\n1\n1 2 4 1 1 1 1 1 1\n}\n",
                {}, "bad.gms: triangle 1 uses vertex 4, but the mesh has 3 vertices"},
        BadMesh{"NegativeCount", "{\n0 0 4\n-1\n", {}, "Range check error."},
        BadMesh{"NotANumber", "{\n0 0 4\nthree\n", {}, "Invalid numeric input."},
        BadMesh{"BodyWithoutVertices", "{\n0 0 4\n0\n0\n0\n0\n}\n", {"--recenter"},
                "the player body has no vertices"}),
    [](const auto& c) { return std::string(c.param.Name); });

// Here stderr is compared whole, so any additional output would fail the test too.
TEST_F(MeshCommand, MissingFileIsFileNotFound) {
    const ToolResult r = Run({"mesh", Path("none.gms")});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, Path("none.gms") + ": no such file\nFile not found.\n");
}

}  // namespace
}  // namespace test

}  // namespace vx
