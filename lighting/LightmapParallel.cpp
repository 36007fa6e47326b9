#include "lighting/LightmapParallel.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace vx {

namespace {

// One ordered bake, shared by the workers and the calling thread; everything
// below the mutex is guarded by it. Slot i % Window holds item i from its claim until the caller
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

    // Makes every worker leave Work() as soon as its current batch is done.
    void Stop() {
        {
            std::lock_guard<std::mutex> lk(mutex_);
            stop_ = true;
        }
        workCv_.notify_all();
    }

    // A worker's part: claims and bakes batches until everything is claimed
    // or the run is stopped.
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
};

// Threads that live from the first parallel bake to the end of the program,
// so that baking mesh after mesh does not start and end threads each time
// (about 50 us a thread here, and each new thread touches fresh memory).
// Runs one job at a time on all its threads: Run hands the job out, Wait
// returns once every thread has finished it.
class WorkerPool {
public:
    explicit WorkerPool(unsigned threads) {
        for (unsigned k = 0; k < threads; ++k) {
            // Out of threads or out of memory for one more (std::system_error,
            // std::bad_alloc): go on with those running. Leaving the
            // constructor instead would end the program, with threads running.
            try {
                threads_.emplace_back([this] { Serve(); });
            } catch (const std::exception&) {
                break;
            }
        }
    }
    ~WorkerPool() {
        {
            std::lock_guard<std::mutex> lk(mutex_);
            quit_ = true;
        }
        jobCv_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned Size() const { return unsigned(threads_.size()); }
    // One caller at a time: held from Run to Wait.
    std::mutex& Use() { return use_; }

    void Run(const std::function<void()>& job) {
        {
            std::lock_guard<std::mutex> lk(mutex_);
            job_ = &job;
            ++generation_;
            finished_ = 0;
        }
        jobCv_.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lk(mutex_);
        doneCv_.wait(lk, [&] { return finished_ == threads_.size(); });
        job_ = nullptr;
    }

private:
    void Serve() {
        uint64_t seen = 0;
        for (;;) {
            const std::function<void()>* job;
            {
                std::unique_lock<std::mutex> lk(mutex_);
                jobCv_.wait(lk, [&] { return quit_ || generation_ != seen; });
                if (quit_) return;
                seen = generation_;
                job = job_;
            }
            (*job)();
            bool last;
            {
                std::lock_guard<std::mutex> lk(mutex_);
                last = ++finished_ == threads_.size();
            }
            if (last) doneCv_.notify_one();
        }
    }

    std::vector<std::thread> threads_;
    std::mutex use_;
    std::mutex mutex_;
    std::condition_variable jobCv_;
    std::condition_variable doneCv_;
    const std::function<void()>* job_ = nullptr;
    uint64_t generation_ = 0;
    std::size_t finished_ = 0;
    bool quit_ = false;
};

// The pool of one worker per hardware thread, made on first use.
WorkerPool& SharedPool() {
    static WorkerPool pool(std::max(1u, std::thread::hardware_concurrency()));
    return pool;
}

void BakeWithPool(WorkerPool& pool, std::size_t count, const OrderedBakeOptions& options,
                  const std::function<void(std::size_t, LightmapImage&)>& bake,
                  const std::function<void(std::size_t, LightmapImage&)>& take) {
    std::lock_guard<std::mutex> use(pool.Use());
    OrderedRun run(count, options, bake);
    const std::function<void()> job = [&run] { run.Work(); };
    // Whatever way TakeAll ends, the workers leave the run before it goes.
    struct Finish {
        WorkerPool& Pool;
        OrderedRun& Run;
        ~Finish() {
            Run.Stop();
            Pool.Wait();
        }
    };
    pool.Run(job);
    Finish finish{pool, run};
    run.TakeAll(take);
}

}  // namespace

void BakeInOrder(std::size_t count, const std::function<void(std::size_t, LightmapImage&)>& bake,
                 const std::function<void(std::size_t, LightmapImage&)>& take,
                 const OrderedBakeOptions& options) {
    if (count >= std::max<std::size_t>(1, options.MinParallel)) {
        if (options.Threads == 0) {
            WorkerPool& pool = SharedPool();
            if (pool.Size() > 0) return BakeWithPool(pool, count, options, bake, take);
        } else {
            WorkerPool pool(options.Threads);
            if (pool.Size() > 0) return BakeWithPool(pool, count, options, bake, take);
        }
    }
    LightmapImage image;
    for (std::size_t i = 0; i < count; ++i) {
        bake(i, image);
        take(i, image);
    }
}

}  // namespace vx
