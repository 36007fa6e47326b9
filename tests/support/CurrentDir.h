#pragma once
// The working directory changed for a scope (the program reads its files from
// it), and changed back at the scope's end.
#include <unistd.h>

#include <climits>
#include <string>

namespace vx::test {

class CurrentDir {
public:
    explicit CurrentDir(const std::string& dir) {
        if (!::getcwd(previous_, sizeof previous_)) previous_[0] = 0;
        ok_ = ::chdir(dir.c_str()) == 0;
    }
    ~CurrentDir() {
        if (previous_[0]) (void)!::chdir(previous_);
    }
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;
    bool ok() const { return ok_; }

private:
    char previous_[PATH_MAX];
    bool ok_ = false;
};

}  // namespace vx::test
