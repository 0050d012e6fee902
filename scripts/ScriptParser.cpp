/*
 * Turns a script's lines into commands. ParseScript trims each line, skips blanks and "#"
 * comments, splits the rest with TokenizeScriptLine and hands the tokens to a TScriptLineParser.
 * Its Parse finds the table row by the upper-cased first word and calls that row's member function
 * to fill the command. Messages go to one shared list prefixed "Line N: "; a failing row drops its
 * command, while a bad colour is reported yet keeps it. The free helpers for trimming, ASCII case,
 * percentages, hex colours, key=value options and blend or font words serve the rows and the
 * effect lookup.
 */
#include "scripts/ScriptParser.h"

#include "scripts/ScriptLineParser.h"

#include "platform/system/NumberText.h"

#include <QStringBuilder>

#include <algorithm>
#include <limits>

namespace pv {
namespace {

// A token that does not parse gives the fallback without an error, so a typo silently becomes the
// default.
int IntOr(const QString& token, int fallback)
{
    int value = 0;
    return TryStrToInt(token, value) ? value : fallback;
}

float DecimalOr(const QString& token, float fallback)
{
    float value = 0;
    return TryStrToFloat(token, value) ? value : fallback;
}

bool StartsWithAscii(const QString& text, const char* upperPrefix)
{
    // upperPrefix must already be upper case; only the text's start is upper-cased, so "brush="
    // matches "BRUSH=".
    const QString prefix = QString::fromLatin1(upperPrefix);
    return text.size() >= prefix.size() && AsciiUpperCase(text.left(prefix.size())) == prefix;
}

// TEXTURE and FRAME: "#N" as the first argument picks a built-in item, except
// that "#FF..." is always a colour. Returns the index (or -1) and where the
// remaining arguments start.
int ReadIndexArgument(const QStringList& t, qsizetype& next)
{
    // Examples: "TEXTURE #2 30 1" gives 2 with arguments from index 2; "FRAME #FFFFFFFF" gives -1
    // from index 1; "#x" consumes its token but gives -1; a lone "#" is no index.
    next = 1;
    if (t.size() < 2)
        return -1;
    const QString& a = t[1];
    if (a.size() <= 1 || a[0] != QChar('#') || StartsWithAscii(a, "#FF"))
        return -1;
    next = 2;
    return IntOr(a.mid(1), -1);
}

} // namespace

bool TScriptLineParser::Parse()
{
    // Rows are searched in table order and the first matching word wins; keyword_ keeps that word
    // for messages that rows such as Slot share.
    const QString kw = AsciiUpperCase(t_[0]);
    for (const TScriptCommandRow& row : ScriptCommands()) {
        if (kw == QLatin1String(row.Keyword)) {
            cmd_.Kind = row.Kind;
            keyword_ = row.Keyword;
            return (this->*row.Parse)();
        }
    }
    return Fail(QStringLiteral("Unknown command \"") + t_[0] + u'"');
}

void TScriptLineParser::Error(const QString& text)
{
    // The number comes from the command, so LineNumber must be set before Parse.
    errors_.append(QStringLiteral("Line ") % QString::number(cmd_.LineNumber) % QStringLiteral(": ") % text);
}

bool TScriptLineParser::Fail(const QString& text)
{
    Error(text);
    return false;
}

bool TScriptLineParser::Plain() { return true; }

bool TScriptLineParser::Effect()
{
    // Seven tokens: the word, an effect id or name and five parameters; extra ones are ignored and
    // a non-numeric parameter becomes 0.
    if (n_ < 7)
        return Fail(QStringLiteral("EFFECT requires 6 arguments (id P1 P2 P3 P4 P5)"));
    cmd_.EffectNumber = EffectIdFromName(t_[1]);
    // A negative id, from an unknown name or a negative number, drops the line.
    if (cmd_.EffectNumber < 0)
        return Fail(QStringLiteral("Unknown effect \"") + t_[1] + u'"');
    cmd_.P1 = IntOr(t_[2], 0);
    cmd_.P2 = IntOr(t_[3], 0);
    cmd_.P3 = IntOr(t_[4], 0);
    cmd_.P4 = IntOr(t_[5], 0);
    cmd_.P5 = IntOr(t_[6], 0);
    return true;
}

bool TScriptLineParser::Slot()
{
    if (n_ < 2)
        return Fail(QString::fromLatin1(keyword_) + QStringLiteral(" requires a slot name"));
    // Lower-casing makes slot names case-insensitive, so "SAVE MySlot" and "BLEND myslot" meet.
    cmd_.SlotName = AsciiLowerCase(t_[1]);
    return true;
}

bool TScriptLineParser::Clear()
{
    cmd_.P1 = 1;
    return true;
}

bool TScriptLineParser::NoClear()
{
    cmd_.P1 = 0;
    return true;
}

bool TScriptLineParser::Blend()
{
    if (n_ < 3)
        return Fail(QStringLiteral("BLEND requires at least slot and opacity"));
    cmd_.BlendSlot = AsciiLowerCase(t_[1]);
    // Percent to 0..1: 70 gives 0.7, 150 gives 1.0, a non-number 0.5.
    cmd_.BlendOpacity = std::clamp(DecimalOr(t_[2], 50.0f) / 100.0f, 0.0f, 1.0f);
    cmd_.BlendMode = n_ > 3 ? ParseBlendMode(t_[3]) : SkBlendMode::kSrcOver;
    return true;
}

bool TScriptLineParser::Texture()
{
    qsizetype next = 1;
    cmd_.TextureIndex = ReadIndexArgument(t_, next);
    // Strength and scale are set only when both follow the index; otherwise the command keeps its
    // own values.
    if (n_ - next >= 2) {
        cmd_.TextureStrength = IntOr(t_[next], -1);
        cmd_.TextureScale = DecimalOr(t_[next + 1], -1.0f);
    }
    return true;
}

bool TScriptLineParser::Frame()
{
    // The style word matches in any case; anything else, or no argument, is a picture frame.
    return n_ > 1 && AsciiUpperCase(t_[1]) == u"BRUSHSTROKES" ? BrushFrame() : PictureFrame();
}

bool TScriptLineParser::PictureFrame()
{
    qsizetype next = 1;
    cmd_.FrameIndex = ReadIndexArgument(t_, next);
    if (next < n_)
        cmd_.FrameSize = IntOr(t_[next], -1);
    // A bad colour is reported but the command kept, so the frame runs while ParseScript still
    // returns false.
    if (next + 1 < n_ && !ParseHexColor(t_[next + 1], cmd_.FrameColor))
        Error(QStringLiteral("Invalid hex color \"") + t_[next + 1] + u'"');
    return true;
}

bool TScriptLineParser::ReadBrushOption(const QString& token)
{
    if (!StartsWithAscii(token, "BRUSH="))
        return false;
    cmd_.FrameBrushSize = IntOr(token.mid(6), 40);
    return true;
}

bool TScriptLineParser::BrushFrame()
{
    cmd_.FrameStyle = QStringLiteral("brushstrokes");
    // Token 3 may be a colour or a brush option, token 4 only an option: "FRAME brushstrokes 20
    // #FFFFFFFF brush=12" sets size 20, white and brush 12.
    if (n_ > 2)
        cmd_.FrameSize = IntOr(t_[2], 60);
    if (n_ > 3 && !ReadBrushOption(t_[3]) && !ParseHexColor(t_[3], cmd_.FrameColor))
        Error(QStringLiteral("Invalid color or option \"") + t_[3] + u'"');
    if (n_ > 4 && !ReadBrushOption(t_[4]))
        Error(QStringLiteral("Unknown option \"") + t_[4] + u'"');
    return true;
}

void TScriptLineParser::Position()
{
    // No count check here; callers first make sure of at least three tokens.
    ParseNumberOrPercent(t_[1], cmd_.TextX, cmd_.TextXPercent);
    ParseNumberOrPercent(t_[2], cmd_.TextY, cmd_.TextYPercent);
}

bool TScriptLineParser::Text()
{
    if (n_ < 4)
        return Fail(QStringLiteral("TEXT requires at least x, y, and a string"));
    Position();
    cmd_.TextString = t_[3];
    // Options are key=value; unknown keys and tokens without "=" are ignored, a bad colour is
    // dropped silently, and any shadow value but ON turns shadow off.
    for (qsizetype i = 4; i < n_; ++i) {
        QString key, value;
        SplitOption(t_[i], key, value);
        if (key == u"SIZE") {
            cmd_.TextSizeOverride = DecimalOr(value, 0.0f);
        } else if (key == u"COLOR") {
            ParseHexColor(value, cmd_.TextColorOverride);
        } else if (key == u"FONT") {
            cmd_.TextFontOverride = value;
        } else if (key == u"STYLE") {
            cmd_.TextStyleOverride = value;
        } else if (key == u"SHADOW") {
            cmd_.TextShadowOverride = AsciiUpperCase(value) == u"ON" ? 1 : 0;
        }
    }
    return true;
}

bool TScriptLineParser::Watermark()
{
    if (n_ < 4)
        return Fail(QStringLiteral("WATERMARK requires x, y, and an image file"));
    Position();
    cmd_.WmPath = t_[3];
    for (qsizetype i = 4; i < n_; ++i) {
        QString key, value;
        SplitOption(t_[i], key, value);
        if (key == u"WIDTH") {
            ParseNumberOrPercent(value, cmd_.WmWidth, cmd_.WmWidthPercent);
        } else if (key == u"ALPHA") {
            float alpha = 0;
            bool percent = false;
            // A trailing % is accepted and dropped; the value is kept within 0..100 either way.
            ParseNumberOrPercent(value, alpha, percent);
            cmd_.WmAlpha = std::clamp(alpha, 0.0f, 100.0f);
        }
    }
    return true;
}

bool TScriptLineParser::Font()
{
    if (n_ < 3)
        return Fail(QStringLiteral("FONT requires at least name and size"));
    cmd_.FontName = t_[1];
    cmd_.FontSize = DecimalOr(t_[2], 24.0f);
    if (n_ > 3)
        cmd_.FontStyleStr = t_[3];
    if (n_ > 4 && !ParseHexColor(t_[4], cmd_.FontColor))
        Error(QStringLiteral("Invalid hex color \"") + t_[4] + u'"');
    return true;
}

bool TScriptLineParser::Resize()
{
    if (n_ < 3)
        return Fail(QStringLiteral("RESIZE requires width and height"));
    ParseNumberOrPercent(t_[1], cmd_.ResizeW, cmd_.ResizeWPercent);
    ParseNumberOrPercent(t_[2], cmd_.ResizeH, cmd_.ResizeHPercent);
    // "50%" passes as 50; 0, a negative or a non-number, which reads as 0, drops the line.
    if (cmd_.ResizeW <= 0 || cmd_.ResizeH <= 0)
        return Fail(QStringLiteral("RESIZE dimensions must be positive"));
    return true;
}

bool TScriptLineParser::Contour()
{
    // Black is set anew on every CONTOUR line; a colour is read only after ON, and a bad one
    // leaves black.
    cmd_.ContourColor = kColorBlack;
    cmd_.P1 = n_ > 1 && AsciiUpperCase(t_[1]) == u"ON" ? 1 : 0;
    if (cmd_.P1 == 1 && n_ > 2)
        ParseHexColor(t_[2], cmd_.ContourColor);
    return true;
}

bool TScriptLineParser::LutFile()
{
    if (n_ < 2)
        return Fail(QStringLiteral("LUT_FILE requires a file path"));
    QString path = TrimControl(t_[1]);
    // The tokenizer split at blanks, so pieces are joined again with single blanks: C:\My
    // LUTs\a.cube comes back whole, but runs of blanks shrink to one.
    for (qsizetype i = 2; i < n_; ++i)
        path += u' ' + t_[i];
    if (path.size() > 1 && path.startsWith(u'"') && path.endsWith(u'"'))
        path = path.mid(1, path.size() - 2);
    cmd_.LutFilePath = path;
    return true;
}

bool TScriptLineParser::LutEmbedded()
{
    // All words after the keyword form the name; with none it is empty and the line is kept.
    cmd_.LutEmbeddedName = TrimControl(t_.mid(1).join(u' '));
    return true;
}

QString TrimControl(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    // Every unit up to 32 counts as blank, so spaces and control characters go from both ends.
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    return begin == 0 && end == text.size() ? text : text.mid(begin, end - begin);
}

QString AsciiUpperCase(const QString& text)
{
    QString out = text;
    // Only a to z change, so the result is locale-independent and non-ASCII letters stay.
    for (QChar& c : out)
        if (c >= QChar('a') && c <= QChar('z'))
            c = QChar(char16_t(c.unicode() - 32));
    return out;
}

QString AsciiLowerCase(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c >= QChar('A') && c <= QChar('Z'))
            c = QChar(char16_t(c.unicode() + 32));
    return out;
}

