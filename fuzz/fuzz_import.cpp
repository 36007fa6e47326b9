// libFuzzer target: bytes as a model file through the whole import (see
// fuzz/ImportHarness.h).
#include <filesystem>

#include "fuzz/ImportHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dataDir =
        (std::filesystem::path(__FILE__).parent_path().parent_path() / "data").string();
    vx::fuzz::ImportHarness(data, size, dataDir);
    return 0;
}
