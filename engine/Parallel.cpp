// The engine's pools: the one rule that sizes them, the shared pool and the
// pools effects keep of their own.

#include "engine/Parallel.h"

#include "engine/Workers.h"

#include <algorithm>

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
