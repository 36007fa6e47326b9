// RunOnAllCores: memory running out on a worker reaches the caller as the
// error it is, after every worker has finished.
#include <gtest/gtest.h>

#include <atomic>
#include <new>

#include "scene/Workers.h"

namespace vx {

namespace {

TEST(Workers, BadAllocOnAWorkerReachesTheCallerOnceAllAreDone) {
    for (bool onCaller : {false, true}) {
        SCOPED_TRACE(onCaller ? "on the calling thread" : "on the last worker");
        std::atomic<unsigned> finished{0};
        unsigned workers = 0;
        try {
            RunOnAllCores([&](unsigned k, unsigned n) {
                workers = n;
                if (k == (onCaller ? 0 : n - 1)) throw std::bad_alloc();
                ++finished;
            });
            ADD_FAILURE() << "no error";
        } catch (const std::bad_alloc&) {
        }
        EXPECT_EQ(finished.load(), workers - 1);
    }
}

}  // namespace

}  // namespace vx
