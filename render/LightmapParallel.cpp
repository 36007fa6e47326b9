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
//
// Hand-overs are grouped: the caller learns of ready items up to the
// frontier (all items before it are ready) and takes them without locking,
// and it tells the workers of the slots it freed once per group of items.
// Waking a thread costs a system call, too much to pay per triangle.
class OrderedRun {
public:
    OrderedRun(std::size_t count, const OrderedBakeOptions& o,
               const std::function<void(std::size_t, LightmapImage&)>& bake)
        : count_(count),
          window_(std::max<std::size_t>(1, o.Window)),
          batch_(std::max<std::size_t>(1, o.Batch)),
          group_(std::min<std::size_t>(window_, 64)),
          bake_(bake),
          slots_(std::min(count, window_)),
          readyIndex_(slots_.size(), kNone) {}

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

    // Hands every item over in order; rethrows Bake's exception for an item
    // when its turn comes.
    template <class TakeFn>
    void TakeAll(const TakeFn& take) {
        std::size_t known = 0;  // items before this one are known to be ready
        for (std::size_t i = 0; i < count_; ++i) {
            if (i == known || i % group_ == 0) known = Sync(i);
            Slot& slot = slots_[i % window_];
            if (slot.Error) std::rethrow_exception(slot.Error);
            take(i, slot.Image);
        }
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

    // The caller is done with every item before i: frees their slots for the
    // workers and, while item i is not ready, bakes batches itself (it would
    // otherwise sleep, and a sleeping thread may wait long for a core on a
    // busy machine), waiting only when every item up to i is in a worker's
    // hands. Returns the frontier.
    std::size_t Sync(std::size_t i) {
        std::unique_lock<std::mutex> lk(mutex_);
        taken_ = i;
        if (idleWorkers_ > 0 && CanClaim()) workCv_.notify_all();
        while (frontier_ <= i) {
            if (claimed_ < count_ && claimed_ < taken_ + window_) {
                const std::size_t begin = claimed_;
                const std::size_t end = ClaimBatch();
                lk.unlock();
                BakeRange(begin, end);
                lk.lock();
                MarkReady(begin, end);
                continue;
            }
            want_ = i + 1;
            readyCv_.wait(lk, [&] { return frontier_ > i; });
            want_ = kNone;
        }
        return frontier_;
    }

    // A worker wakes for a whole batch (or the rest), not for every slot the
    // caller frees.
    bool CanClaim() const {
        return claimed_ < count_ &&
               taken_ + window_ - claimed_ >= std::min(batch_, count_ - claimed_);
    }

    // Under the lock: the next batch, as far as the window allows.
    std::size_t ClaimBatch() {
        const std::size_t end = std::min({count_, claimed_ + batch_, taken_ + window_});
        claimed_ = end;
        return end;
    }

    void BakeRange(std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            Slot& slot = slots_[i % window_];
            try {
                bake_(i, slot.Image);
            } catch (...) {
                slot.Error = std::current_exception();
            }
        }
    }

    // Under the lock; true when the caller waits for what is now ready.
    bool MarkReady(std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) readyIndex_[i % window_] = i;
        while (frontier_ < count_ && readyIndex_[frontier_ % window_] == frontier_) ++frontier_;
        return want_ != kNone && frontier_ >= want_;
    }

    void Work() {
        for (;;) {
            std::size_t begin, end;
            {
                std::unique_lock<std::mutex> lk(mutex_);
                ++idleWorkers_;
                workCv_.wait(lk, [&] { return stop_ || claimed_ >= count_ || CanClaim(); });
                --idleWorkers_;
                if (stop_ || claimed_ >= count_) return;
                begin = claimed_;
                end = ClaimBatch();
            }
            BakeRange(begin, end);
            bool wake;
            {
                std::lock_guard<std::mutex> lk(mutex_);
                wake = MarkReady(begin, end);
            }
            if (wake) readyCv_.notify_one();
        }
    }

    const std::size_t count_;
    const std::size_t window_;
    const std::size_t batch_;
    const std::size_t group_;
    const std::function<void(std::size_t, LightmapImage&)>& bake_;
    std::vector<Slot> slots_;

    std::mutex mutex_;
    std::condition_variable workCv_;   // workers: room in the window, or stop
    std::condition_variable readyCv_;  // caller: the items it waits for are ready
    std::vector<std::size_t> readyIndex_;  // per slot, the item last made ready in it
    std::size_t claimed_ = 0;   // next index to hand to a worker
    std::size_t taken_ = 0;     // items the caller is done with (told once per group)
    std::size_t frontier_ = 0;  // every item before it is ready
    std::size_t want_ = kNone;  // the caller waits until the frontier reaches it
    unsigned idleWorkers_ = 0;
    bool stop_ = false;

    std::vector<std::thread> workers_;
};

}  // namespace

void BakeInOrder(std::size_t Count, const std::function<void(std::size_t, LightmapImage&)>& Bake,
                 const std::function<void(std::size_t, LightmapImage&)>& Take,
                 const OrderedBakeOptions& Options) {
    unsigned threads = Options.Threads;
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());

    if (Count >= std::max<std::size_t>(1, Options.MinParallel)) {
        OrderedRun run(Count, Options, Bake);
        run.Start(threads);
        if (run.HasWorkers()) {
            run.TakeAll(Take);
            return;
        }
    }
    LightmapImage image;
    for (std::size_t i = 0; i < Count; ++i) {
        Bake(i, image);
        Take(i, image);
    }
}

}  // namespace vx
