#pragma once
// A process run as root outside a login session (a build in a container, CI)
// has no XDG_RUNTIME_DIR, and Qt warns about it on every start before it
// falls back to /tmp/runtime-root. The build's tools and the tests need no
// session: they get a private runtime folder of their own, for as long as
// this object lives, and print nothing a newcomer must learn to ignore.

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <optional>

namespace pv {

class TPrivateRuntimeFolder {
public:
    TPrivateRuntimeFolder()
    {
        if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            return;
        // Made with the owner's rights only, as Qt asks of the folder.
        folder_.emplace();
        if (folder_->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder_->path()));
    }

private:
    std::optional<QTemporaryDir> folder_;
};

} // namespace pv
