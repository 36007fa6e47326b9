// libFuzzer entry of the config harness (fuzz/Harness.h).
#include "fuzz/Harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vxfuzz::RunConfig(data, size);
    return 0;
}
