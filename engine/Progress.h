#pragma once
// Progress, preview and cancellation: which run a thread works for, the
// throttled progress and preview pushes, and the cancel checks effects call.

#include "platform/graphics/SkImage.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace pv {

// Per-thread: whether the thread renders a preview, and for which generation.
extern thread_local bool ThreadIsPreview;
extern thread_local int ThreadPreviewGeneration;
// Per-thread: the full render this thread works for (0 for previews and direct runs).
extern thread_local int ThreadRunId;
// Per-thread: the scale a preview is painted at (1 in full renders and in
// previews painted pixel for pixel). A preview of a region larger than the
// box is painted scaled down to the box; the effects that allow it multiply
// their sizes in pixels (strokes, tiles, radii) by this value, so the preview
// looks like the full render seen at the box's zoom.
extern thread_local double ThreadPreviewScale;
// A length of the full render in pixels as the current preview paints it:
// scaled by ThreadPreviewScale and rounded, never below `minimum`; unchanged
// at scale 1.
int PreviewScaledLength(int pixels, int minimum = 1);
// A preview crop's place in the main window's whole picture: where the box
// starts, when the crop holds the picture's pixels there. Empty when there
// is no larger picture behind the crop (the crop is the whole picture, or a
// picture the window does not show).
struct TPictureAround {
    ISkImage whole;
    SkIRect crop;
};
TPictureAround FindPictureAround(const ISkImage& crop);
// Throttle of progress and preview pushes, shared by all threads.
extern std::atomic<uint32_t> LastProgressTick;
// The one throttle of progress reports: whether a report of `percent` goes
// out now (then `last` becomes now): a value outside 1..100 always does, any
// other only once more than `windowMs` have passed since `last`.
bool ThrottleProgress(std::atomic<uint32_t>& last, uint32_t windowMs, int percent);

bool IsEffectCancelled();
void CheckCancellation();
// The main window's cancel flag, read directly (false without a main window);
// for effects that stop their own loops and end normally.
bool UserCancelRequested();
void SafeUpdateProgress(int Percent);
void SafeUpdatePreview(const ISkSurface& Surface, int Percent);
// UI thread only: puts a preview's picture into the preview box, unless the
// user cancelled or a newer run has made that preview (its generation) stale.
void ShowPreviewBoxIfCurrent(const ISkImage& snapshot, int generation);
// UI thread only: shows an intermediate picture as the result.
void ShowIntermediateResult(const ISkImage& Image, int Percent);
// Whether an intermediate picture still shows once the user has cancelled
// the run: a run that keeps what it painted shows its last picture anyway.
enum class WhenCancelled { Skip, Show };
// From a worker: queues ShowIntermediateResult with the snapshot (skipped
// when another run has become the current one, when the user has cancelled by
// the time it runs unless `cancelled` says to show it, or without a main window).
void QueueIntermediateResult(ISkImage Snapshot, int Percent, WhenCancelled cancelled = WhenCancelled::Skip);
// From a worker: ShowIntermediateResult through a blocking call (nothing
// without a main window; skipped once the user has cancelled when
// `cancelled` says so).
void ShowIntermediateResultSync(const ISkImage& Image, int Percent, WhenCancelled cancelled = WhenCancelled::Show);
// From a worker: queues a redraw of the main window's canvas.
void QueueCanvasRedraw();
// From a worker: tells the main window's progress bar a value through a
// blocking call, without the throttle or the cancellation test, and only while
// the calling run is the current one.
void ReportProgressBarSync(int Percent);
// From any thread: queues the main window's progress bar value for the
// calling thread's run, without the throttle or the cancellation test; the
// value is dropped once another run is the current one.
void QueueRunProgressBar(int Percent);
// Progress of a run: SafeUpdatePreview with Dest in a preview, else SafeUpdateProgress.
void ReportEffectProgress(const ISkSurface& Dest, bool Preview, int Percent);
// The usual end of a run: a preview lets its final picture through the
// throttle with 101, a full render reports 101.
void ReportEffectFinished(const ISkSurface& Dest, bool Preview);
// What a run shows while it works, named once per run: its phases (an enum
// and the percentage each starts at, in the order they run, the last one
// running to 100) and its picture (the destination a preview's box follows).
// A full render shows percentages on the bar; a preview shows pictures in its
// box and never a value of 0..100 on the bar. Each call says which of the two
// it serves and does nothing in the other, so an effect never asks which
// kind of run it is before it reports. Throttled reports go through
// SafeUpdateProgress and SafeUpdatePreview: a cancelled full render or a
// stale preview ends there with the abort.
class TRunPhases {
public:
    TRunPhases(bool preview, std::span<const int> starts) : preview_(preview), starts_(starts) {}
    TRunPhases(ISkSurface picture, bool preview, std::span<const int> starts = {})
        : picture_(std::move(picture)), preview_(preview), starts_(starts)
    {}
    bool Preview() const { return preview_; }

