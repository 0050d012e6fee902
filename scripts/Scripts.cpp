#include "scripts/Scripts.h"

#include "scripts/ScriptParser.h"

#include "engine/EffectCatalogue.h"
#include "platform/system/NumberText.h"

#include <vector>

namespace pv {
namespace {

// The effects scripts may name, in catalogue order: a row for every effect
// with a script name, its display name the one messages use.
const std::vector<TScriptEffectRow>& ScriptEffects()
{
    static const std::vector<TScriptEffectRow> rows = [] {
        std::vector<TScriptEffectRow> r;
        for (const EffectInfo& e : EffectCatalogue())
            if (e.scriptName)
                r.push_back({e.number, e.messageName, e.scriptName});
        return r;
    }();
    return rows;
}

// Both names of every row in upper case, made once.
struct UpperNames {
    std::vector<QString> script, display;
    UpperNames()
    {
        for (const TScriptEffectRow& row : ScriptEffects()) {
            script.push_back(AsciiUpperCase(QString::fromUtf8(row.ScriptName)));
            display.push_back(AsciiUpperCase(QString::fromUtf8(row.DisplayName)));
        }
    }
};

} // namespace

std::span<const TScriptEffectRow> ScriptEffectTable() { return ScriptEffects(); }

int EffectIdFromName(const QString& Token)
{
    int number = 0;
    if (TryStrToInt(Token, number))
        return number;
    static const UpperNames names;
    const QString name = AsciiUpperCase(TrimControl(Token));
    const std::vector<TScriptEffectRow>& rows = ScriptEffects();
    for (size_t i = 0; i < rows.size(); ++i)
        if (name == names.script[i] || name == names.display[i])
            return rows[i].Number;
    return -1;
}

QString EffectDisplayName(int Number)
{
    for (const TScriptEffectRow& row : ScriptEffects())
        if (row.Number == Number)
            return QString::fromUtf8(row.DisplayName);
    return QStringLiteral("Effect ") + QString::number(Number);
}

} // namespace pv
