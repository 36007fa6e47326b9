// The bundled level in data/ loads, bakes and runs in the tool.
#include "VxtoolRun.h"

namespace vx {

namespace test {
namespace {

class BundledLevel : public VxtoolTest {
protected:
    void SetUp() override {
        VxtoolTest::SetUp();
        const char* source = std::getenv("VX_SOURCE_DIR");
        data_ = (fs::path(source && *source ? source : VX_SOURCE_DIR) / "data").string();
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
    EXPECT_LE(j["TrianglesKept"].get<long long>(), j["TrianglesLoaded"].get<long long>());
    EXPECT_GT(j["TexelCount"].get<long long>(), 0);
}

TEST_F(BundledLevel, ReplayRunsFiveFrames) {
    const ToolResult r = Run({"replay", "--frames", "5"}, data_);
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::vector<std::string> lines = r.OutLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(Json::parse(lines[0])["MeshCount"], Json::parse(Run({"scene", data_ + "/gms files/VXktm1.gms"}).Out)["MeshCount"]);
    for (int f = 1; f <= 5; ++f) EXPECT_EQ(Json::parse(lines[f])["frame"], f);
}

}  // namespace
}  // namespace test

}  // namespace vx
