#pragma once
// The vxtool tests' fixture: a fresh temporary folder per test for the
// fixture files, in which the built tool runs (tests/support/Vxtool.h).
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "geometry/Types.h"
#include "tests/support/MeshBuilder.h"
#include "tests/support/TempDir.h"
#include "tests/support/Vxtool.h"

namespace vx {

namespace test {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class VxtoolTest : public TempDirTest {
protected:
    void SetUp() override { ASSERT_TRUE(fs::exists(ToolPath())) << "vxtool not built at " << ToolPath(); }

    // Runs vxtool with args in cwd (the temporary folder when empty).
    ToolResult Run(const std::vector<std::string>& args, const std::string& cwd = "") {
        return RunVxtool(args, cwd.empty() ? Path() : cwd, Path());
    }
};

// A JSON number read back as the 32-bit float it stands for.
inline float F(const Json& j) { return static_cast<float>(j.get<double>()); }

// Mesh block text of the axis-aligned box lo..hi (BoxCorners, BoxTriangles),
// its top face first.
inline std::string BoxBlock(Vec3f lo, Vec3f hi) {
    std::vector<Tri> faces = BoxTriangles();
    std::swap_ranges(faces.begin(), faces.begin() + 2, faces.begin() + 2);
    return BlockText(BoxCorners(lo, hi), faces);
}

}  // namespace test

}  // namespace vx
