#pragma once
// The shared pool and the parallel loops effects run on it. A loop's body, a
// task group's jobs and a wavefront's blocks run as threads of the caller's
// run (its preview flag, generation and run), so progress and cancellation
// work from inside them.

#include "engine/Progress.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace pv {

// ------------------------------------------------------------------ waits

// One processor's pause inside a spin: lets the other thread of the core run.
inline void SpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Where threads of a run wait for each other's work (a mark drawn, a try
// scored, a dab laid, a job handed out). A waiter looks at its condition
// through a short spin, since most such waits end within microseconds, and
// then sleeps until it is woken or a slice has passed, looking again each
// time: no wake-up it misses can hold it for longer than a slice, and the
// check it runs between slices lets a run's own thread answer Esc. Sleeping
// gives the processor to whatever else runs on a busy machine, where a spin
// or a yield would keep taking its turns.
//
// The wake-up itself is made correct rather than fast: a waiter counts itself
// in under the lock before its last look and a waker that finds it counted
// wakes it under the same lock, with a full fence on both sides between the
// condition and the count, so that whatever order the condition's own store
// has, either the waiter sees the condition or the waker sees the waiter.
class TWaitSpot {
public:
    static constexpr std::chrono::microseconds kSlice{2000};
    // Pauses spent looking before the first sleep: about as long as a
    // system call's round trip, so a wait that ends soon costs no sleep.
    static constexpr int kSpins = 256;

    TWaitSpot() = default;
    TWaitSpot(const TWaitSpot&) = delete;
    TWaitSpot& operator=(const TWaitSpot&) = delete;

    // Returns once ready() holds. check() runs between slices of sleep
    // (CheckCancellation on a run's thread, whose abort then ends the wait).
    template <typename Ready, typename Check>
    void Wait(Ready&& ready, Check&& check, int spins = kSpins)
    {
        for (int spin = 0; spin < spins; ++spin) {
            if (ready())
                return;
            SpinPause();
        }
        std::unique_lock<std::mutex> hold(mutex_);
        for (;;) {
            sleepers_.fetch_add(1, std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            if (ready()) {
                sleepers_.fetch_sub(1, std::memory_order_relaxed);
                return;
            }
            woken_.wait_for(hold, kSlice);
            sleepers_.fetch_sub(1, std::memory_order_relaxed);
            if (ready())
                return;
            hold.unlock();
            check();
            hold.lock();
        }
    }
    template <typename Ready>
    void Wait(Ready&& ready, int spins = kSpins)
    {
        Wait(std::forward<Ready>(ready), NoCheck{}, spins);
    }

    // Wakes the threads asleep here: called after making what they wait for
    // true. Costs a fence when nobody sleeps.
    void Wake()
    {
        std::atomic_thread_fence(std::memory_order_seq_cst);
        if (sleepers_.load(std::memory_order_relaxed) == 0)
            return;
        {
            const std::lock_guard<std::mutex> hold(mutex_);
        }
        woken_.notify_all();
    }

private:
    struct NoCheck {
        void operator()() const {}
    };

    std::mutex mutex_;
    std::condition_variable woken_;
    std::atomic<int> sleepers_{0};
};

// ------------------------------------------------------------------ pool sizes

// How many workers a pool has, the one rule for every pool of the engine: the
// processors the process may use, less the ones the pool leaves to the window
// and the run's own thread (`reserve`), never fewer than two (a machine of one
// still overlaps a pass with the window) and never more than the pool's
// `most`. Once a benchmark or test sets the workers, every pool takes that
// count instead, still up to its most, so one setting reaches all of them.
struct PoolSize {
    int most;
    int reserve = 0;
};
int PoolWorkers(PoolSize size, int processors, int setting);

// The pools' sizes. The shared pool, which every parallel loop runs on unless
// it names another: twelve at most, two processors left over.
inline constexpr PoolSize kSharedPoolSize{12, 2};
// A pool for passes that keep the machine busy only in bursts between serial
// steps (smooth painting's matching, the space filling's size passes): every
// processor, up to sixteen.
PoolSize BurstPoolSize();
// A pool of one worker per processor, however many: Stochastic painting's
// crew, whose members each lay dabs on a canvas of their own.
PoolSize EveryProcessorPoolSize();
// Gouache painting's layers: eight at most, its strokes' work comes in
// batches too small to feed more.
inline constexpr PoolSize kGouachePoolSize{8};

// The shared pool. Benchmarks and tests may set the workers (0 restores the
// default), which every pool then takes.
tbb::task_arena& SharedPool();
void SetSharedPoolWorkers(int workers);
int SharedPoolWorkers();

// Starts every thread the pools may use, once, while the process starts. The
// thread library starts its threads as work first asks for them, and one
// whose stack cannot be allocated then (a large picture held, the memory the
// process may use nearly spent) ends the program from inside the library,
// where no error reaches the caller. Waits a bounded while for them.
void StartPoolThreads();

// The address space the stacks of the threads StartPoolThreads starts take.
int64_t PoolStackSpace();

// A pool of an effect's own, for work that wants a worker count other than
// the shared pool's. SetWorkers gives the pool a count of its own instead of
// the rule's (0 drops it).
// Sizes change between runs: the pool is made again when its size no longer
// matches, and a run that holds the pool it got keeps it.
class PrivatePool {
public:
    explicit PrivatePool(PoolSize size) : size_{std::max(1, size.most), std::max(0, size.reserve)} {}
    PrivatePool(const PrivatePool&) = delete;
    PrivatePool& operator=(const PrivatePool&) = delete;

