// libFuzzer entry of the font harness (fuzz/Harness.h).
#include "fuzz/Harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vxfuzz::RunFont(data, size);
    return 0;
}
