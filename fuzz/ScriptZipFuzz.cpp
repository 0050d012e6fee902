// The script editor's open of a zip archive: every ".vls" entry becomes a
// script, a broken archive gives none, and nothing escapes.

#include "FuzzSupport.h"

#include "scripts/ScriptLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace pv;
    const QString path = fuzz::ScratchFile(fuzz::Bytes(data, size), QStringLiteral(".zip"));
    QStringList refusedAll;
    const std::vector<TScriptEntry> scripts = ImportScriptFiles({path}, &refusedAll);
    for (const TScriptEntry& s : scripts)
        FUZZ_EXPECT(!s.BuiltIn);
    // With a room: never more text than it, and every entry is taken,
    // refused or left out, exactly one of these.
    qint64 room = 64;
    QStringList refused, leftOut;
    const std::vector<TScriptEntry> fitting = ImportScriptFiles({path}, &refused, &room, &leftOut);
    FUZZ_EXPECT(room >= 0);
    qint64 characters = 0;
    for (const TScriptEntry& s : fitting)
        characters += s.Text.size();
    FUZZ_EXPECT(characters <= 64);
    FUZZ_EXPECT(fitting.size() + size_t(refused.size() + leftOut.size()) == scripts.size() + size_t(refusedAll.size()));
    return 0;
}
