// libFuzzer entry of the lightmap harness (fuzz/Harness.h).
#include "fuzz/Harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vxfuzz::RunLightmap(data, size);
    return 0;
}
