#pragma once
// The crew of threads that scores a dab's tries and lays the accepted dabs
// beside the measuring thread, in an order that gives the one-by-one picture.

#include "effects/painting/stochastic/StochasticRun.h"
#include "engine/Parallel.h"
#include "engine/Progress.h"

#include <new>
#include <system_error>

namespace pv::stochastic {

// The threads beside the measuring one: they score the tries of the dab
// being measured and lay the accepted dabs, each member taking what comes
// next.
//
// Tries: every try's mark and angle are drawn before any is scored and all
// read the same samples, so they can be scored in any order on any thread;
// the dab keeps the first try, in draw order, that brings the canvas closer,
// as scoring them one after another until one does would. The members take
// the tries in order; the measuring thread scores each one still untaken
// once every one before it came out empty. Two jobs alternate, so a member
// still scoring a try past the kept one holds up only the gathering of the
// dab after next.
//
// Drawing: the accepted dabs are laid in the order they were accepted, each
// by whichever member takes it, on a canvas of its own over the same pixels.
// A dab is laid only after every earlier dab whose square meets its own, and
// a dab is measured only after every queued one that meets it: each pixel
// sees the dabs in their order, so the picture is the one the dabs laid one
// after another give, whatever the number of threads. Tries come first: the
// measuring thread waits for them, while a dab can wait in the ring.
//
// Without members the measuring thread scores every try and lays every dab
// itself, in the same order.
//
// Whoever waits, for a try's score, a dab's laying or the next job, spins a
// little and then sleeps until woken (TWaitSpot): on a busy machine a thread
// that spun or yielded through its waits would take the turns of the threads
// it waits for. The measuring thread answers Esc while it waits.
class DabCrew {
public:
    static constexpr int kMaxTries = 16;

    // canvas: the canvas, target its pixels; drawn: the pixels as this
    // thread's drawing leaves them; lattice: the copy of its lattice to keep
    // up to date (or null); members: the threads beside this one.
    DabCrew(SkCanvas* canvas, const SkPixmap& target, const SkPixmap* drawn, Lattice* lattice,
            const std::vector<ISkImage>& stamps, int opacity, const uint8_t* weights, int members)
        : canvas_(canvas), target_(target), drawn_(drawn), lattice_(lattice), stamps_(stamps), weights_(weights),
          members_(std::clamp(members, 0, kMaxMembers))
    {
        paint_.setAntiAlias(true);
        paint_.setAlphaf(float(opacity) / 255.0f);
        for (int t = 0; t < members_; ++t) {
            crew_[size_t(t)].surface =
                SkSurface::MakeRasterDirect(target.base, target.width, target.height, target.rowBytes);
            if (!crew_[size_t(t)].surface) {
                members_ = 0;
                break;
            }
        }
        // The crew starts as a whole: when a thread cannot start, the ones
        // started stop again and the run is refused as out of memory.
        int started = 0;
        try {
            for (; started < members_; ++started) {
                FailMemberStartForTests(started, members_);
                crew_[size_t(started)].thread = std::thread([this, t = started] { Work(crew_[size_t(t)]); });
            }
        } catch (...) {
            members_ = started;
            Stop();
            throw std::bad_alloc();
        }
    }
    ~DabCrew() { Stop(); }
    DabCrew(const DabCrew&) = delete;
    DabCrew& operator=(const DabCrew&) = delete;

    bool HasMembers() const { return members_ > 0; }

    // For tests: the member start that fails (1 the first, 2 the second,
    // -1 the last, 0 none), and the member's work that next runs out of
    // memory (kScoring, kLaying or 0).
    static constexpr int kScoring = 1, kLaying = 2;
    static inline std::atomic<int> failStartForTests{0};
    static inline std::atomic<int> failWorkForTests{0};

    // The samples to gather the next dab on, once no member reads them.
    DabSamples& Samples()
    {
        Job& job = jobs_[size_t((generation_ + 1) & 1)];
        Await([&] { return job.done.load(std::memory_order_acquire) == job.taken; });
        return job.samples;
    }

    // Hands out tries[0, n) of dab d, to be measured on the samples last
    // gathered; Kept() then says which one the dab keeps.
    void Offer(const Dab& d, const DabTry* tries, int n)
    {
        const uint64_t g = ++generation_;
        Job& job = jobs_[size_t(g & 1)];
        n = std::clamp(n, 0, kMaxTries);
        job.dab = d;
        std::copy(tries, tries + n, job.tries.begin());
        job.n.store(n, std::memory_order_relaxed);
        job.first.store(n, std::memory_order_relaxed);
        job.done.store(0, std::memory_order_relaxed);
        for (int k = 0; k < n; ++k)
            job.result[size_t(k)].store(kPending, std::memory_order_relaxed);
        job.claim.store(g << 8, std::memory_order_release);
        if (members_ > 0 && n > 1) {
            published_.store(g);
            Ring();
        }
    }

