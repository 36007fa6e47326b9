// libFuzzer entry of the scene harness (fuzz/Harness.h).
#include "fuzz/Harness.h"

namespace vx {


}  // namespace vx


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vx::fuzz::RunScene(data, size);
    return 0;
}
