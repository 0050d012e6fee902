// Runs effects on worker threads. The worker hands every read and write of
// window state to the UI thread in synchronous calls; only one full render
// runs at a time, and every new preview or full render makes older previews
// stale.

#include "engine/EffectWorker.h"

#include "engine/ApplyCustomTexture.h"
#include "engine/EffectParameterRanges.h"
#include "engine/Effect.h"
#include "engine/ImageHistory.h"
#include "engine/Workers.h"
#include "engine/DebugLog.h"
#include "platform/graphics/Resample.h"
#include "platform/system/Errors.h"
#include "platform/system/Numbers.h"
#include "platform/system/Threads.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace pv {
namespace {

// Values captured for one run, shared by the call and its worker.
struct EffectRun {
    int EffectNumber = 0;
    std::array<int, 5> P{};
    bool Preview = false;
    int MyGeneration = 0;
    int RunId = 0;
    ISkImage LocalSourceImage;
    float ZoomFactor = 1.0f;
    int DisplayWidth = 0;
    int DisplayHeight = 0;
    // The crop's size in source pixels, and the scale the preview paints it at.
    int RegionWidth = 0;
    int RegionHeight = 0;
    double PaintScale = 1.0;
    ISkImage ResultImage;
    // The result picture a full render started from, the history's current
    // step: what a failed run leaves on the canvas.
    ISkImage StartImage;
    // The size of the picture a full render works on.
    QSize SourceSize;
    // How a full render ended, once its ending call has run.
    std::optional<TFullRenderEnd> End;
};

// Idle again, but only while this run is the one the window counts as running.
void EndRun(TEngineHost* host, int runId)
{
    if (host->FCurrentRunId.load() == runId)
        host->MarkEngineIdle();
}

bool RunStillValid(const EffectRun& run)
{
    TEngineHost* host = EngineHost();
    if (!host)
        return false;
    if (run.Preview && run.MyGeneration != host->FPreviewGeneration.load())
        return false;
    return !IsEffectCancelled();
}

// The stored texture over a picture painted at `paintScale` of the source's
// size: a preview painted scaled down gets the texture scaled with it, as the
// Apply seen at that zoom shows it. A texture laid smaller than its own
// pixels is first scaled down to that size, so its grain averages out as the
// box's resampling of the Apply averages it.
void ApplyStoredTexture(TEngineHost* host, ISkImage& image, double paintScale)
{
    const QImage& texture = host->StoredTextureBitmap;
    if (!host->FTextureSwitchOn || texture.isNull() || texture.width() <= 0 || texture.height() <= 0)
        return;
    const int strength = Round(host->StoredTextureStrength);
    const float scale = host->StoredTextureScale;
    if (paintScale >= 1) {
        ApplyCustomTexture(image, &texture, strength, scale);
        return;
    }
    const double laid = double(scale) * paintScale;
    if (!(laid < 1)) {
        ApplyCustomTexture(image, &texture, strength, float(laid));
        return;
    }
    const QImage smaller =
        texture.scaled(std::max(1, Round(texture.width() * laid)), std::max(1, Round(texture.height() * laid)),
                       Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ApplyCustomTexture(image, &smaller, strength, 1.0f);
}

// The finished preview, drawn where the box shows the source region it was
// rendered from: the box spans width / zoom by height / zoom source pixels
// from the region's start, so a region cut short by the picture's edge keeps
// its scale and lies at the top left instead of being stretched.
ISkImage PreviewBoxPicture(TEngineHost* host, const EffectRun& run)
{
    const ISkSurface box = SkSurface::MakeRaster(run.DisplayWidth, run.DisplayHeight);
    if (!box)
        return nullptr;
    SkCanvas* canvas = box->getCanvas();
    canvas->clear(host->ThemeMapColor(0xFF111827u));
    const float zoom = run.ZoomFactor > 0.0f ? run.ZoomFactor : 1.0f;
    // A preview painted scaled down spans the box with proportionally fewer pixels.
    const float sx = run.RegionWidth > 0 ? float(run.ResultImage->width()) / float(run.RegionWidth) : 1.0f;
    const float sy = run.RegionHeight > 0 ? float(run.ResultImage->height()) / float(run.RegionHeight) : 1.0f;
    canvas->drawImageRect(
        run.ResultImage, SkRect::MakeWH(float(run.DisplayWidth) / zoom * sx, float(run.DisplayHeight) / zoom * sy),
        SkRect::MakeWH(float(run.DisplayWidth), float(run.DisplayHeight)), SkSamplingOptions::Mitchell());
    return box->makeImageSnapshot();
}

void RecordCurrentResult(TEngineHost* host)
{
    if (host->FHistory)
        host->FHistory->Save(host->FSkImage, host->FSkSourceImage);
}

// The ending calls, each run on the UI thread. A full render's ending stores
// and records its picture; the engine stays running until EndFullRender, so
// no command changes the pictures before the run's result has landed. What
// the canvas shows afterwards is always a step of the history.
enum class Ending { Finish, Cancelled, Stopped, Aborted, Failed };

void EndWith(Ending ending, EffectRun& run)
{
    RunOnUISync([&] {
        TEngineHost* host = EngineHost();
        if (!host)
            return;
        // A run that returned as the user pressed Esc ends as a cancelled one:
        // the picture the canvas shows is recorded.
        if (ending == Ending::Finish && !run.Preview && host->Cancel.load())
            ending = Ending::Cancelled;
        switch (ending) {
        case Ending::Finish:
            ApplyStoredTexture(host, run.ResultImage, run.PaintScale);
            if (run.Preview) {
                if (run.MyGeneration == host->FPreviewGeneration.load() && !host->Cancel.load() &&
                    !host->PreviewBoxSize().isEmpty() && run.DisplayWidth > 0 && run.DisplayHeight > 0)
                    if (ISkImage picture = PreviewBoxPicture(host, run))
                        host->SetPreviewBoxPicture(picture);
            } else {
                host->FSkImage = run.ResultImage;
                RecordCurrentResult(host);
                host->RedrawCanvas();
                run.End = {run.RunId, run.EffectNumber, TFullRenderEnd::TEnding::Finished, host->FSkImage, {}};
            }
            break;
        case Ending::Cancelled:
        case Ending::Stopped:
            if (!run.Preview) {
                RecordCurrentResult(host);
                host->RedrawCanvas();
                run.End = {run.RunId, run.EffectNumber, TFullRenderEnd::TEnding::Cancelled, host->FSkImage, {}};
            }
            break;
        case Ending::Aborted:
            if (!run.Preview) {
                RecordCurrentResult(host);
                run.End = {run.RunId, run.EffectNumber, TFullRenderEnd::TEnding::Cancelled, host->FSkImage, {}};
            }
            break;
        case Ending::Failed:
            // Nothing is recorded: an intermediate picture the run showed
            // gives way to the picture it started from.
            if (!run.Preview && run.StartImage && host->FSkImage != run.StartImage) {
                host->FSkImage = run.StartImage;
                host->RedrawCanvas();
            }
            break;
        }
    });
}

// What a run says when it cannot get the memory it needs: an English text in
// the window's language, then what it names as it is (the picture's size).
struct TOutOfMemoryText {
    QString english;
    QString named;
};

// Why a run failed, for the user: the reason a failure gives, the run's
// out-of-memory text where memory (or a thread, under the same limit) could
// not be had, or else the run's name with the error's message. UI thread.
QString FailureMessage(const TEngineHost& host, int number, const std::exception_ptr& failure,
                       const TOutOfMemoryText& outOfMemory)
{
    const auto named = [&](const QString& why) {
        return host.TranslateMessage(QStringLiteral("\"%s\" could not be applied: %s"),
                                     {host.GetEffectName(number), why});
    };
    try {
        std::rethrow_exception(failure);
    } catch (const TRunFailure& e) {
        return host.TranslateMessage(e.Message(), e.Values());
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    } catch (const std::system_error& e) {
        if (e.code() != std::errc::not_enough_memory && e.code() != std::errc::resource_unavailable_try_again)
            return named(QString::fromLocal8Bit(e.what()));
    } catch (const Exception& e) {
        QStringList values;
        for (const std::string& v : e.Values())
            values << QString::fromStdString(v);
        return named(host.TranslateMessage(QString::fromStdString(e.Format().empty() ? e.what() : e.Format()), values));
    } catch (const std::exception& e) {
        return named(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return named(host.TranslateMessage(QStringLiteral("Unknown error")));
    }
    return host.TranslateMessage(outOfMemory.english) + outOfMemory.named;
}

// An effect's picture that a run cannot hold is named by its size, as a
// picture that comes in too large is.
TOutOfMemoryText TooLargeText(QSize pictureSize)
{
    return {QStringLiteral("Image too large for available memory: "),
            QStringLiteral("%1 x %2").arg(pictureSize.width()).arg(pictureSize.height())};
}

// The last step of a full render, after its picture is stored and recorded:
// idle again (the effect's own 101 only hid the bar), the window told how the
// run ended (a failed run why, unless Esc came first to a run that answers
// it), and a close that had to wait for this run is carried out now. A run
// that stopped without an ending of its own stored nothing.
void EndFullRender(int number, int runId, bool answersEsc, std::optional<TFullRenderEnd> end,
                   const std::exception_ptr& failure, const TOutOfMemoryText& outOfMemory)
{
    RunOnUISync([&] {
        TEngineHost* host = EngineHost();
        if (!host)
            return;
        // An Esc raised before a job, which does not answer it, ends nothing.
        if (!end)
            end = TFullRenderEnd{runId,
                                 number,
                                 answersEsc && host->Cancel.load() ? TFullRenderEnd::TEnding::Cancelled
                                                                   : TFullRenderEnd::TEnding::Failed,
                                 nullptr,
                                 {}};
        if (failure && end->Ending == TFullRenderEnd::TEnding::Failed) {
            // The run's end must come, even where its message cannot be made.
            try {
                end->Failure = FailureMessage(*host, number, failure, outOfMemory);
            } catch (...) {
                end->Failure = outOfMemory.english;
            }
        }
        if (host->FCurrentEffectNumber.load() == number)
            EndRun(host, runId);
        // However the run ended, its progress bar goes: the effect's last value
        // may have been throttled away, and a cancelled run sends no final one.
        // A newer run that already started keeps its bar.
        const int current = host->FCurrentRunId.load();
        if (current == 0 || current == runId)
            host->UpdateProgressBar(101);
        host->FullRenderEnded(*end);
        if (host->FCloseRequested.exchange(false))
            host->Close();
    });
}

// Reads the crop on the UI thread and cuts it from the source. False when
// nothing is left to render.
bool PrepareCrop(EffectRun& run)
{
    const int W = run.LocalSourceImage->width();
    const int H = run.LocalSourceImage->height();
    PreviewCrop crop{};
    RunOnUISync([&] {
        TEngineHost* host = EngineHost();
        if (!host)
            return;
        run.ZoomFactor = host->FPreviewZoomFactor;
        const QSize box = host->PreviewBoxSize();
        run.DisplayWidth = box.width();
        run.DisplayHeight = box.height();
        crop = ComputePreviewCrop({W, H, run.DisplayWidth, run.DisplayHeight, run.ZoomFactor,
                                   host->PreviewStartX.load(), host->PreviewStartY.load()});
        host->PreviewStartX = crop.startX;
        host->PreviewStartY = crop.startY;
    });
    if (!RunStillValid(run) || crop.region.isEmpty())
        return false;
    run.LocalSourceImage = run.LocalSourceImage->makeSubset(
        SkIRect::MakeXYWH(crop.region.x(), crop.region.y(), crop.region.width(), crop.region.height()));
    if (!run.LocalSourceImage)
        return false;
    run.RegionWidth = crop.region.width();
    run.RegionHeight = crop.region.height();
    PreviewPaint paint = PreparePreviewPaint(run.EffectNumber, run.LocalSourceImage, run.ZoomFactor);
    run.LocalSourceImage = std::move(paint.source);
    run.PaintScale = paint.scale;
    return run.LocalSourceImage && RunStillValid(run);
}

void RunEffect(EffectRun& run)
{
    RunOnUISync([&] {
        if (TEngineHost* host = EngineHost())
            run.LocalSourceImage = host->FSkSourceImage;
    });
    if (!run.LocalSourceImage || !RunStillValid(run))
        return;
    if (run.Preview && !PrepareCrop(run))
        return;

    const ISkSurface dest = SkSurface::MakeRaster(run.LocalSourceImage->width(), run.LocalSourceImage->height());
    if (!dest || !RunStillValid(run))
        return;
    const EffectInfo* effect = FindEffect(run.EffectNumber);
    if (!effect || !effect->proc)
        return;
    RunBrushSheetSetup(run.EffectNumber);

    bool stopped;
    {
        std::lock_guard guard(EffectLock());
        stopped = EffectsStopped.load();
    }
    if (stopped) {
        if (!run.Preview)
            EndWith(Ending::Stopped, run);
        return;
    }

    // Cancel is cleared only by ProcessEffect: a worker clearing it here would
    // let a stale preview swallow an Esc meant for a newer full render.
    {
        PreviewScaleScope scale(run.PaintScale);
        RunEffectRoutine(*effect, run.LocalSourceImage, dest, run.P, run.Preview);
    }

    if (run.Preview && !RunStillValid(run))
        return;
    if (!run.Preview && IsEffectCancelled()) {
        EndWith(Ending::Cancelled, run);
        return;
    }
    run.ResultImage = dest->makeImageSnapshot();
    if (!run.ResultImage) {
        if (!run.Preview)
            EndWith(Ending::Failed, run);
        return;
    }
    // A full render cancelled meanwhile ends as cancelled in its ending call.
    if (run.Preview && !RunStillValid(run))
        return;
    EndWith(Ending::Finish, run);
}

// What every run's worker knows of its run.
struct TRunTicket {
    int number = 0; // the effect's number, or the job's
    int runId = 0;  // 0 for previews
    bool preview = false;
    int generation = 0;
    bool answersEsc = true; // false for a job
};

void LogRunFailure(const TRunTicket& run)
{
    DebugLogFmt("EffectWorker effect=%d preview=%s generation=%d", run.number, run.preview ? "True" : "False",
                ThreadPreviewGeneration);
}

// The one body of every run's worker, effect or job: the thread works for
// the run; `work` runs; an abort ends it as aborted and any other failure,
// logged, as failed (`endWith` is the run's ending for either); a full render
// then takes its last step, which tells the user why it failed. A preview
// fails silently: the next one follows the next change. A window being
// destroyed is told nothing more: the run only gives back its slot.
template <typename Work, typename EndWith>
void RunWorker(const TRunTicket& run, const std::optional<TFullRenderEnd>& end, const TOutOfMemoryText& outOfMemory,
               Work&& work, EndWith&& endWith)
{
    PreviewScope scope(run.preview, run.generation, run.runId);
    std::exception_ptr failure;
    try {
        try {
            work();
        } catch (const EAbort&) {
            endWith(Ending::Aborted);
        } catch (...) {
            failure = std::current_exception();
            LogRunFailure(run);
            endWith(Ending::Failed);
        }
        if (EffectsStopped.load()) {
            // The window is going: the run only gives back its slot.
            if (!run.preview)
                RunOnUISync([&] {
                    if (TEngineHost* host = EngineHost())
                        EndRun(host, run.runId);
                });
            return;
        }
        if (!run.preview)
            EndFullRender(run.number, run.runId, run.answersEsc, end, failure, outOfMemory);
    } catch (...) {
        // The window went away while the run ended: nothing is left to tell.
    }
}

// NOLINTNEXTLINE(performance-unnecessary-value-param): the worker holds its own share of the run while it works
void EffectWorker(std::shared_ptr<EffectRun> run)
{
    RunWorker(
        {run->EffectNumber, run->RunId, run->Preview, run->MyGeneration}, run->End, TooLargeText(run->SourceSize),
        [&] { RunEffect(*run); }, [&](Ending ending) { EndWith(ending, *run); });
    run->LocalSourceImage.reset();
    run->ResultImage.reset();
    run->StartImage.reset();
}

// Claims the full-render slot for `number` and lets workers start again: the
// new run's id, or 0 when refused (the user is told). UI thread.
int ClaimRun(TEngineHost& host, int number)
{
    const int runId = ClaimFullRender(host, number);
    if (runId == 0)
        return 0;
    std::lock_guard guard(EffectLock());
    EffectsStopped = false;
    return runId;
}

// Starts a run's worker; when none can start, a full render's claim is given
// back and std::system_error thrown.
void StartRunWorker(TEngineHost& host, int runId, std::function<void()> work)
{
    if (StartWorker(std::move(work)))
        return;
    if (runId != 0)
        EndRun(&host, runId);
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

} // namespace

PreviewCrop ComputePreviewCrop(const PreviewCropInput& in)
{
    const double zoom = in.zoom > 0.0f ? in.zoom : 1.0; // a zoom of 0 or less counts as 1
    const int W = in.sourceWidth, H = in.sourceHeight;
    const int b = Round(in.displayWidth / zoom);
    const int c = Round(in.displayHeight / zoom);
    int X = in.startX, Y = in.startY;
    if (W - b < X)
        X = std::max(W - b, 0);
    if (H - c < Y)
        Y = std::max(H - c, 0);
    X = std::max(X, 0);
    Y = std::max(Y, 0);

    int w = std::min(b, W - X);
    int h = std::min(c, H - Y);
    if (w <= 0)
        w = std::min(in.displayWidth, W);
    if (h <= 0)
        h = std::min(in.displayHeight, H);
    if (X + w > W)
        w = W - X;
    if (Y + h > H)
        h = H - Y;
    PreviewCrop crop{X, Y, QRect()};
    if (w > 0 && h > 0)
        crop.region = QRect(X, Y, w, h);
    return crop;
}

double PreviewPaintScale(float zoom, int regionWidth, int regionHeight, double minScale)
{
    const int side = std::min(regionWidth, regionHeight);
    if (!(zoom > 0.0f) || zoom >= 1.0f || side <= kScaledPreviewMinSide)
        return 1.0;
    const double scale = std::max(double(zoom), minScale);
    // A region too small to keep its minimum at that scale is painted whole:
    // painted at the minimum and shown smaller again, it would lose its marks'
    // texture to the second filtering, and at this size the whole costs little.
    if (side * scale < kScaledPreviewMinSide)
        return 1.0;
    return std::min(1.0, scale);
}

ISkImage ScalePreviewRegion(const ISkImage& region, double scale)
{
    if (!region || scale >= 1.0)
        return region;
    const int w = std::max(1, Round(region->width() * scale));
    const int h = std::max(1, Round(region->height() * scale));
    return ResampleImageCubic(region, w, h, kMitchellB, kMitchellC);
}

PreviewPaint PreparePreviewPaint(int effectNumber, const ISkImage& region, float zoom)
{
    PreviewPaint paint{region, 1.0};
    if (!region || !HasEffectOption(effectNumber, kScaledPreviewOption))
        return paint;
    const EffectInfo* effect = FindEffect(effectNumber);
    paint.scale = PreviewPaintScale(zoom, region->width(), region->height(), effect ? effect->minPreviewScale : 0);
    paint.source = ScalePreviewRegion(region, paint.scale);
    if (!paint.source)
        paint = {region, 1.0};
    return paint;
}

QString EffectFailureMessage(const TEngineHost& host, int number, const std::exception_ptr& failure, QSize pictureSize)
{
    return FailureMessage(host, number, failure, TooLargeText(pictureSize));
}

void ProcessEffect(int EffectNumber, int P1, int P2, int P3, int P4, int P5, bool Preview)
{
    TEngineHost* host = EngineHost();
    if (!host)
        return;
    auto run = std::make_shared<EffectRun>();
    run->EffectNumber = EffectNumber;
    run->P = {P1, P2, P3, P4, P5};
    run->Preview = Preview;

    if (!host->FSkImage) {
        host->ShowMessage(host->TranslateMessage(QStringLiteral("No image loaded")));
        return;
    }
    if (Preview && host->FCurrentEffectNumber.load() != -1)
        return;
    if (Preview) {
        run->MyGeneration = ++host->FPreviewGeneration;
        std::lock_guard guard(EffectLock());
        EffectsStopped = false;
    } else {
        run->RunId = ClaimRun(*host, EffectNumber);
        if (run->RunId == 0)
            return;
        run->StartImage = host->FSkImage;
        const ISkImage& source = host->FSkSourceImage ? host->FSkSourceImage : host->FSkImage;
        run->SourceSize = QSize(source->width(), source->height());
        host->Cancel = false;
        host->StopPreviewTimer();
        ++host->FPreviewGeneration;
        run->MyGeneration = 0;
    }
    StartRunWorker(*host, run->RunId, [run] { EffectWorker(run); });
}

namespace {

std::atomic<uint32_t> gJobProgressTick{0};

// NOLINTNEXTLINE(performance-unnecessary-value-param): the worker holds its own copy of the job while it works
void FullRenderJobWorker(int number, int runId, TFullRenderJob job, const QString& outOfMemory)
{
    std::optional<TFullRenderEnd> end;
    const auto work = [&] {
        QueueRunProgressBar(0);
        TRunPictures window;
        if (!FullRenderJobStopped())
            RunOnUISync([&] {
                if (const TEngineHost* host = EngineHost())
                    window = {host->FSkImage, host->FSkSourceImage};
            });
        if (!window.result || !window.source)
            return;
        const TRunPictures out = job(window);
        if (out.result && out.source && !FullRenderJobStopped())
            RunOnUISync([&] {
                TEngineHost* host = EngineHost();
                if (!host || host->FCurrentRunId.load() != runId)
                    return;
                host->FSkImage = out.result;
                host->FSkSourceImage = out.source;
                host->CalculateBestFitAndCenter();
                host->RedrawCanvas();
                RecordCurrentResult(host);
                end = TFullRenderEnd{runId, number, TFullRenderEnd::TEnding::Finished, out.result, {}};
            });
    };
    // A job stores nothing but its finished pictures: a stopped or failed job
    // leaves the window's as they are.
    RunWorker({number, runId, false, 0, false}, end, {outOfMemory, {}}, work, [](Ending) {});
}

} // namespace

bool FullRenderJobStopped()
{
    if (EffectsStopped.load())
        return true;
    const TEngineHost* host = EngineHost();
    return !host || host->FCloseRequested.load();
}

void ReportFullRenderJobProgress(int percent)
{
    if (ThrottleProgress(gJobProgressTick, 100, percent))
        QueueRunProgressBar(percent);
}

bool StartFullRenderJob(int number, TFullRenderJob job, QString outOfMemory)
{
    TEngineHost* host = EngineHost();
    if (!host)
        return false;
    const int runId = ClaimRun(*host, number);
    if (runId == 0)
        return false;
    gJobProgressTick = GetTickMs() - 101;
    StartRunWorker(*host, runId, [number, runId, job = std::move(job), outOfMemory = std::move(outOfMemory)] {
        FullRenderJobWorker(number, runId, job, outOfMemory);
    });
    return true;
}

void StopAllEffects()
{
    std::lock_guard guard(EffectLock());
    EffectsStopped = true;
}

} // namespace pv
