// The stress levels: closed convex solids wound outward, the requested size,
// a ground slab past 16-bit triangle numbers at a million, and "vxtool
// stress" writing a folder the program's own readers accept.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "config/PlayerSettings.h"
#include "lighting/Lights.h"
#include "scene/Level.h"
#include "tests/support/TempDir.h"
#include "tests/support/Vxtool.h"
#include "tests/unit/fastcollide/FastCollideUtil.h"

namespace vx {

namespace {

namespace fs = std::filesystem;

// Every directed edge once and its reverse once (closed, consistently
// wound), and every face normal pointing away from the vertex centroid
// (outward, for a convex solid).
std::string CheckClosedOutward(const levelgen::Mesh& M) {
    // Counts uses of each directed edge: face {0, 1, 2} adds (0, 1), (1, 2) and (2, 0), the % 3
    // closing the loop. A neighbour wound the same way round crosses the shared edge as (1, 0), a
    // separate key.
    std::map<std::pair<int, int>, int> Edges;
    for (const auto& F : M.Faces)
        for (int k = 0; k < 3; ++k) ++Edges[{F[k], F[(k + 1) % 3]}];
    for (const auto& [E, N] : Edges) {
        // Two faces sharing an edge but wound oppositely to each other give the same directed edge
        // twice, so N is 2 and this fails before the reverse is looked up.
        if (N != 1) return "edge used " + std::to_string(N) + " times";
        const auto Back = Edges.find({E.second, E.first});
        if (Back == Edges.end() || Back->second != 1) return "edge without its reverse";
    }
    // C sums the vertices and then becomes their mean, which lies inside a convex solid; a concave
    // one could fail the face test below though wound correctly.
    levelgen::Vec3 C;
    for (const auto& V : M.Vertices) C = {C.X + V.X, C.Y + V.Y, C.Z + V.Z};
    const double Count = double(M.Vertices.size());
    C = {C.X / Count, C.Y / Count, C.Z / Count};
    for (const auto& F : M.Faces) {
        const auto &A = M.Vertices[F[0]], &B = M.Vertices[F[1]], &D = M.Vertices[F[2]];
        const levelgen::Vec3 U{B.X - A.X, B.Y - A.Y, B.Z - A.Z}, W{D.X - A.X, D.Y - A.Y, D.Z - A.Z};
        const levelgen::Vec3 N{U.Y * W.Z - U.Z * W.Y, U.Z * W.X - U.X * W.Z, U.X * W.Y - U.Y * W.X};
        // N is U cross W, left unnormalized because only the sign matters. With A (1, 0, 0), B (1,
        // 1, 0), D (1, 0, 1) and centroid (0.5, 0.5, 0.5), N is (1, 0, 0) and the sum is 0.5:
        // outward. A zero-area face gives 0 and is rejected too.
        if (N.X * (A.X - C.X) + N.Y * (A.Y - C.Y) + N.Z * (A.Z - C.Z) <= 0) return "a face turned inward";
    }
    // The empty string means the mesh passed, so a failed EXPECT_EQ against "" prints the reason.
    return "";
}

TEST(StressLevel, SolidsAreClosedOutwardAndTheCountIsNearTheRequest) {
    for (const long long N : {10000LL, 100000LL}) {
        const levelgen::stress::Level L = levelgen::stress::BuildLevel(N, 3);
        // Strict bounds of 15 percent either way: a request for 10000 must give 8501 to 11499
        // triangles.
        EXPECT_GT(L.Triangles, N * 85 / 100);
        EXPECT_LT(L.Triangles, N * 115 / 100);
        for (const levelgen::Mesh& M : L.Meshes) EXPECT_EQ(CheckClosedOutward(M), "") << M.Name;
        // The same seed gives the same level.
        const levelgen::stress::Level Again = levelgen::stress::BuildLevel(N, 3);
        // The two levels are compared through their written text, with the same texture name
        // passed to both.
        std::ostringstream A, B;
        levelgen::stress::WriteScene(A, L, "t.bmp");
        levelgen::stress::WriteScene(B, Again, "t.bmp");
        EXPECT_EQ(A.str(), B.str());
    }
}

TEST(StressLevel, MillionLevelHasAGroundSlabPastSixteenBits) {
    const levelgen::stress::Level L = levelgen::stress::BuildLevel(1000000, 1);
    EXPECT_GT(L.Triangles, 850000);
    EXPECT_LT(L.Triangles, 1150000);
    // The slab has to be the first mesh, since the checks below read Meshes[0].
    EXPECT_EQ(L.Meshes[0].Name, "ground slab");
    // 65536 faces would still be numbered 0 to 65535 and fit 16 bits; one more is needed to pass
    // them.
    EXPECT_GT(L.Meshes[0].Faces.size(), 65536u);
    EXPECT_EQ(CheckClosedOutward(L.Meshes[0]), "");
}

using test::ToolPath;

// Runs vxtool with Args; returns the exit status and what it printed.
std::pair<int, std::string> RunTool(const std::vector<std::string>& Args) {
    const test::TempDir Scratch;  // for its stdout and stderr
    const test::ToolResult R = test::RunVxtool(Args, "", Scratch.Path());
    return {R.Status, R.Out};
}

TEST(VxtoolStress, WritesALevelFolderTheProgramReads) {
    ASSERT_TRUE(fs::exists(ToolPath())) << "vxtool not built at " << ToolPath();
    test::TempDir Dir;
    const std::string Out = Dir.Path("level");
    const auto [Status, Text] = RunTool({"stress", "--triangles", "12000", "--seed", "7", Out});
    // Stops here on failure, because parse throws on text that is not JSON.
    ASSERT_EQ(Status, 0) << Text;
    const nlohmann::json J = nlohmann::json::parse(Text);
    EXPECT_EQ(J["Folder"], Out);
    // The paths are matched exactly as spelled, ligths.txt included; the readers below open three
    // of them by the same names.
    for (const char* File : {"gms files/VXktm1.gms", "gms files/sandstone.bmp", "meshes/boll.gms",
                             "ligths.txt", "VXcfg.txt", "font.bmp"})
        EXPECT_TRUE(fs::is_regular_file(Out + "/" + File)) << File;
    EXPECT_TRUE(fs::is_directory(Out + "/ScrShts"));

    Level Scene;
    int InvalidTextures = 0;
    Scene.LoadFromFile(Out + "/gms files/VXktm1.gms",
                       [&](const std::string&) { ++InvalidTextures; });
    // Fatal on a mismatch, as the next line indexes element 0.
    ASSERT_EQ(Scene.TextureImages.size(), 1u);
    EXPECT_TRUE(Scene.TextureImages[0].Valid);
    EXPECT_EQ(InvalidTextures, 0);
    EXPECT_EQ(Scene.MeshCount, J["Meshes"].get<int>());
    // The per-mesh counts read back must add up to the total the tool printed.
    long long Loaded = 0;
    for (const Mesh& M : Scene.Meshes) Loaded += M.TriangleCount;
    EXPECT_EQ(Loaded, J["Triangles"].get<long long>());

    LightList Lights;
    Lights.LoadFromFile(Out + "/ligths.txt");
    EXPECT_EQ(Lights.Count, J["Lights"].get<int>());

    PlayerSettings Settings;
    ReadPlayerSettings(Out + "/VXcfg.txt", Settings);
    // 28.5 and 24 are exact in binary floating point, so plain equality works.
    EXPECT_EQ(Settings.Position.X, 28.5f);
    EXPECT_EQ(Settings.Position.Y, 28.5f);
    EXPECT_EQ(Settings.Position.Z, 24.0f);
}

TEST(VxtoolStress, WrongCommandLinesAreUsageErrors) {
    ASSERT_TRUE(fs::exists(ToolPath()));
    EXPECT_EQ(RunTool({"stress", "/tmp/nowhere"}).first, 2);                          // no --triangles
    EXPECT_EQ(RunTool({"stress", "--triangles", "0", "/tmp/nowhere"}).first, 2);      // not positive
    // The leading digits alone would read as 10, so this row requires the whole argument to be a
    // number.
    EXPECT_EQ(RunTool({"stress", "--triangles", "10x", "/tmp/nowhere"}).first, 2);    // not a number
    EXPECT_EQ(RunTool({"stress", "--triangles", "100"}).first, 2);                    // no folder
    // The arguments are well formed here, but the data folder does not exist: status 1 rather than
    // the usage status 2.
    EXPECT_EQ(RunTool({"stress", "--triangles", "100", "--data", "/nonexistent", "/tmp/vxstress-x"}).first, 1);
}

}  // namespace

}  // namespace vx
