// libFuzzer entry of the walk harness (fuzz/WalkHarness.h): bytes become
// frames of key, mouse and gamepad input on the bundled level, every frame
// checked. The level is loaded once; each input starts from the state
// startup leaves. VX_SOURCE_DIR (the environment's, else the build's) names
// the repository whose data/ folder holds the level.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fuzz/WalkHarness.h"

namespace {

// Frames one input may run at most: long enough to fall out of the level
// and come back, short enough to keep the executions coming.
constexpr long long kMaxFramesPerInput = 20000;

struct Bundled {
    vx::World World;
    std::unique_ptr<vx::fuzz::WalkStart> Start;
};

Bundled& Level() {
    static Bundled* b = [] {
        auto* made = new Bundled;
        const char* env = std::getenv("VX_SOURCE_DIR");
        const std::string root = env && *env ? env : VX_SOURCE_DIR;
        try {
            vx::fuzz::LoadWalkWorld(made->World, root + "/data");
        } catch (const vx::VxError& e) {
            std::fprintf(stderr, "fuzz_walk: cannot load the bundled level: %s\n", e.what());
            std::exit(2);
        }
        made->Start = std::make_unique<vx::fuzz::WalkStart>(made->World);
        return made;
    }();
    return *b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bundled& b = Level();
    b.Start->Restore(b.World);
    const vx::fuzz::WalkOutcome out =
        vx::fuzz::RunWalk(b.World, vx::fuzz::DecodeWalk(data, size), kMaxFramesPerInput);
    if (!out.Fault.empty()) {
        std::fprintf(stderr, "vxfuzz: fault: walk: %s\n", out.Fault.c_str());
        std::fflush(stderr);
        std::abort();
    }
    return 0;
}
