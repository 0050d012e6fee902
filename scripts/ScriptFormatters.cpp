/*
 * Builds the text of single script lines (EFFECT, BLEND, TEXTURE, FRAME, TEXT, WATERMARK, FONT)
 * from their values, one line per call with no line break. Optional parts are dropped when given
 * as empty text or a negative number, which yields a shorter line. Free text and file names are
 * wrapped in double quotes as given, and decimals go through FormatDecimal with a fixed count of
 * places.
 */
#include "scripts/ScriptFormatters.h"

#include "platform/system/NumberText.h"

namespace pv {
namespace {

QString Num(int value) { return QString::number(value); }

QString Quoted(const QString& text) { return u'"' + text + u'"'; }

} // namespace

QString FormatEffectLine(int EffectNumber, int P1, int P2, int P3, int P4, int P5)
{
    // All five parameters are always written, zeros included, so (12, 1, 0, 0, 0, 0) gives "EFFECT
    // 12 1 0 0 0 0".
    return QStringLiteral("EFFECT ") + Num(EffectNumber) + u' ' + Num(P1) + u' ' + Num(P2) + u' ' + Num(P3) + u' ' +
           Num(P4) + u' ' + Num(P5);
}

QString FormatBlendLine(const QString& Slot, int Opacity, const QString& Mode)
{
    QString line = QStringLiteral("BLEND ") + Slot + u' ' + Num(Opacity);
    // The mode word is appended only when given, so an empty mode yields a line such as "BLEND src
    // 50".
    if (!Mode.isEmpty())
        line += u' ' + Mode;
    return line;
}

QString FormatTextureLine(int Index, int Strength, float Scale)
{
    // The negated comparison also catches a NaN scale; a negative strength or such a scale gives
    // the bare word and drops the index too.
    if (Strength < 0 || !(Scale >= 0))
        return QStringLiteral("TEXTURE");
    const QString values = Num(Strength) + u' ' + FormatDecimal(Scale, 2);
    // A negative index leaves out the "#N" part and writes only strength and scale.
    if (Index < 0)
        return QStringLiteral("TEXTURE ") + values;
    return QStringLiteral("TEXTURE #") + Num(Index) + u' ' + values;
}

QString FormatFrameLine(int Index, int Margin, const QString& Color)
{
    QString line = QStringLiteral("FRAME");
    if (Index >= 0)
        line += QStringLiteral(" #") + Num(Index);
    if (Margin >= 0) {
        line += u' ' + Num(Margin);
        // A colour is written only together with a margin, so a negative margin drops both.
        if (!Color.isEmpty())
            line += u' ' + Color;
    }
    return line;
}

QString FormatBrushFrameLine(int Width, const QString& Color, int BrushSize)
{
    QString line = QStringLiteral("FRAME brushstrokes ") + Num(Width);
    if (!Color.isEmpty())
        line += u' ' + Color;
    // A brush size of exactly 40 is left out; any other size adds " brush=N".
    if (BrushSize != 40)
        line += QStringLiteral(" brush=") + Num(BrushSize);
    return line;
}

QString FormatTextLine(const QString& X, const QString& Y, const QString& Text)
{
    return QStringLiteral("TEXT ") + X + u' ' + Y + u' ' + Quoted(Text);
}

QString FormatWatermarkLine(const QString& X, const QString& Y, const QString& FileName, int Alpha)
{
    return QStringLiteral("WATERMARK ") + X + u' ' + Y + u' ' + Quoted(FileName) + QStringLiteral(" alpha=") +
           Num(Alpha) + u'%';
}

QString FormatFontLine(const QString& Name, float Size, const QString& Style, const QString& Color)
{
    // A name holding a space is quoted so it stays one word of the line, as in FONT "Times New
    // Roman" followed by the size.
    QString line =
        QStringLiteral("FONT ") + (Name.contains(u' ') ? Quoted(Name) : Name) + u' ' + FormatDecimal(Size, 1);
    if (!Style.isEmpty())
        line += u' ' + Style;
    if (!Color.isEmpty())
        line += u' ' + Color;
    return line;
}

} // namespace pv
