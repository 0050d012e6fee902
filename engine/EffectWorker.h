#pragma once
// Effect runs on worker threads: full renders of the whole source, whose
// result becomes the new result picture and a history snapshot, and previews
// of the part of the source shown in the magnified preview box.

#include "platform/graphics/SkTypes.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <utility>

namespace pv {

class TEngineHost;

// Starts an effect run on the main window's pictures and returns at once.
// A full render that fails leaves the pictures and the history as they were
// and tells the window why (TFullRenderEnd::Failure): a picture it cannot
// hold in memory as "Image too large for available memory: W x H", any other
// error with the effect's name; Esc ends it silently, and so does any
// failure of a preview. UI thread only.
void ProcessEffect(int EffectNumber, int P1, int P2, int P3, int P4, int P5, bool Preview);

// Why a run of effect `number` on a picture of `pictureSize` failed, for the
// user in the window's language (the message a failed full render gives).
// UI thread.
QString EffectFailureMessage(const TEngineHost& host, int number, const std::exception_ptr& failure, QSize pictureSize);

// A full render that is no catalogue effect (the brush-stroke frame), run
// as an effect's full render is: the engine claims the full-render slot
// under `number` (refused with the usual message while another run holds it:
// false), shows the progress bar at 0 and hands `job` the window's result and
// source pictures on a worker. What the job returns replaces both pictures
// (the canvas fitted to their size) as one history step, unless it returns
// no picture or the window is going; then the run ends as every full render
// does: the bar hidden, the engine idle and a close that waited for the run
// carried out. A job that cannot make its pictures throws TRunFailure, and
// one that runs out of memory std::bad_alloc: the run ends the same way and
// the window says why (the failure's message, or `outOfMemory`; any other
// error with the job's name). Esc does
// not stop a job; a closing window does (FullRenderJobStopped). UI thread;
// throws std::system_error when no worker can start.
struct TRunPictures {
    ISkImage result, source;
};
using TFullRenderJob = std::function<TRunPictures(const TRunPictures& window)>;
bool StartFullRenderJob(int number, TFullRenderJob job, QString outOfMemory);
// From a job: the bar's value, at most one every 100 ms.
void ReportFullRenderJobProgress(int percent);
// From a job: whether the window is closing or being destroyed.
bool FullRenderJobStopped();

// Why a run could not make its picture, for the user: an English message
// whose "%d" and "%s" are filled with `values` in the window's language.
class TRunFailure : public std::exception {
public:
    explicit TRunFailure(QString message, QStringList values = {})
        : message_(std::move(message)), values_(std::move(values))
    {}
    const char* what() const noexcept override { return "TRunFailure"; }
    const QString& Message() const { return message_; }
    const QStringList& Values() const { return values_; }

private:
    QString message_;
    QStringList values_;
};

// Keeps workers from starting effects (the main window is being destroyed).
void StopAllEffects();

// The preview crop: clamps the window's start point (W, H the source size,
// display the preview box size) and returns the source region to render, or
// an empty rectangle when there is none.
struct PreviewCropInput {
    int sourceWidth, sourceHeight;
    int displayWidth, displayHeight;
    float zoom;
    int startX, startY;
};
struct PreviewCrop {
    int startX, startY; // the clamped start the window keeps
    QRect region;       // the crop, empty when nothing is left
};
PreviewCrop ComputePreviewCrop(const PreviewCropInput& in);

// A region the box shows below zoom 1 holds more pixels than the box: the
// effects that scale their sizes paint it scaled down by the zoom, so the
// preview's work stays that of the box's pixels at any zoom. The scale is
// raised to `minScale` (an effect's own floor), and is 1 from zoom 1 up and
// for a region whose shorter side would keep fewer than kScaledPreviewMinSide
// pixels (a painting needs room for its marks).
constexpr int kScaledPreviewMinSide = 100;
// The preview box's side: at 100 % its region is this many source pixels square.
constexpr int kPreviewBoxSide = 225;
double PreviewPaintScale(float zoom, int regionWidth, int regionHeight, double minScale = 0);
// The region scaled by `scale` (each side rounded, at least 1 pixel) with
// Mitchell filtering; the region itself at scale 1.
ISkImage ScalePreviewRegion(const ISkImage& region, double scale);
// The preview of an effect on a region of the source as the box shows it at
// `zoom`: the region scaled for the effect (unscaled for an effect that does
// not scale its sizes) and the scale its sizes take.
struct PreviewPaint {
    ISkImage source;
    double scale = 1.0;
};
PreviewPaint PreparePreviewPaint(int effectNumber, const ISkImage& region, float zoom);

} // namespace pv
