/*
 * Gives the pictures a run reads lazily and the default host that carries the window's switches to
 * the engine host. TScriptBitmap holds either a bitmap or the address of a repository picture, and
 * hands out pixels only when they are non-empty; ScriptContextFromRepository fills a context with
 * such addresses. Each TEngineScriptHost call runs its body through RunOnUISync and writes results
 * into captured locals, treating a missing EngineHost as no window. The two replaceable services
 * are kept in atomics, so a store and a run's load do not race.
 */
#include "scripts/ScriptHost.h"

#include "effects/painting/brushes/BrushstrokesFrame.h"
#include "engine/EngineHost.h"
#include "engine/Repository.h"
#include "effects/colour-and-shapes/colour/AutoEnhanceImage.h"
#include "effects/colour-and-shapes/lut/LUTs.h"
#include "platform/system/Errors.h"
#include "platform/system/Threads.h"

#include <QFileInfo>

#include <atomic>

namespace pv {
namespace {

// The defaults are the painting effects' brush-stroke frame and the colour effects' auto-enhance.
std::atomic<TRenderBrushstrokesFrameProc> gBrushstrokesFrame{&RenderBrushstrokesFrame};
std::atomic<TAutoEnhanceImageProc> gAutoEnhance{&AutoEnhanceImage};

// A non-null image of zero width or height counts as having no pixels.
bool HasPixels(const QImage& image) { return !image.isNull() && image.width() > 0 && image.height() > 0; }

std::vector<TScriptBitmap> ListPictures(const TImageList& list)
{
    std::vector<TScriptBitmap> out;
    const int n = list.count();
    out.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        out.emplace_back(&list[i]);
    return out;
}

} // namespace

QImage TScriptBitmap::bitmap() const
{
    // A repository picture takes precedence over the stored bitmap; either way a zero-sized result
    // becomes a null QImage.
    const QImage pixels = picture_ ? picture_->bitmap() : bitmap_;
    return HasPixels(pixels) ? pixels : QImage();
}

ISkImage TScriptBitmap::image() const
{
    // The repository picture's own image is returned as it is, while a stored bitmap is converted
    // only when it has pixels.
    if (picture_)
        return picture_->image();
    return HasPixels(bitmap_) ? SkImage::MakeFromQImage(bitmap_) : nullptr;
}

TScriptContext ScriptContextFromRepository(const TForm3& repository)
{
    TScriptContext context;
    // Only addresses are taken here, so building the context decodes no picture.
    context.CurrentFrameBitmap = TScriptBitmap(&repository.Frame);
    context.FrameBitmaps = ListPictures(repository.FrameList);
    context.TextureBitmaps = ListPictures(repository.TextureList);
    context.BrushAtlas = TScriptBitmap(&repository.TemplateMatchingBrushes);
    return context;
}

// ---------------------------------------------------------------- TEngineScriptHost

bool TEngineScriptHost::EraseBackground()
{
    // RunOnUISync waits for the lambda, so the value it writes into this captured local is the one
    // returned; with no engine host it stays true.
    bool on = true;
    RunOnUISync([&] {
        if (TEngineHost* host = EngineHost())
            on = host->FEraseBdChecked.load();
    });
    return on;
}

void TEngineScriptHost::SetEraseBackground(bool on)
{
    RunOnUISync([&] {
        if (TEngineHost* host = EngineHost())
            host->FEraseBdChecked = on;
    });
}

void TEngineScriptHost::ShowWorkingPicture(const ISkImage& picture)
{
    RunOnUISync([&] {
        TEngineHost* host = EngineHost();
        if (!host)
            return;
        // The result is set before fitting and redrawing so both work on the new picture.
        host->FSkImage = picture;
        FitCanvas();
        host->RedrawCanvas();
    });
}

void TEngineScriptHost::SetContours(bool on, TAlphaColor color)
{
    RunOnUISync([&] {
        TEngineHost* host = EngineHost();
        if (!host)
            return;
        host->FDrawContourChecked = on;
        // The colour is stored only when switching on, so switching off keeps the last colour.
        if (on)
            host->FContourColor = color;
    });
}

void TEngineScriptHost::SetLutFile(const QString& path)
{
    // The table is read here, off the UI thread, and kept for the effect,
    // which then finds it cached: a file that is no table (or too large to be
    // one) ends the run at this line, where the effect would leave the picture
    // unchanged and the run would end as a success. The window's choice
    // stays as it was.
    if (!QFileInfo(path).isFile())
        throw Exception("LUT file not found: " + path.toStdString());
    if (!LoadLUTCached(TLUTSource{path, {}, {}}))
        throw Exception("LUT file could not be read as a lookup table: " + path.toStdString());
    // The file checks above run on the run's thread; only the choice itself goes to the UI thread.
    bool kept = false;
    RunOnUISync([&] {
        if (TEngineHost* host = EngineHost())
            kept = host->ChooseLutFile(path);
    });
    // A host that declines, or no host at all, ends the run here even though the table was read
    // and cached.
    if (!kept)
        throw Exception("Lookup tables are not available");
}

void TEngineScriptHost::SetEmbeddedLut(const QString& name)
{
    // No checks are made here: the name goes straight to the host, which picks the table.
    bool kept = false;
    RunOnUISync([&] {
        if (TEngineHost* host = EngineHost())
            kept = host->ChooseEmbeddedLut(name);
    });
    if (!kept)
        throw Exception("Lookup tables are not available");
}

// ---------------------------------------------------------------- services

void SetScriptBrushstrokesFrame(TRenderBrushstrokesFrameProc proc) { gBrushstrokesFrame.store(proc); }
// May return nullptr after a service was removed.
TRenderBrushstrokesFrameProc ScriptBrushstrokesFrame() { return gBrushstrokesFrame.load(); }
void SetScriptAutoEnhance(TAutoEnhanceImageProc proc) { gAutoEnhance.store(proc); }
TAutoEnhanceImageProc ScriptAutoEnhance() { return gAutoEnhance.load(); }

} // namespace pv
