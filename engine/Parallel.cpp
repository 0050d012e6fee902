// The engine's pools: the one rule that sizes them, the shared pool and the
// pools effects keep of their own.

#include "engine/Parallel.h"

#include "engine/Workers.h"

#include <tbb/global_control.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace pv {
namespace {
// The workers a benchmark or test set (0: the rule's count from the processors).
std::atomic<int> gPoolWorkers{0};
std::unique_ptr<tbb::task_arena> gPool;
std::mutex gPoolMutex;
} // namespace

int PoolWorkers(PoolSize size, int processors, int setting)
{
    const int wanted = setting > 0 ? setting : std::max(processors - size.reserve, 2);
    return std::max(1, std::min(size.most, wanted));
}

PoolSize BurstPoolSize() { return {std::clamp(ProcessorCount(), 1, 16)}; }

PoolSize EveryProcessorPoolSize() { return {ProcessorCount()}; }

tbb::task_arena& SharedPool()
{
    std::lock_guard guard(gPoolMutex);
    if (!gPool)
        gPool = std::make_unique<tbb::task_arena>(PoolWorkers(kSharedPoolSize, ProcessorCount(), gPoolWorkers.load()));
    return *gPool;
}

void SetSharedPoolWorkers(int workers)
{
    std::lock_guard guard(gPoolMutex);
    gPoolWorkers.store(workers);
    gPool.reset();
}

int SharedPoolWorkers() { return SharedPool().max_concurrency(); }

void StartPoolThreads()
{
    const int threads = int(tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism));
    if (threads < 2)
        return;
    // One piece of work per thread, each waiting for the others to have
    // started, so that no thread can take two pieces and leave a thread
    // unstarted.
    std::atomic<int> started{0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    tbb::task_arena all(threads);
    all.execute([&] {
        tbb::parallel_for(
            tbb::blocked_range<int>(0, threads, 1),
            [&](const tbb::blocked_range<int>&) {
                started.fetch_add(1);
                while (started.load() < threads && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
            },
            tbb::simple_partitioner());
    });
}

int64_t PoolStackSpace()
{
    // The thread that starts them is not one of them; each stack has a guard
    // page and the thread's local storage beside it.
    const auto threads = int64_t(tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism));
    const auto stack = int64_t(tbb::global_control::active_value(tbb::global_control::thread_stack_size));
    return std::max<int64_t>(threads - 1, 0) * (stack + (int64_t(64) << 10));
}

std::shared_ptr<tbb::task_arena> PrivatePool::Get()
{
    std::lock_guard guard(mutex_);
    const int size = own_ > 0 ? own_ : PoolWorkers(size_, ProcessorCount(), gPoolWorkers.load());
    if (!pool_ || pool_->max_concurrency() != size)
        pool_ = std::make_shared<tbb::task_arena>(size);
    return pool_;
}

void PrivatePool::SetWorkers(int workers)
{
    std::lock_guard guard(mutex_);
    own_ = std::max(0, workers);
}

} // namespace pv
