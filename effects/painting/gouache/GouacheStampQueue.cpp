// The gouache's pending stamps: batches of stamps and held blobs, each
// painted on the pool once the earlier ones under its box are, while the blob
// loop goes on with the next seeds.

#include "effects/painting/gouache/GouacheRun.h"

#include <algorithm>

namespace pv {

// A batch to print, or a held blob to paint.
struct GouacheRun::PendingStamps::Job {
    Box box;
    std::unique_ptr<StampBatch> batch; // none for a blob
    uint32_t colour = 0;
    int64_t stampPixels = 0;
    size_t bytes = 0;
    uint32_t* work = nullptr;
    std::vector<int32_t> pixels; // a blob's
    int waiting = 0;             // the earlier jobs under its box not yet done
    std::vector<Job*> next;      // the jobs waiting for it
};

GouacheRun::PendingStamps::PendingStamps(GouacheRun& run) : run_(run) {}

GouacheRun::PendingStamps::~PendingStamps()
{
    try {
        wait();
    } catch (...) {}
}

GouacheRun::StampBatch& GouacheRun::PendingStamps::walking()
{
    if (!walking_) {
        std::lock_guard lock(mutex_);
        if (!spare_.empty()) {
            walking_ = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    if (!walking_)
        walking_ = std::make_unique<StampBatch>();
    walking_->clear();
    return *walking_;
}

void GouacheRun::PendingStamps::start(uint32_t colour, int64_t stampPixels, int x0, int y0, int x1, int y1)
{
    auto job = std::make_unique<Job>();
    job->box = {x0, y0, x1, y1};
    job->colour = colour;
    job->stampPixels = stampPixels;
    StampBatch& batch = *walking_;
    // The batch's room is taken here, from this thread's heap, and filled
    // on the pool: the pool's threads would each keep heaps of their own.
    batch.texel.reserve(batch.texels);
    batch.height.reserve(batch.texels);
    batch.span.reserve(batch.spans);
    batch.fade.reserve(size_t(x1 - x0 + 1) * size_t(y1 - y0 + 1));
    job->bytes = batch.bytes();
    job->batch = std::move(walking_);
    bool full;
    {
        std::lock_guard lock(mutex_);
        full = pending_.size() >= kMostPending || batchBytes_ + job->bytes > kMostBatchBytes;
    }
    if (full)
        wait();
    Queue(std::move(job));
}

void GouacheRun::PendingStamps::wait()
{
    if (!started_)
        return;
    auto settle = [this] {
        std::lock_guard lock(mutex_);
        pending_.clear();
        jobs_.clear();
        batchBytes_ = 0;
        started_ = false;
    };
    try {
        GouachePool().execute([&] { group_.wait(); });
    } catch (...) {
        settle();
        throw;
    }
    settle();
}

bool GouacheRun::PendingStamps::holdPaint(int x0, int y0, int x1, int y1, int n)
{
    held_ = {x0, y0, x1, y1};
    if (!started_)
        return false;
    bool under;
    {
        std::lock_guard lock(mutex_);
        under = std::any_of(pending_.begin(), pending_.end(), [&](const Job* job) { return job->box.meets(held_); });
    }
    if (under && n > kMostDeferredPixels) {
        wait();
        return false;
    }
    return under;
}

void GouacheRun::PendingStamps::deferFill(uint32_t* work, const int32_t* pixels, int n, uint32_t colour)
{
    auto job = std::make_unique<Job>();
    job->box = held_;
    job->colour = colour;
    job->work = work;
    job->pixels.assign(pixels, pixels + n);
    Queue(std::move(job));
}

void GouacheRun::PendingStamps::release()
{
    std::lock_guard lock(mutex_);
    spare_.clear();
    walking_.reset();
}

// Takes the job in after every earlier one under its box.
void GouacheRun::PendingStamps::Queue(std::unique_ptr<Job> job)
{
    Job* queued = job.get();
    bool ready;
    {
        std::lock_guard lock(mutex_);
        queued->waiting = 0;
        for (Job* before : pending_)
            if (before->box.meets(queued->box)) {
                before->next.push_back(queued);
                ++queued->waiting;
            }
        ready = queued->waiting == 0;
        pending_.push_back(queued);
        batchBytes_ += queued->bytes;
        jobs_.push_back(std::move(job));
        started_ = true;
    }
    if (ready)
        Spawn(queued);
}

void GouacheRun::PendingStamps::Run(Job& job)
{
    if (job.batch) {
        ReadGouacheStampShares(run_, *job.batch, job.colour, job.stampPixels);
        PrintGouacheStamps(run_, *job.batch, job.stampPixels);
    } else {
        PaintGouachePixels(job.work, job.pixels.data(), job.pixels.size(), job.colour);
    }
    Finish(job);
}

// The job is done: the jobs waiting for nothing else go to the pool, its
// batch is kept for reuse while small.
void GouacheRun::PendingStamps::Finish(Job& job)
{
    constexpr size_t kSpareBatches = 4, kSpareBatchBytes = size_t(4) << 20;
    std::vector<Job*> ready;
    std::unique_ptr<StampBatch> batch;
    {
        std::lock_guard lock(mutex_);
        batch = std::move(job.batch);
        pending_.erase(std::find(pending_.begin(), pending_.end(), &job));
        batchBytes_ -= job.bytes;
        for (Job* after : job.next)
            if (--after->waiting == 0)
                ready.push_back(after);
        if (batch && spare_.size() < kSpareBatches && batch->bytes() <= kSpareBatchBytes) {
            batch->clear();
            spare_.push_back(std::move(batch));
        }
    }
    job.pixels = {};
    for (Job* after : ready)
        Spawn(after);
}

void GouacheRun::PendingStamps::Spawn(Job* job)
{
    GouachePool().execute([&] { group_.run([this, job] { Run(*job); }); });
}

} // namespace pv
