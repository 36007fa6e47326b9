#pragma once
// Runs the built vxtool as a child process and gives its exit status, stdout
// and stderr.
//
// The tool is found next to the test program's build: <build>/tests/test_<x>
// runs <build>/vxtool (or the program named by the environment variable
// VX_TOOL, when set).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace vx {

namespace test {

inline std::string ToolPath() {
    if (const char* env = std::getenv("VX_TOOL"); env && *env) return env;
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "vxtool")
        .string();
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

// Runs vxtool with args in the folder cwd (this process's own when empty),
// stdin from /dev/null; stdout and stderr pass through the files .stdout and
// .stderr in the folder scratch.
inline ToolResult RunVxtool(const std::vector<std::string>& args, const std::string& cwd,
                            const std::string& scratch) {
    const std::string outFile = scratch + "/.stdout", errFile = scratch + "/.stderr";
    const std::string tool = ToolPath();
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
        if (out < 0 || err < 0 || in < 0 || (!cwd.empty() && chdir(cwd.c_str()) != 0)) _exit(127);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(tool.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return r;
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.Out = ReadFileBytes(outFile);
    r.Err = ReadFileBytes(errFile);
    return r;
}

}  // namespace test

}  // namespace vx
