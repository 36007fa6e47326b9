#pragma once
// Where the bundled level's files are: under VX_SOURCE_DIR (the environment's,
// else the one the tests were built with).
#include <cstdlib>
#include <string>

namespace vx::test {

inline std::string DataPath(const std::string& name) {
    const char* env = std::getenv("VX_SOURCE_DIR");
    const std::string root = env && *env ? env : VX_SOURCE_DIR;
    return root + "/data/" + name;
}

}  // namespace vx::test