    // Both kinds. A point of the run: the bar shows `percent`, a preview's box
    // the run's picture (or `picture`) with it.
    void Step(int percent) const { Step(picture_, percent); }
    void Step(const ISkSurface& picture, int percent) const;
    // Both kinds. The usual end: a preview's last picture with 101, past the
    // throttle; a full render's 101.
    void Finish() const;

    // Full renders. Phase k's start on the bar.
    void Enter(size_t k) const;
    // `done` (0..1) of phase k on the bar.
    void Report(size_t k, double done) const;
    // `percent` on the bar, throttled.
    void Bar(int percent) const;
    // `percent` on the bar at once, through a blocking call, past the throttle
    // and the cancellation test (an end the run reports itself).
    void BarNow(int percent) const;
    // `picture` shown as the result with `percent` on the bar (-1 leaves the
    // bar), queued; skipped once cancelled unless `cancelled` says to show it.
    void ShowResult(const ISkSurface& picture, int percent, WhenCancelled cancelled = WhenCancelled::Skip) const;
    // The same through a blocking call.
    void ShowResultNow(const ISkImage& picture, int percent, WhenCancelled cancelled = WhenCancelled::Show) const;
    void ShowResultNow(const ISkSurface& picture, int percent, WhenCancelled cancelled = WhenCancelled::Show) const;
    // The picture `make()` returns shown as the result with `percent` on the
    // bar, queued (ShowResultOf) or through a blocking call (ShowResultNowOf);
    // `make` runs only when a window will show the picture, so a run copies
    // its canvas for nobody neither in a preview nor without a window.
    template <class Make>
    void ShowResultOf(Make&& make, int percent, WhenCancelled cancelled = WhenCancelled::Skip) const
    {
        if (ShowsResults())
            QueueIntermediateResult(std::forward<Make>(make)(), percent, cancelled);
    }
    template <class Make>
    void ShowResultNowOf(Make&& make, int percent, WhenCancelled cancelled = WhenCancelled::Show) const
    {
        if (ShowsResults())
            ShowIntermediateResultSync(std::forward<Make>(make)(), percent, cancelled);
    }
    // ShowResultNow of `picture`, but only while the window has a full render
    // of its own registered (not during a brush stroke's run of the effect).
    void ShowResultNowWhileRegistered(const ISkSurface& picture, int percent) const;
    // The window's canvas redrawn, queued.
    void Redraw() const;
    // Whether the user has cancelled this full render (never in a preview): for
    // a run that stops its own loops and ends normally.
    bool Cancelled() const;

    // Previews. `picture` (the run's picture when not given) with `percent` in the box.
    void PreviewStep(int percent) const { PreviewStep(picture_, percent); }
    void PreviewStep(const ISkSurface& picture, int percent) const;
    // A preview's last picture with 101, past the throttle.
    void FinishPreview() const;
    // The picture `make()` returns in the box at once, through a blocking
    // call past the throttle, unless a newer run has made preview
    // `generation` stale; `make` runs only when a window will show it.
    template <class Make>
    void PreviewNowOf(Make&& make, int generation) const
    {
        if (ShowsPreviews())
            ShowPreviewNow(std::forward<Make>(make)(), generation);
    }
    // The window's canvas redrawn after a preview, queued.
    void PreviewRedraw() const;

private:
    bool ShowsResults() const;
    bool ShowsPreviews() const;
    static void ShowPreviewNow(const ISkImage& picture, int generation);

    ISkSurface picture_;
    bool preview_;
    std::span<const int> starts_;
};

// Text of the preview box's percentage label, and whether it is shown.
std::string PreviewPercentText(int percent);
bool PreviewPercentVisible(int percent);

// Sets the calling thread's preview flag, generation and run for a scope.
class PreviewScope {
public:
    PreviewScope(bool isPreview, int generation, int runId = ThreadRunId)
        : savedFlag_(ThreadIsPreview), savedGeneration_(ThreadPreviewGeneration), savedRunId_(ThreadRunId)
    {
        ThreadIsPreview = isPreview;
        ThreadPreviewGeneration = generation;
        ThreadRunId = runId;
    }
    ~PreviewScope()
    {
        ThreadIsPreview = savedFlag_;
        ThreadPreviewGeneration = savedGeneration_;
        ThreadRunId = savedRunId_;
    }
    PreviewScope(const PreviewScope&) = delete;
    PreviewScope& operator=(const PreviewScope&) = delete;

private:
    bool savedFlag_;
    int savedGeneration_;
    int savedRunId_;
};

// Sets the calling thread's preview scale for a scope.
class PreviewScaleScope {
public:
    explicit PreviewScaleScope(double scale) : saved_(ThreadPreviewScale) { ThreadPreviewScale = scale; }
    ~PreviewScaleScope() { ThreadPreviewScale = saved_; }
    PreviewScaleScope(const PreviewScaleScope&) = delete;
    PreviewScaleScope& operator=(const PreviewScaleScope&) = delete;

private:
    double saved_;
};

} // namespace pv
