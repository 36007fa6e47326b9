#include "scene/Workers.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vx {

void RunOnAllCores(const std::function<void(unsigned, unsigned)>& Body) {
    const unsigned Wanted = std::max(1u, std::thread::hardware_concurrency());
    // The threads wait until every one of them has been started, so that
    // each is told the final count.
    std::mutex Mutex;
    std::condition_variable Started;
    unsigned Workers = 0;  // 0 until all threads are started
    std::exception_ptr Error;
    auto Run = [&](unsigned k) {
        {
            std::unique_lock<std::mutex> Lock(Mutex);
            Started.wait(Lock, [&] { return Workers != 0; });
        }
        try {
            Body(k, Workers);
        } catch (...) {
            std::lock_guard<std::mutex> Lock(Mutex);
            if (!Error) Error = std::current_exception();
        }
    };
    std::vector<std::thread> Threads;
    for (unsigned k = 1; k < Wanted; ++k) {
        // Out of threads or out of memory for one more (std::system_error,
        // std::bad_alloc): go on with those running. Leaving here instead
        // would end the program, with threads still running.
        try {
            Threads.emplace_back(Run, k);
        } catch (const std::exception&) {
            break;
        }
    }
    {
        std::lock_guard<std::mutex> Lock(Mutex);
        Workers = unsigned(Threads.size()) + 1;
    }
    Started.notify_all();
    Run(0);
    for (std::thread& T : Threads) T.join();
    if (Error) std::rethrow_exception(Error);
}

}  // namespace vx
