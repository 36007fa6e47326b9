// libFuzzer entry of the mesh harness (fuzz/Harness.h).
#include "fuzz/Harness.h"

namespace vx {


}  // namespace vx


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vx::fuzz::RunMesh(data, size);
    return 0;
}
