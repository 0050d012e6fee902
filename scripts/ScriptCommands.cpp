#include "scripts/ScriptCommands.h"

#include "scripts/ScriptEngine.h"
#include "scripts/ScriptLineParser.h"

#include "platform/system/NumberText.h"
#include "platform/system/Numbers.h"

#include <algorithm>

namespace pv {
namespace {

using Kind = TScriptCommandKind;
using Parser = TScriptLineParser;
using Engine = TScriptEngine;
using Command = const TScriptCommand&;

// Nearest integer, ties to even, kept in a range later size arithmetic holds
// whatever a script wrote.
int RoundSize(double v)
{
    if (!(v > -1e9))
        return -1000000000;
    return Round(std::min(v, 1e9));
}

QString SizeText(float value, bool percent)
{
    return percent ? FormatDecimal(value, 1) + u'%' : QString::number(RoundSize(value));
}

QString FileNamePart(const QString& path)
{
    const qsizetype cut = std::max({path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'), path.lastIndexOf(u':')});
    return path.mid(cut + 1);
}

QString ClearStep(Command c)
{
    return c.P1 == 1 ? QStringLiteral("Clear background") : QStringLiteral("Keep background");
}

} // namespace

std::span<const TScriptCommandRow> ScriptCommands()
{
    // Keyword, kind, parse, run, progress label, insert button.
    static constexpr TScriptCommandRow kScriptCommands[] = {
        {"EFFECT", Kind::sckEffect, &Parser::Effect, &Engine::DoEffect,
         [](Command c) { return EffectDisplayName(c.EffectNumber); }, true},
        {"SAVE", Kind::sckSave, &Parser::Slot, &Engine::DoSave,
         [](Command c) { return QStringLiteral("Save → ") + c.SlotName; }, true},
        {"LOAD", Kind::sckLoad, &Parser::Slot, &Engine::DoLoad,
         [](Command c) { return QStringLiteral("Load ← ") + c.SlotName; }, true},
        {"SWAP", Kind::sckSwap, &Parser::Plain, &Engine::DoSwap,
         [](Command) { return QStringLiteral("Swap source ↔ result"); }, true},
        {"RESET", Kind::sckReset, &Parser::Plain, &Engine::DoReset,
         [](Command) { return QStringLiteral("Reset to source"); }, true},
        {"ENHANCE", Kind::sckEnhance, &Parser::Plain, &Engine::DoEnhance,
         [](Command) { return QStringLiteral("Auto-enhance"); }, false},
        {"CLEAR", Kind::sckClear, &Parser::Clear, &Engine::DoClear, ClearStep, true},
        {"NOCLEAR", Kind::sckClear, &Parser::NoClear, &Engine::DoClear, ClearStep, true},
        {"BLEND", Kind::sckBlend, &Parser::Blend, &Engine::DoBlend,
         [](Command c) { return QStringLiteral("Blend ← ") + c.BlendSlot; }, true},
        {"TEXTURE", Kind::sckTexture, &Parser::Texture, &Engine::DoTexture,
         [](Command) { return QStringLiteral("Apply texture"); }, true},
        {"FRAME", Kind::sckFrame, &Parser::Frame, &Engine::DoFrame,
         [](Command c) {
             return c.FrameStyle == u"brushstrokes" ? QStringLiteral("Apply brushstrokes frame")
                                                    : QStringLiteral("Apply frame");
         },
         true},
        {"TEXT", Kind::sckText, &Parser::Text, &Engine::DoText, [](Command) { return QStringLiteral("Draw text"); },
         true},
        {"WATERMARK", Kind::sckWatermark, &Parser::Watermark, &Engine::DoWatermark,
         [](Command) { return QStringLiteral("Add watermark"); }, true},
        {"FONT", Kind::sckFont, &Parser::Font, &Engine::DoFont, [](Command) { return QStringLiteral("Set font"); },
         true},
        {"RESIZE", Kind::sckResize, &Parser::Resize, &Engine::DoResize,
         [](Command c) {
             return QStringLiteral("Resize to ") + SizeText(c.ResizeW, c.ResizeWPercent) + u'x' +
                    SizeText(c.ResizeH, c.ResizeHPercent);
         },
         true},
        // The editor's contour buttons are made but kept hidden.
        {"CONTOUR", Kind::sckContour, &Parser::Contour, &Engine::DoContour,
         [](Command c) {
             return c.P1 == 1 ? QStringLiteral("Draw shape contours on") : QStringLiteral("Draw shape contours off");
         },
         true},
        {"LUT_FILE", Kind::sckLutFile, &Parser::LutFile, &Engine::DoLutFile,
         [](Command c) { return QStringLiteral("Set LUT file: ") + FileNamePart(c.LutFilePath); }, false},
        {"LUT_EMBEDDED", Kind::sckLutEmbedded, &Parser::LutEmbedded, &Engine::DoLutEmbedded,
         [](Command c) { return QStringLiteral("Set embedded LUT: ") + c.LutEmbeddedName; }, false},
    };
    return kScriptCommands;
}

const TScriptCommandRow* ScriptCommandFor(TScriptCommandKind kind)
{
    const std::span<const TScriptCommandRow> rows = ScriptCommands();
    const auto it = std::ranges::find(rows, kind, &TScriptCommandRow::Kind);
    return it == rows.end() ? nullptr : &*it;
}

QString ScriptStepName(const TScriptCommand& command)
{
    const TScriptCommandRow* row = ScriptCommandFor(command.Kind);
    return row ? row->StepName(command) : QString();
}

SkISize ScriptResizeTarget(int width, int height, const TScriptCommand& c)
{
    auto side = [](int current, float value, bool percent) {
        return percent ? std::max(1, RoundSize(double(current) * double(value) / 100.0)) : RoundSize(value);
    };
    return SkISize::Make(side(width, c.ResizeW, c.ResizeWPercent), side(height, c.ResizeH, c.ResizeHPercent));
}

} // namespace pv