    std::shared_ptr<tbb::task_arena> Get();
    void SetWorkers(int workers);

private:
    std::mutex mutex_;
    PoolSize size_;
    int own_ = 0;
    std::shared_ptr<tbb::task_arena> pool_;
};

// The run the calling thread works for (its preview flag, generation and
// run, Progress.h), captured where it is made so that pool threads working
// for that run report and check for cancellation as the run's own thread does.
class TRunContext {
public:
    TRunContext() = default;
    // Calls body() as a thread of this run.
    template <typename Body>
    decltype(auto) Enter(Body&& body) const
    {
        PreviewScope scope(preview_, generation_, runId_);
        return body();
    }

private:
    bool preview_ = ThreadIsPreview;
    int generation_ = ThreadPreviewGeneration;
    int runId_ = ThreadRunId;
};

// A thread that waits for a loop's or a group's last pieces runs pending pieces
// of the pool meanwhile, any loop's unless the wait is isolated. So a piece
// never waits for another piece or for the thread that waits for it, except
// in a crew that keeps to this: its members wait for their lead, so the lead
// runs its own parallel work isolated (tbb::this_task_arena::isolate) and
// the crew's loop is an isolated one, whose waiting caller runs only the
// crew's pieces; none of them then runs on a stack beneath a thread it waits
// for.

// Jobs on a pool (the shared one unless named) beside this thread, each run
// as a thread of the run that made the group. Wait rethrows what a job raised
// (an abort); leaving without waiting still waits, since the jobs may read
// what the caller is about to free, and drops their failure: another one is
// then already on its way to the caller.
class TaskGroup {
public:
    TaskGroup() : pool_(SharedPool()) {}
    explicit TaskGroup(tbb::task_arena& pool) : pool_(pool) {}
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;
    ~TaskGroup()
    {
        try {
            Wait();
        } catch (...) {}
    }

