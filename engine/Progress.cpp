// Progress, preview and cancellation: what every effect calls to learn whether
// it should stop, to report a percentage and to push intermediate pictures.
// All window work happens in queued calls; an effect never waits for the UI.

#include "engine/Progress.h"

#include "engine/Effect.h"

#include "platform/system/Numbers.h"
#include "platform/system/Threads.h"

#include <algorithm>
#include <cstring>

namespace pv {

thread_local bool ThreadIsPreview = false;
thread_local int ThreadPreviewGeneration = 0;
thread_local int ThreadRunId = 0;
thread_local double ThreadPreviewScale = 1.0;
std::atomic<uint32_t> LastProgressTick{0};

namespace {

constexpr uint32_t kProgressWindowMs = 50;
constexpr uint32_t kPreviewWindowMs = 120;

// A value a run reports on the bar: 0..100 shows, any other hides the bar
// only. The engine goes idle at the run's ending alone, once the picture is
// stored and recorded.
void ShowRunProgress(TEngineHost* host, int percent)
{
    if (percent >= 0 && percent <= 100)
        host->UpdateProgressBar(percent);
    else
        host->HideProgressBar();
}

// Queues a run's bar value on the UI thread, shown only if the main window
// still exists when it runs and only while the run that sent it is the
// current one: a late value of an older run must not touch a newer run's bar.
void QueueProgressBar(TEngineHost* host, int percent)
{
    const int runId = ThreadRunId;
    RunOnUIQueued(
        [percent, runId] {
            TEngineHost* h = EngineHost();
            if (h && h->FCurrentRunId.load() == runId)
                ShowRunProgress(h, percent);
        },
        host->QueuedCallContext());
}

} // namespace

bool ThrottleProgress(std::atomic<uint32_t>& last, uint32_t windowMs, int percent)
{
    const uint32_t now = GetTickMs();
    if (now - last.load(std::memory_order_relaxed) <= windowMs && percent >= 1 && percent <= 100)
        return false;
    last.store(now, std::memory_order_relaxed);
    return true;
}

int PreviewScaledLength(int pixels, int minimum)
{
    if (ThreadPreviewScale == 1.0)
        return pixels;
    return std::max(minimum, Round(pixels * ThreadPreviewScale));
}

TPictureAround FindPictureAround(const ISkImage& crop)
{
    ISkImage whole;
    int x = 0, y = 0;
    RunOnUISync([&] {
        if (const TEngineHost* host = EngineHost()) {
            whole = host->FSkSourceImage;
            x = host->PreviewStartX.load();
            y = host->PreviewStartY.load();
        }
    });
    SkPixmap wp, cp;
    if (!whole || !crop || whole == crop || !whole->peekPixels(wp) || !crop->peekPixels(cp) || !wp.valid() ||
        !cp.valid())
        return {};
    const SkIRect place = SkIRect::MakeXYWH(x, y, cp.width, cp.height);
    if (!SkIRect::MakeWH(wp.width, wp.height).contains(place) || (cp.width == wp.width && cp.height == wp.height))
        return {};
    for (int r = 0; r < cp.height; ++r)
        if (std::memcmp(cp.row(r), wp.row(y + r) + x, size_t(cp.width) * 4) != 0)
            return {};
    return {whole, place};
}

bool IsEffectCancelled()
{
    TEngineHost* host = EngineHost();
    if (!host)
        return false;
    if (ThreadIsPreview)
        return ThreadPreviewGeneration != host->FPreviewGeneration.load(std::memory_order_relaxed);
    return host->Cancel.load(std::memory_order_relaxed);
}

bool UserCancelRequested()
{
    const TEngineHost* host = EngineHost();
    return host && host->Cancel.load(std::memory_order_relaxed);
}

void CheckCancellation()
{
    if (!IsEffectCancelled())
        return;
    if (TEngineHost* host = EngineHost())
        QueueProgressBar(host, 101);
    throw EAbort();
}

void SafeUpdateProgress(int Percent)
{
    CheckCancellation();
    TEngineHost* host = EngineHost();
    if (!host)
        return; // nothing would show it: headless runs skip the throttle entirely
    if (ThrottleProgress(LastProgressTick, kProgressWindowMs, Percent))
        QueueProgressBar(host, Percent);
}

void SafeUpdatePreview(const ISkSurface& Surface, int Percent)
{
    TEngineHost* host = EngineHost();
    if (host && ThreadIsPreview && ThreadPreviewGeneration != host->FPreviewGeneration.load(std::memory_order_relaxed))
        throw EAbort();
    if (IsEffectCancelled())
        throw EAbort();
    if (!host)
        return;
    host->ProgressPercent.store(Percent, std::memory_order_relaxed);
    if (!ThrottleProgress(LastProgressTick, ThreadIsPreview ? kPreviewWindowMs : kProgressWindowMs, Percent))
        return;
    if (!Surface)
        return;

    ISkImage snapshot = Surface->makeImageSnapshot();
    const bool fromPreview = ThreadIsPreview;
    const int generation = ThreadPreviewGeneration;
    RunOnUIQueued(
        [snapshot = std::move(snapshot), fromPreview, generation, Percent] {
            TEngineHost* h = EngineHost();
            if (!h)
                return;
            if (fromPreview && generation != h->FPreviewGeneration.load())
                return;
            h->ShowPreviewBox(snapshot, Percent);
        },
        host->QueuedCallContext());
}

void ShowPreviewBoxIfCurrent(const ISkImage& snapshot, int generation)
{
    TEngineHost* host = EngineHost();
    if (!host || !snapshot || host->Cancel.load() || host->FPreviewGeneration.load() != generation)
        return;
    host->ShowPreviewBox(snapshot, host->ProgressPercent.load());
}

void ShowIntermediateResult(const ISkImage& Image, int Percent)
{
    TEngineHost* host = EngineHost();
    if (!host || host->IsDestroying())
        return;
    if (!host->FManualBrushOpen) {
        host->FSkImage = Image;
        host->RedrawCanvas();
    }
    if (Percent >= 0)
        ShowRunProgress(host, Percent);
}

void QueueIntermediateResult(ISkImage Snapshot, int Percent, WhenCancelled cancelled)
{
    TEngineHost* host = EngineHost();
    if (!host || !Snapshot)
        return;
    const int runId = ThreadRunId;
    RunOnUIQueued(
        [snap = std::move(Snapshot), Percent, cancelled, runId] {
            const TEngineHost* h = EngineHost();
            if (h && h->FCurrentRunId.load() == runId && (cancelled == WhenCancelled::Show || !h->Cancel.load()))
                ShowIntermediateResult(snap, Percent);
        },
        host->QueuedCallContext());
}

void ShowIntermediateResultSync(const ISkImage& Image, int Percent, WhenCancelled cancelled)
{
    if (!EngineHost())
        return;
    RunOnUISync([&] {
        const TEngineHost* h = EngineHost();
        if (h && (cancelled == WhenCancelled::Show || !h->Cancel.load()))
            ShowIntermediateResult(Image, Percent);
    });
}

void QueueCanvasRedraw()
{
    TEngineHost* host = EngineHost();
    if (!host)
        return;
    RunOnUIQueued(
        [] {
            if (TEngineHost* h = EngineHost())
                h->RedrawCanvas();
        },
        host->QueuedCallContext());
}

void ReportProgressBarSync(int Percent)
{
    if (!EngineHost())
        return;
    const int runId = ThreadRunId;
    RunOnUISync([runId, Percent] {
        TEngineHost* host = EngineHost();
        if (host && host->FCurrentRunId.load() == runId)
            ShowRunProgress(host, Percent);
    });
}

void QueueRunProgressBar(int Percent)
{
    if (TEngineHost* host = EngineHost())
        QueueProgressBar(host, Percent);
}

void ReportEffectProgress(const ISkSurface& Dest, bool Preview, int Percent)
{
    if (Preview)
        SafeUpdatePreview(Dest, Percent);
    else
        SafeUpdateProgress(Percent);
}

void ReportEffectFinished(const ISkSurface& Dest, bool Preview)
{
    if (Preview) {
        LastProgressTick = 0;
        SafeUpdatePreview(Dest, 101);
    } else {
        SafeUpdateProgress(101);
    }
}

void TRunPhases::Step(const ISkSurface& picture, int percent) const
{
    ReportEffectProgress(picture, preview_, percent);
}

void TRunPhases::Finish() const { ReportEffectFinished(picture_, preview_); }

void TRunPhases::Enter(size_t k) const
{
    if (k < starts_.size())
        Bar(starts_[k]);
}

void TRunPhases::Report(size_t k, double done) const
{
    if (k >= starts_.size())
        return;
    const int from = starts_[k], to = k + 1 < starts_.size() ? starts_[k + 1] : 100;
    Bar(from + Round(double(to - from) * std::clamp(done, 0.0, 1.0)));
}

void TRunPhases::Bar(int percent) const
{
    if (!preview_)
        SafeUpdateProgress(percent);
}

void TRunPhases::BarNow(int percent) const
{
    if (!preview_)
        ReportProgressBarSync(percent);
}

void TRunPhases::ShowResult(const ISkSurface& picture, int percent, WhenCancelled cancelled) const
{
    // Without a main window nothing would show the picture: no snapshot.
    if (!preview_ && picture && EngineHost())
        QueueIntermediateResult(picture->makeImageSnapshot(), percent, cancelled);
}

void TRunPhases::ShowResultNow(const ISkImage& picture, int percent, WhenCancelled cancelled) const
{
    if (!preview_)
        ShowIntermediateResultSync(picture, percent, cancelled);
}

void TRunPhases::ShowResultNow(const ISkSurface& picture, int percent, WhenCancelled cancelled) const
{
    if (preview_ || !picture || !EngineHost())
        return;
    if (const ISkImage snapshot = picture->makeImageSnapshot())
        ShowIntermediateResultSync(snapshot, percent, cancelled);
}

void TRunPhases::ShowResultNowWhileRegistered(const ISkSurface& picture, int percent) const
{
    if (!ShowsResults() || !picture)
        return;
    const ISkImage snapshot = picture->makeImageSnapshot();
    RunOnUISync([&snapshot, percent] {
        const TEngineHost* host = EngineHost();
        if (host && host->FCurrentEffectNumber.load() != -1)
            ShowIntermediateResult(snapshot, percent);
    });
}

void TRunPhases::Redraw() const
{
    if (!preview_)
        QueueCanvasRedraw();
}

bool TRunPhases::Cancelled() const { return !preview_ && IsEffectCancelled(); }

bool TRunPhases::ShowsResults() const { return !preview_ && EngineHost(); }

bool TRunPhases::ShowsPreviews() const { return preview_ && EngineHost(); }

void TRunPhases::ShowPreviewNow(const ISkImage& picture, int generation)
{
    RunOnUISync([&picture, generation] { ShowPreviewBoxIfCurrent(picture, generation); });
}

void TRunPhases::PreviewStep(const ISkSurface& picture, int percent) const
{
    if (preview_)
        SafeUpdatePreview(picture, percent);
}

void TRunPhases::FinishPreview() const
{
    if (preview_)
        ReportEffectFinished(picture_, true);
}

void TRunPhases::PreviewRedraw() const
{
    if (preview_)
        QueueCanvasRedraw();
}

std::string PreviewPercentText(int percent) { return std::to_string(percent) + "%"; }
bool PreviewPercentVisible(int percent) { return percent >= 1 && percent <= 100; }

} // namespace pv
