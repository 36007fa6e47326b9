#include "render/LightmapParallel.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vx {
namespace {

// Shared by the workers and the calling thread; everything below the mutex is
// guarded by it. Slot i % Window holds item i from its claim until the caller
// has taken it; a worker claims i only while i < Taken + Window, so no slot is
// written while the caller reads it.
class OrderedRun {
public:
    OrderedRun(std::size_t count, const OrderedBakeOptions& o,
               const std::function<LightmapImage(std::size_t)>& bake)
        : count_(count),
          window_(std::max<std::size_t>(1, o.Window)),
          batch_(std::max<std::size_t>(1, o.Batch)),
          bake_(bake),
          slots_(std::min(count, window_)),
          ready_(slots_.size(), 0) {}

    ~OrderedRun() { StopAndJoin(); }

    void Start(unsigned threads) {
        for (unsigned k = 0; k < threads; ++k) {
            try {
                workers_.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                break;  // no more threads to be had: go on with those running
            }
        }
    }
    bool HasWorkers() const { return !workers_.empty(); }

    // Waits for item i, then hands it over; rethrows Bake's exception for it.
    template <class TakeFn>
    void TakeNext(std::size_t i, const TakeFn& take) {
        Slot& slot = slots_[i % window_];
        {
            std::unique_lock<std::mutex> lk(mutex_);
            if (!ready_[i % window_]) {
                waitingFor_ = i;
                readyCv_.wait(lk, [&] { return ready_[i % window_] != 0; });
                waitingFor_ = kNone;
            }
        }
        if (slot.Error) std::rethrow_exception(slot.Error);
        take(i, slot.Image);
        slot.Image = LightmapImage{};
        bool wake;
        {
            std::lock_guard<std::mutex> lk(mutex_);
            ready_[i % window_] = 0;
            taken_ = i + 1;
            wake = idleWorkers_ > 0 && claimed_ < count_ && RoomForBatch();
        }
        if (wake) workCv_.notify_all();
    }

    void StopAndJoin() {
        {
            std::lock_guard<std::mutex> lk(mutex_);
            stop_ = true;
        }
        workCv_.notify_all();
        for (std::thread& t : workers_) t.join();
        workers_.clear();
    }

private:
    struct Slot {
        LightmapImage Image;
        std::exception_ptr Error;
    };
    static constexpr std::size_t kNone = ~std::size_t(0);

    // A worker wakes for a whole batch (or the rest), not for every slot the
    // caller frees: fewer wake-ups while the caller is the slower side.
    bool RoomForBatch() const {
        return taken_ + window_ - claimed_ >= std::min({batch_, window_, count_ - claimed_});
    }

    void Work() {
        for (;;) {
            std::size_t begin, end;
            {
                std::unique_lock<std::mutex> lk(mutex_);
                ++idleWorkers_;
                workCv_.wait(lk, [&] { return stop_ || claimed_ >= count_ || RoomForBatch(); });
                --idleWorkers_;
                if (stop_ || claimed_ >= count_) return;
                begin = claimed_;
                end = std::min({count_, begin + batch_, taken_ + window_});
                claimed_ = end;
            }
            for (std::size_t i = begin; i < end; ++i) {
                Slot& slot = slots_[i % window_];
                try {
                    slot.Image = bake_(i);
                } catch (...) {
                    slot.Error = std::current_exception();
                }
            }
            bool wake;
            {
                std::lock_guard<std::mutex> lk(mutex_);
                for (std::size_t i = begin; i < end; ++i) ready_[i % window_] = 1;
                wake = waitingFor_ >= begin && waitingFor_ < end;
            }
            if (wake) readyCv_.notify_one();
        }
    }

    const std::size_t count_;
    const std::size_t window_;
    const std::size_t batch_;
    const std::function<LightmapImage(std::size_t)>& bake_;
    std::vector<Slot> slots_;

    std::mutex mutex_;
    std::condition_variable workCv_;   // workers: room in the window, or stop
    std::condition_variable readyCv_;  // caller: the awaited item is ready
    std::vector<char> ready_;
    std::size_t claimed_ = 0;  // next index to hand to a worker
    std::size_t taken_ = 0;    // items the caller is done with
    std::size_t waitingFor_ = kNone;
    unsigned idleWorkers_ = 0;
    bool stop_ = false;

    std::vector<std::thread> workers_;
};

}  // namespace

void BakeInOrder(std::size_t Count, const std::function<LightmapImage(std::size_t)>& Bake,
                 const std::function<void(std::size_t, LightmapImage&)>& Take,
                 const OrderedBakeOptions& Options) {
    unsigned threads = Options.Threads;
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());

    if (Count >= std::max<std::size_t>(1, Options.MinParallel)) {
        OrderedRun run(Count, Options, Bake);
        run.Start(threads);
        if (run.HasWorkers()) {
            for (std::size_t i = 0; i < Count; ++i) run.TakeNext(i, Take);
            return;
        }
    }
    for (std::size_t i = 0; i < Count; ++i) {
        LightmapImage image = Bake(i);
        Take(i, image);
    }
}

}  // namespace vx