QStringList TokenizeScriptLine(const QString& Line)
{
    QStringList tokens;
    tokens.reserve(8);
    const qsizetype n = Line.size();
    qsizetype i = 0;
    while (i < n) {
        // Only the space separates tokens; tabs stay inside one.
        while (i < n && Line[i] == QChar(' '))
            ++i;
        if (i >= n)
            break;
        const QChar c = Line[i];
        // A quoted token runs to the next same quote, which is dropped; an unclosed quote takes
        // the rest. Example: TEXT 99% 99% 'Pelandrovium' shadow=on gives five tokens.
        if (c == QChar('"') || c == QChar('\'')) {
            const qsizetype close = Line.indexOf(c, i + 1);
            if (close < 0) {
                tokens.append(Line.mid(i + 1));
                break;
            }
            tokens.append(Line.mid(i + 1, close - i - 1));
            i = close + 1;
        } else {
            qsizetype j = i;
            while (j < n && Line[j] != QChar(' '))
                ++j;
            tokens.append(Line.mid(i, j - i));
            i = j;
        }
    }
    return tokens;
}

void ParseNumberOrPercent(const QString& Text, float& Value, bool& IsPercent)
{
    QString s = TrimControl(Text);
    // "99%" gives 99 with IsPercent set; a non-number gives 0.
    IsPercent = s.endsWith(u'%');
    if (IsPercent)
        s.chop(1);
    Value = DecimalOr(s, 0.0f);
}

