#pragma once
// The table of script commands, one row per command word: how its line is
// read, how it runs, its progress label and whether the editor has a button
// that inserts it. The parser, the interpreter, the help's quick index (every
// row's word, in alphabetical order) and the tests walk these rows. A new
// command is one row here plus its parse and run functions; lists that must
// stay separate say "Keep in step with kScriptCommands".

#include "scripts/Scripts.h"

#include <span>

namespace pv {

class TScriptEngine;
class TScriptLineParser;

struct TScriptCommandRow {
    const char* Keyword; // upper case; scripts may write it in any case
    TScriptCommandKind Kind;
    // Reads the rest of the line into the command, whose Kind is already set;
    // false drops the line (after one message at most).
    bool (TScriptLineParser::*Parse)();
    void (TScriptEngine::*Run)(const TScriptCommand&);
    QString (*StepName)(const TScriptCommand&);
    bool InsertButton; // the editor's insert column has a button for it
};

std::span<const TScriptCommandRow> ScriptCommands();

// The first row of a kind (the kinds two words share run alike); null for
// a kind no row has.
const TScriptCommandRow* ScriptCommandFor(TScriptCommandKind kind);

// The progress label of a command.
QString ScriptStepName(const TScriptCommand& command);

// RESIZE's new size for a picture: a percentage of its side (at least 1) or
// pixels, rounded to the nearest integer with ties to even.
SkISize ScriptResizeTarget(int width, int height, const TScriptCommand& command);

} // namespace pv