    // The first of the tries offered last, in draw order, that brings the
    // canvas closer, or -1 when none does.
    int Kept()
    {
        const uint64_t g = generation_;
        Job& job = jobs_[size_t(g & 1)];
        const int n = job.n.load(std::memory_order_relaxed);
        int kept = -1;
        for (int k = 0; k < n; ++k) {
            std::atomic<int8_t>& result = job.result[size_t(k)];
            if (result.load(std::memory_order_acquire) == kPending) {
                // Looked at before it is claimed: a claim that fails still
                // takes the job's cache line from the members scoring it.
                // Every try before this one has its result, so the claim
                // is at this try or past it: untaken, or a member's.
                uint64_t untaken = (g << 8) | uint64_t(k);
                if (job.claim.load(std::memory_order_relaxed) == untaken &&
                    job.claim.compare_exchange_strong(untaken, untaken + 1, std::memory_order_acq_rel))
                    Score(job, k, scratch_);
                else
                    Await([&] { return result.load(std::memory_order_acquire) != kPending; });
            }
            if (result.load(std::memory_order_acquire) == kGains) {
                kept = k;
                break;
            }
        }
        // Nobody takes a try of this job from now on; the ones taken finish
        // before its samples are gathered again.
        job.first.store(0, std::memory_order_relaxed);
        job.taken = int(job.claim.exchange((g << 8) | 0xFF, std::memory_order_acq_rel) & 0xFF);
        RethrowFailure();
        return kept;
    }

    // Lays dab d after the ones accepted before it: here and now, or queued
    // for the members.
    void Push(const DabDraw& d)
    {
        if (members_ == 0) {
            Lay(d, canvas_, paint_);
            if (lattice_)
                lattice_->Update(*drawn_, d.box);
            return;
        }
        const int64_t k = queued_.load(std::memory_order_relaxed);
        // Slot k - kRing is free once its dab is laid.
        if (k >= kRing)
            AwaitLaid(k - kRing);
        Slot& s = ring_[size_t(k % kRing)];
        s.dab = d;
        s.left.store(d.box.left, std::memory_order_relaxed);
        s.top.store(d.box.top, std::memory_order_relaxed);
        s.right.store(d.box.right, std::memory_order_relaxed);
        s.bottom.store(d.box.bottom, std::memory_order_relaxed);
        queued_.store(k + 1);
        Ring();
    }

    // Whether no queued dab can still change the pixels of area.
    bool Clear(const SkIRect& area)
    {
        const int64_t q = queued_.load(std::memory_order_relaxed);
        while (clearBelow_ < q && Laid(clearBelow_))
            ++clearBelow_;
        for (int64_t j = q - 1; j >= clearBelow_; --j)
            if (!Laid(j) && Meet(ring_[size_t(j % kRing)].dab.box, area))
                return false;
        return true;
    }

    // Returns once no queued dab can still change the pixels of area.
    void WaitClear(const SkIRect& area)
    {
        const int64_t q = queued_.load(std::memory_order_relaxed);
        while (clearBelow_ < q && Laid(clearBelow_))
            ++clearBelow_;
        for (int64_t j = q - 1; j >= clearBelow_; --j)
            if (!Laid(j) && Meet(ring_[size_t(j % kRing)].dab.box, area))
                AwaitLaid(j);
    }

    // Returns once every queued dab is laid, so nothing changes the pixels
    // until the next Push; rethrows what stopped a member's work.
    void Drain()
    {
        const int64_t q = queued_.load(std::memory_order_relaxed);
        for (int64_t j = std::max<int64_t>(clearBelow_, q - kRing); j < q; ++j)
            AwaitLaid(j);
        clearBelow_ = q;
        RethrowFailure();
    }

private:
    static constexpr int kMaxMembers = 15;
    static constexpr int64_t kRing = 64;
    static constexpr int8_t kPending = 0, kGains = 1, kEmpty = 2;
    // The crew hands work on for every try and every dab, thousands of times
    // a second: a wait that sleeps at once turns each hand-on into system
    // calls that wake every sleeper, and a quiet run took three times as
    // long. A wait for a score or a dab (kBusySpins, some tens of
    // microseconds) and an idle member's wait for the next job (kIdleSpins,
    // about as long as making a dab ready) spin that long before they sleep,
    // which is still bounded on a busy machine.
    static constexpr int kIdleSpins = 64 * TWaitSpot::kSpins;
    static constexpr int kBusySpins = 16 * TWaitSpot::kSpins;