bool ParseHexColor(const QString& Text, TAlphaColor& Color)
{
    QString s = TrimControl(Text);
    // An optional # or $ goes and six digits get FF as the top byte: "#AAFFFFFF" gives 0xAAFFFFFF,
    // "FFFFFF" 0xFFFFFFFF. Other lengths or non-hex digits return false with Color unchanged, as
    // it is written only at the end.
    if (s.startsWith(u'#') || s.startsWith(u'$'))
        s.remove(0, 1);
    if (s.size() == 6)
        s.prepend(QStringLiteral("FF"));
    if (s.size() != 8)
        return false;
    uint32_t value = 0;
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        uint32_t d;
        if (u >= '0' && u <= '9')
            d = u - '0';
        else if (u >= 'a' && u <= 'f')
            d = u - 'a' + 10;
        else if (u >= 'A' && u <= 'F')
            d = u - 'A' + 10;
        else
            return false;
        value = (value << 4) | d;
    }
    Color = value;
    return true;
}

void SplitOption(const QString& Text, QString& Key, QString& Value)
{
    const qsizetype eq = Text.indexOf(u'=');
    // Without "=" the empty key matches no option.
    if (eq < 0) {
        Key.clear();
        Value.clear();
        return;
    }
    // Only the key is upper-cased; the value keeps its case and loses one pair of matching quotes:
    // color='#FF0000' gives COLOR and #FF0000.
    Key = AsciiUpperCase(Text.left(eq));
    Value = Text.mid(eq + 1);
    if (Value.size() > 1 && (Value.front() == u'"' || Value.front() == u'\'') && Value.back() == Value.front())
        Value = Value.mid(1, Value.size() - 2);
}

