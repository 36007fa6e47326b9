// libFuzzer entry of the mesh harness (fuzz/Harness.h).
#include "fuzz/Harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vxfuzz::RunMesh(data, size);
    return 0;
}
