#pragma once
// Runs one piece of startup work on every core: the calling thread and one
// thread more per further hardware thread, each handed its number.
#include <functional>

namespace vx {

// Calls Body(k, n) for k = 0 .. n-1, each on its own thread (k = 0 on the
// calling one), and returns once all have returned. n is the number of
// hardware threads (at least 1), or fewer when no more threads can be
// started (none to be had, or no memory for one): Body must get its work
// done with whatever n it is told. When a Body throws (std::bad_alloc
// included), the first exception is rethrown on the calling thread once
// every Body is done.
void RunOnAllCores(const std::function<void(unsigned Worker, unsigned Workers)>& Body);

}  // namespace vx