    struct alignas(64) Job {
        DabSamples samples;
        Dab dab{};
        std::array<DabTry, kMaxTries> tries{};
        int taken = 0; // tries taken before the job closed
        std::atomic<int> n{0};
        std::atomic<int> first{0};      // no try from here on needs scoring
        std::atomic<int> done{0};       // tries taken and scored
        std::atomic<uint64_t> claim{0}; // the job's generation << 8 | the next untaken try; 0xFF once closed
        std::array<std::atomic<int8_t>, kMaxTries> result{};
    };
    struct alignas(64) Slot {
        DabDraw dab{};
        // The box again, for the members' look at the dabs before the one
        // they take: a slot may be refilled meanwhile, once its dab is laid.
        std::atomic<int> left{0}, top{0}, right{0}, bottom{0};
        std::atomic<int64_t> laid{0}; // the dab this slot held last is laid once this passes its index
    };
    struct Member {
        ISkSurface surface;
        DabSamples::Scratch scratch;
        std::thread thread;
    };

    static void FailMemberStartForTests(int t, int members)
    {
        const int fail = failStartForTests.load(std::memory_order_relaxed);
        if (fail != 0 && (fail > 0 ? t == fail - 1 : t == members - 1))
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    static void FailMemberWorkForTests(int what)
    {
        int armed = what;
        if (failWorkForTests.load(std::memory_order_relaxed) == what &&
            failWorkForTests.compare_exchange_strong(armed, 0))
            throw std::bad_alloc();
    }

    // Stops the members once they have laid every queued dab.
    void Stop()
    {
        stop_.store(true);
        work_.Wake();
        for (int t = 0; t < members_; ++t)
            crew_[size_t(t)].thread.join();
    }

    // A member's work that failed: the first failure is kept for the
    // measuring thread, which ends the run with it; the tries and dabs the
    // member took still count as done, so no wait is left hanging.
    void Fail(std::exception_ptr error)
    {
        std::lock_guard<std::mutex> hold(failureLock_);
        if (!failure_)
            failure_ = std::move(error);
        failed_.store(true, std::memory_order_release);
    }
    void RethrowFailure()
    {
        if (!failed_.load(std::memory_order_acquire))
            return;
        std::lock_guard<std::mutex> hold(failureLock_);
        std::rethrow_exception(failure_);
    }

    // Wakes the members asleep.
    void Ring() { work_.Wake(); }

    // The measuring thread's wait for the members' work, ended by Esc too.
    template <typename Ready>
    void Await(Ready&& ready)
    {
        done_.Wait(
            std::forward<Ready>(ready), [] { CheckCancellation(); }, kBusySpins);
    }

    bool Laid(int64_t j) const { return ring_[size_t(j % kRing)].laid.load(std::memory_order_acquire) > j; }

    void AwaitLaid(int64_t j)
    {
        Await([&] { return Laid(j); });
    }

    // The next untaken try of job g, taken, or -1 when there is none.
    static int Claim(Job& job, uint64_t g)
    {
        uint64_t c = job.claim.load(std::memory_order_relaxed);
        do {
            if ((c >> 8) != g || int(c & 0xFF) >= job.n.load(std::memory_order_relaxed))
                return -1;
        } while (!job.claim.compare_exchange_weak(c, c + 1, std::memory_order_acq_rel));
        return int(c & 0xFF);
    }

    bool Gains(Job& job, int k, DabSamples::Scratch& scratch) const
    {
        return job.samples.Gain(job.dab, job.tries[size_t(k)].mark, weights_, job.tries[size_t(k)].rot, scratch) > 0;
    }

    // Scores try k of job: on the measuring thread (member false) a failure
    // leaves at once; a member's failure is kept and the try counts as empty.
    void Score(Job& job, int k, DabSamples::Scratch& scratch, bool member = false)
    {
        int8_t r = kEmpty;
        bool gains = false;
        if (k < job.first.load(std::memory_order_relaxed)) {
            if (!member) {
                gains = Gains(job, k, scratch);
            } else {
                try {
                    FailMemberWorkForTests(kScoring);
                    gains = Gains(job, k, scratch);
                } catch (...) {
                    Fail(std::current_exception());
                }
            }
        }
        if (gains) {
            r = kGains;
            int first = job.first.load(std::memory_order_relaxed);
            while (k < first && !job.first.compare_exchange_weak(first, k, std::memory_order_relaxed)) {}
        }
        job.result[size_t(k)].store(r, std::memory_order_release);
        job.done.fetch_add(1, std::memory_order_release);
        done_.Wake();
    }

    void Lay(const DabDraw& d, SkCanvas* canvas, SkPaint& paint) const
    {
        paint.setColorFilter(SkColorFilters::Blend(d.colour, SkBlendMode::kSrcIn));
        canvas->save();
        canvas->translate(float(d.x), float(d.y));
        canvas->rotate(d.rot * 180.0f / kPi);
        canvas->translate(-float(d.x), -float(d.y));
        canvas->drawImageRect(
            stamps_[size_t(d.mark)], SkRect::MakeWH(float(kStampSide), float(kStampSide)),
            SkRect::MakeLTRB(float(d.x) - d.half, float(d.y) - d.half, float(d.x) + d.half, float(d.y) + d.half),
            SkSamplingOptions::LinearMipmapNearest(), &paint, SkSrcRectConstraint::kFast);
        canvas->restore();
    }

    // Lays dab k once every earlier dab its square meets is laid.
    // A failure is kept for the measuring thread; the dab counts as laid.
    void Draw(SkCanvas* canvas, SkPaint& paint, int64_t k)
    {
        Slot& s = ring_[size_t(k % kRing)];
        const SkIRect box = s.dab.box;
        try {
            for (int64_t j = k - 1; j > k - kRing && j >= 0; --j) {
                if (Laid(j))
                    continue;
                const Slot& o = ring_[size_t(j % kRing)];
                const SkIRect other = SkIRect::MakeLTRB(
                    o.left.load(std::memory_order_relaxed), o.top.load(std::memory_order_relaxed),
                    o.right.load(std::memory_order_relaxed), o.bottom.load(std::memory_order_relaxed));
                // A box read while its slot was refilled is a later dab's, and
                // dab j is laid by then.
                if (Meet(other, box))
                    done_.Wait([&] { return Laid(j); }, kBusySpins);
            }
            // After a failure the picture is dropped: nothing more is laid.
            if (!failed_.load(std::memory_order_relaxed)) {
                FailMemberWorkForTests(kLaying);
                Lay(s.dab, canvas, paint);
                if (lattice_)
                    lattice_->Update(target_, box);
            }
        } catch (...) {
            Fail(std::current_exception());
        }
        s.laid.store(k + 1, std::memory_order_release);
        done_.Wake();
    }

    void Work(Member& me)
    {
        // A member without its canvas still scores and counts its dabs as
        // laid: the measuring thread ends the run with the failure.
        SkCanvas* canvas = nullptr;
        SkPaint paint;
        try {
            canvas = me.surface->getCanvas();
            paint = paint_;
        } catch (...) {
            Fail(std::current_exception());
        }
        uint64_t seen = 0; // the newest job with no try left to take
        for (;;) {
            const uint64_t g = published_.load(std::memory_order_acquire);
            if (g != seen) {
                const int k = Claim(jobs_[size_t(g & 1)], g);
                if (k >= 0) {
                    Score(jobs_[size_t(g & 1)], k, me.scratch, true);
                    continue;
                }
                seen = g;
            }
            int64_t k = next_.load(std::memory_order_relaxed);
            if (k < queued_.load(std::memory_order_acquire)) {
                if (next_.compare_exchange_strong(k, k + 1, std::memory_order_acq_rel))
                    Draw(canvas, paint, k);
                continue;
            }
            if (stop_.load())
                return;
            // Until the measuring thread hands out a try or a dab.
            work_.Wait(
                [&] {
                    return published_.load(std::memory_order_acquire) != seen ||
                           next_.load(std::memory_order_relaxed) < queued_.load(std::memory_order_acquire) ||
                           stop_.load();
                },
                kIdleSpins);
        }
    }

    SkCanvas* canvas_;
    SkPixmap target_;
    const SkPixmap* drawn_;
    Lattice* lattice_;
    const std::vector<ISkImage>& stamps_;
    const uint8_t* weights_;
    SkPaint paint_;
    int members_;
    uint64_t generation_ = 0; // the last job handed out
    int64_t clearBelow_ = 0;  // every queued dab below this is laid
    DabSamples::Scratch scratch_;
    std::array<Job, 2> jobs_{};
    std::array<Slot, kRing> ring_{};
    alignas(64) std::atomic<uint64_t> published_{0}; // the newest job with tries for the members
    alignas(64) std::atomic<int64_t> queued_{0};     // dabs handed to the members
    alignas(64) std::atomic<int64_t> next_{0};       // the next dab for a member to take
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false}; // a member's work failed: failure_ holds why
    std::mutex failureLock_;
    std::exception_ptr failure_;
    TWaitSpot work_; // where idle members wait for a try or a dab
    TWaitSpot done_; // where a thread waits for a try scored or a dab laid
    std::array<Member, kMaxMembers> crew_{};
};

} // namespace pv::stochastic
