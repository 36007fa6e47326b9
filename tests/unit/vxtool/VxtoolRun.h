#pragma once
// Runs the built vxtool as a child process and gives its exit status, stdout
// and stderr; a fresh temporary folder per test for the fixture files.
//
// The tool is found next to the test program's build: <build>/tests/test_vxtool
// runs <build>/vxtool (or the program named by the environment variable
// VX_TOOL, when set).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "geometry/Types.h"

namespace vx {

namespace test {

namespace fs = std::filesystem;
using Json = nlohmann::json;

inline std::string ToolPath() {
    if (const char* env = std::getenv("VX_TOOL"); env && *env) return env;
    return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "vxtool").string();
}

struct ToolResult {
    int Status = -1;  // exit status; -1 when the tool did not exit normally
    std::string Out, Err;
    std::vector<std::string> OutLines() const {
        std::vector<std::string> lines;
        std::istringstream in(Out);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
};

inline std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class VxtoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vxtoolXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ASSERT_TRUE(fs::exists(ToolPath())) << "vxtool not built at " << ToolPath();
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Writes bytes to dir_/name (folders created); returns the full path.
    std::string Write(const std::string& name, const std::string& bytes) {
        const fs::path path = dir_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    // Runs vxtool with args in cwd (the temporary folder when empty).
    ToolResult Run(const std::vector<std::string>& args, const std::string& cwd = "") {
        const std::string outFile = PathOf(".stdout"), errFile = PathOf(".stderr");
        const std::string tool = ToolPath();
        const std::string where = cwd.empty() ? dir_.string() : cwd;
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(tool.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ToolResult r;
        const pid_t pid = fork();
        if (pid == 0) {
            const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int in = open("/dev/null", O_RDONLY);
            if (out < 0 || err < 0 || in < 0 || chdir(where.c_str()) != 0) _exit(127);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            execv(tool.c_str(), argv.data());
            _exit(127);
        }
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) != pid) return r;
        r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.Out = Slurp(outFile);
        r.Err = Slurp(errFile);
        return r;
    }

    fs::path dir_;
};

// A JSON number read back as the 32-bit float it stands for.
inline float F(const Json& j) { return static_cast<float>(j.get<double>()); }

// Mesh block text of the axis-aligned box lo..hi: 8 corners (corner v has
// x = hi when bit 0 is set, y with bit 1, z with bit 2), 12 triangles
// counter-clockwise seen from outside, so every face normal points out.
inline std::string BoxBlock(Vec3f lo, Vec3f hi) {
    std::ostringstream s;
    s << "{\n0 0 4\n8\n";
    for (int v = 0; v < 8; ++v)
        s << (v & 1 ? hi.X : lo.X) << ' ' << (v & 2 ? hi.Y : lo.Y) << ' ' << (v & 4 ? hi.Z : lo.Z) << '\n';
    s << "0\n0\n12\n";
    const int tris[12][3] = {{4, 5, 7}, {4, 7, 6}, {0, 2, 3}, {0, 3, 1}, {0, 1, 5}, {0, 5, 4},
                             {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
    for (const auto& t : tris) s << t[0] + 1 << ' ' << t[1] + 1 << ' ' << t[2] + 1 << " 1 1 1 1 1 1\n";
    s << "}\n";
    return s.str();
}

}  // namespace test

}  // namespace vx
