// libFuzzer entry of the bmp24 harness (fuzz/Harness.h).
#include "fuzz/Harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vxfuzz::RunBmp24(data, size);
    return 0;
}
