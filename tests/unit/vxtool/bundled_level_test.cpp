// The bundled level in data/ loads, bakes and runs in the tool.
#include <fstream>
#include <sstream>

#include "VxtoolRun.h"

namespace vx {

namespace test {
namespace {

// Finds the data folder of the source tree for the tests below. They read from it, and what they
// generate goes to the temporary folder.
class BundledLevel : public VxtoolTest {
protected:
    void SetUp() override {
        VxtoolTest::SetUp();
        // The environment variable wins over the path compiled in; set but empty, it counts as not
        // set.
        const char* source = std::getenv("VX_SOURCE_DIR");
        data_ = (fs::path(source && *source ? source : VX_SOURCE_DIR) / "data").string();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a wrong
        // folder.
        ASSERT_TRUE(fs::exists(fs::path(data_) / "VXcfg.txt")) << data_;
    }
    std::string data_;
};

TEST_F(BundledLevel, SceneLoadsAndBakes) {
    const fs::path d(data_);
    const ToolResult r = Run({"scene", (d / "gms files" / "VXktm1.gms").string(), "--config",
                              (d / "VXcfg.txt").string(), "--lights", (d / "ligths.txt").string()});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(r.Err.empty()) << r.Err;  // every texture is a valid BMP
    const Json j = Json::parse(r.Out);
    EXPECT_GT(j["MeshCount"].get<int>(), 0);
    EXPECT_GT(j["TrianglesKept"].get<long long>(), 0);
    // Loading may drop triangles but never adds any, hence at most and not equal.
    EXPECT_LE(j["TrianglesKept"].get<long long>(), j["TrianglesLoaded"].get<long long>());
    EXPECT_GT(j["TexelCount"].get<long long>(), 0);
}

// A stress level made from the bundled data writes the lit-bake settings
// off; its lightmaps are then exactly those of the same level without the
// settings, and switching shadows on changes them.
TEST_F(BundledLevel, StressLevelBakesPlainUnlessLit) {
    const ToolResult made = Run({"stress", "--triangles", "20000", "--data", data_, Path("stress")});
    ASSERT_EQ(made.Status, 0) << made.Err;
    std::string config;
    {
        std::ifstream in(Path("stress/VXcfg.txt"));
        std::stringstream text;
        text << in.rdbuf();
        config = text.str();
    }
    // Without these lines in the written config, the copy stripped of them below would be the same
    // text and the comparison would prove nothing.
    for (const char* off : {"/ENB_SHDW 0\n", "/SET_SMPL 1\n", "/SET_LRAD 0\n", "/ENB_AOCC 0\n"})
        ASSERT_NE(config.find(off), std::string::npos) << off;
    std::string without;
    std::istringstream lines(config);
    // rfind from position 0 gives 0 only when the line starts with that name, so a nonzero result
    // from all four keeps the line: "/ENB_SHDW 0" gives 0 and is dropped, a line of another
    // setting gives npos and stays.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("/ENB_SHDW", 0) && line.rfind("/SET_SMPL", 0) && line.rfind("/SET_LRAD", 0) &&
            line.rfind("/ENB_AOCC", 0))
            without += line + "\n";
    Write("without.txt", without);
    // Added to the stripped text, so the config has a single ENB_SHDW line.
    Write("shadows.txt", without + "/ENB_SHDW 1\n");

    // Bakes the stress level with one config and returns the bytes of mesh0.bmp, mesh1.bmp and so
    // on, up to the first number with no file. Each call needs a folder of its own, or sheets left
    // by an earlier run could be read as its result.
    const auto sheets = [&](const std::string& configFile, const std::string& dir) {
        const ToolResult r = Run({"scene", Path("stress/gms files/VXktm1.gms"), "--config", configFile,
                                  "--lights", Path("stress/ligths.txt"), "--lightmaps", Path(dir)});
        EXPECT_EQ(r.Status, 0) << r.Err;
        std::vector<std::string> files;
        for (int m = 0; fs::exists(Path(dir + "/mesh" + std::to_string(m) + ".bmp")); ++m) {
            std::ifstream in(Path(dir + "/mesh" + std::to_string(m) + ".bmp"), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            files.push_back(bytes.str());
        }
        return files;
    };
    const std::vector<std::string> written = sheets(Path("stress/VXcfg.txt"), "written");
    // Two empty lists would compare equal, so there must be sheets before the comparison means
    // anything.
    ASSERT_FALSE(written.empty());
    // Compared inside EXPECT_TRUE so that a failure does not print whole images.
    EXPECT_TRUE(written == sheets(Path("without.txt"), "without"));
    EXPECT_FALSE(written == sheets(Path("shadows.txt"), "shadows"));
}

TEST_F(BundledLevel, ReplayRunsFiveFrames) {
    const ToolResult r = Run({"replay", "--frames", "5"}, data_);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::vector<std::string> lines = r.OutLines();
    // One line for the level and one for each of the five frames; fatal, as the lines are indexed
    // below.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(Json::parse(lines[0])["MeshCount"], Json::parse(Run({"scene", data_ + "/gms files/VXktm1.gms"}).Out)["MeshCount"]);
    for (int f = 1; f <= 5; ++f) EXPECT_EQ(Json::parse(lines[f])["frame"], f);
}

}  // namespace
}  // namespace test

}  // namespace vx
