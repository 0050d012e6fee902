#pragma once
// Reading one script line: the command word picks its row of the command
// table, whose parse function reads the arguments. Used by ParseScript and
// by the table itself; everything else goes through ScriptParser.h.

#include "scripts/ScriptCommands.h"

#include <QStringList>

namespace pv {

// Parses one non-empty line into the command. Messages go to errors already
// prefixed with the command's line number.
class TScriptLineParser {
public:
    TScriptLineParser(const QStringList& tokens, TScriptCommand& cmd, QStringList& errors)
        : t_(tokens), n_(tokens.size()), cmd_(cmd), errors_(errors)
    {}

    // False when the line is dropped.
    bool Parse();

private:
    friend std::span<const TScriptCommandRow> ScriptCommands();

    void Error(const QString& text);
    bool Fail(const QString& text);
    void Position();
    bool ReadBrushOption(const QString& token);
    bool PictureFrame();
    bool BrushFrame();

    // The parse functions of the rows.
    bool Plain();
    bool Effect();
    bool Slot();
    bool Clear();
    bool NoClear();
    bool Blend();
    bool Texture();
    bool Frame();
    bool Text();
    bool Watermark();
    bool Font();
    bool Resize();
    bool Contour();
    bool LutFile();
    bool LutEmbedded();

    const QStringList& t_;
    const qsizetype n_;
    TScriptCommand& cmd_;
    QStringList& errors_;
    const char* keyword_ = ""; // the row's word
};

} // namespace pv
