#pragma once
// Startup progress on stderr, once startup has taken longer than half a
// second: on a terminal one line rewritten in place, elsewhere a line per
// stage and per tenth of the work, so that logs stay short.
#include <cstdint>
#include <string>

namespace vx {

class StartupProgress {
public:
    StartupProgress();
    void operator()(const char* stage, long long done, long long total);

private:
    uint32_t start_;
    bool tty_;
    std::string lastStage_;
    int lastTenth_ = -1;
};

}  // namespace vx