    template <typename Job>
    void Run(Job&& job)
    {
        pool_.execute([&] { group_.run([context = context_, job = std::forward<Job>(job)] { context.Enter(job); }); });
    }
    void Wait()
    {
        pool_.execute([&] { group_.wait(); });
    }

private:
    tbb::task_arena& pool_;
    TRunContext context_;
    tbb::task_group group_;
};

// Two bodies side by side on the shared pool, both as threads of the caller's run.
template <typename A, typename B>
void ParallelInvoke(A&& a, B&& b)
{
    const TRunContext context;
    SharedPool().execute([&] { tbb::parallel_invoke([&] { context.Enter(a); }, [&] { context.Enter(b); }); });
}

namespace detail {

// The loop of ParallelForRangeIn; an isolated loop's caller, while it waits
// for the last pieces, runs nothing but pieces of the same loop. Isolation
// has to be set up inside the arena: the arena's entry starts afresh.
template <typename Body>
void PoolLoop(tbb::task_arena& pool, int begin, int end, Body& body, int grain, bool isolated)
{
    if (end <= begin)
        return;
    const TRunContext context;
    auto loop = [&] {
        tbb::parallel_for(tbb::blocked_range<int>(begin, end, grain > 0 ? grain : 1),
                          [&](const tbb::blocked_range<int>& r) { context.Enter([&] { body(r.begin(), r.end()); }); });
    };
    pool.execute([&] {
        if (isolated)
            tbb::this_task_arena::isolate(loop);
        else
            loop();
    });
}

} // namespace detail

// Parallel loop over [begin, end) on the given pool. The body receives
// sub-ranges (lo, hi) and runs with the caller's preview flag and generation;
// an abort raised in the body reaches the caller as the same abort.
template <typename Body>
void ParallelForRangeIn(tbb::task_arena& pool, int begin, int end, Body&& body, int grain = 1)
{
    detail::PoolLoop(pool, begin, end, body, grain, false);
}

// The same loop whose caller, while it waits for the last pieces, runs
// nothing else: for a caller that must not be held up by longer work
// waiting on the pool.
template <typename Body>
void IsolatedParallelForRangeIn(tbb::task_arena& pool, int begin, int end, Body&& body, int grain = 1)
{
    detail::PoolLoop(pool, begin, end, body, grain, true);
}

// The same loop on the shared pool.
template <typename Body>
void ParallelForRange(int begin, int end, Body&& body, int grain = 1)
{
    detail::PoolLoop(SharedPool(), begin, end, body, grain, false);
}

// A loop's share of a run's phase: as the loop's pieces finish, the bar shows
// the phase `from` + (`to` - `from`) x the part of the loop done.
struct TPhaseShare {
    const TRunPhases& phases;
    size_t phase;
    double from = 0, to = 1;
};

// The same loop, moving the bar through its share of a phase as it goes.
template <typename Body>
void ParallelForRange(const TPhaseShare& share, int begin, int end, Body&& body, int grain = 1)
{
    if (share.phases.Preview()) {
        detail::PoolLoop(SharedPool(), begin, end, body, grain, false);
        return;
    }
    std::atomic<int64_t> done{0};
    const double total = double(std::max(1, end - begin));
    auto reporting = [&](int lo, int hi) {
        body(lo, hi);
        const int64_t now = done.fetch_add(hi - lo, std::memory_order_relaxed) + (hi - lo);
        share.phases.Report(share.phase, share.from + (share.to - share.from) * (double(now) / total));
    };
    detail::PoolLoop(SharedPool(), begin, end, reporting, grain, false);
}

// The same loop for a body that reads buffers its caller keeps per thread:
// another task the waiting caller picked up could refill them under the
// pieces still reading them.
template <typename Body>
void IsolatedParallelForRange(int begin, int end, Body&& body, int grain = 1)
{
    detail::PoolLoop(SharedPool(), begin, end, body, grain, true);
}

// Parallel loop calling body(i) for every index.
template <typename Body>
void ParallelFor(int begin, int end, Body&& body)
{
    ParallelForRange(begin, end, [&](int lo, int hi) {
        for (int i = lo; i < hi; ++i)
            body(i);
    });
}

// A wavefront over a grid of blocks, strips across and blocks down: body(s,
// b) runs once (s - 1, b) and (s + 1, b - 1) are done, and through them every
// block of earlier rounds of the strips near it. Neighbouring strips never run
// at the same time; strips two or more apart run side by side. For work that
// one thread would do strip after strip within a block, block after block,
// where a block reads what its left neighbour wrote in the same block and its
// right neighbour in the block before. One strip runs its blocks in order on
// the caller. The blocks run on the given pool.
template <typename Body>
void ParallelWavefrontIn(tbb::task_arena& pool, int strips, int blocks, Body&& body)
{
    if (strips <= 0 || blocks <= 0)
        return;
    if (strips == 1) {
        for (int b = 0; b < blocks; ++b)
            body(0, b);
        return;
    }
    // Per block, how many of the blocks it waits for are not yet done.
    const size_t count = size_t(strips) * size_t(blocks);
    std::unique_ptr<std::atomic<int>[]> pending(new std::atomic<int>[count]);
    for (int b = 0; b < blocks; ++b)
        for (int s = 0; s < strips; ++s)
            pending[size_t(b) * size_t(strips) + size_t(s)].store(int(s > 0) + int(b > 0 && s + 1 < strips),
                                                                  std::memory_order_relaxed);
    TaskGroup group(pool);
    // Runs a block, then whichever block it was the last one to wait for;
    // a second such block goes to the pool.
    struct Runner {
        int strips, blocks;
        std::atomic<int>* pending;
        TaskGroup* group;
        std::remove_reference_t<Body>* body;
        bool Ready(int s, int b) const
        {
            return pending[size_t(b) * size_t(strips) + size_t(s)].fetch_sub(1, std::memory_order_acq_rel) == 1;
        }
        void operator()(int s, int b) const
        {
            while (s >= 0) {
                (*body)(s, b);
                int nextS = -1, nextB = 0;
                if (s + 1 < strips && Ready(s + 1, b)) {
                    nextS = s + 1;
                    nextB = b;
                }
                if (s > 0 && b + 1 < blocks && Ready(s - 1, b + 1)) {
                    if (nextS < 0) {
                        nextS = s - 1;
                        nextB = b + 1;
                    } else {
                        const Runner self = *this;
                        group->Run([self, s, b] { self(s - 1, b + 1); });
                    }
                }
                s = nextS;
                b = nextB;
            }
        }
    };
    const Runner runner{strips, blocks, pending.get(), &group, &body};
    group.Run([runner] { runner(0, 0); });
    group.Wait();
}

// The same wavefront on the shared pool.
template <typename Body>
void ParallelWavefront(int strips, int blocks, Body&& body)
{
    ParallelWavefrontIn(SharedPool(), strips, blocks, std::forward<Body>(body));
}

} // namespace pv