SkBlendMode ParseBlendMode(const QString& Text)
{
    const QString w = AsciiUpperCase(TrimControl(Text));
    if (w == u"MULTIPLY")
        return SkBlendMode::kMultiply;
    if (w == u"SCREEN")
        return SkBlendMode::kScreen;
    if (w == u"OVERLAY")
        return SkBlendMode::kOverlay;
    if (w == u"DARKEN")
        return SkBlendMode::kDarken;
    if (w == u"LIGHTEN")
        return SkBlendMode::kLighten;
    if (w == u"SOFTLIGHT")
        return SkBlendMode::kSoftLight;
    if (w == u"HARDLIGHT")
        return SkBlendMode::kHardLight;
    if (w == u"DIFFERENCE")
        return SkBlendMode::kDifference;
    // Any other word, "normal" included, is source-over.
    return SkBlendMode::kSrcOver;
}

SkFontStyle ParseFontStyle(const QString& Text)
{
    const QString w = AsciiUpperCase(TrimControl(Text));
    if (w == u"BOLD")
        return SkFontStyle::Bold();
    if (w == u"ITALIC")
        return SkFontStyle::Italic();
    if (w == u"BOLDITALIC")
        return SkFontStyle::BoldItalic();
    return SkFontStyle::Normal();
}

bool ParseScript(const QStringList& Lines, std::vector<TScriptCommand>& Commands, QStringList& Errors)
{
    // Both outputs are cleared so an earlier parse leaves nothing behind.
    Commands.clear();
    Errors.clear();
    // One allocation for the largest possible count: growing by copies would
    // move every command of a long script several times.
    Commands.reserve(size_t(Lines.size()));
    for (qsizetype i = 0; i < Lines.size(); ++i) {
        const QString line = TrimControl(Lines[i]);
        // Only a leading # after trimming marks a comment.
        if (line.isEmpty() || line.front() == u'#')
            continue;
        const QStringList tokens = TokenizeScriptLine(line);
        if (tokens.isEmpty())
            continue;
        TScriptCommand cmd;
        // Numbers are 1-based positions in Lines, counting blank and comment lines, capped at the
        // largest int.
        cmd.LineNumber = int(std::min<qsizetype>(i + 1, std::numeric_limits<int>::max()));
        // A failing row drops its command but keeps its message; the result is true only when no
        // line produced any message.
        if (TScriptLineParser(tokens, cmd, Errors).Parse())
            Commands.push_back(std::move(cmd));
    }
    return Errors.isEmpty();
}

} // namespace pv
