// libFuzzer entry of the lights harness (fuzz/Harness.h).
#include "fuzz/Harness.h"

namespace vx {


}  // namespace vx


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vx::fuzz::RunLights(data, size);
    return 0;
}
