#pragma once
// Holds the process to the address space it takes now plus `more` bytes, for
// the life of the object: memory beyond that cannot be allocated, as on a
// machine where it runs short. The limit it found is put back at the end.

#include <sys/resource.h>

#include <QFile>
#include <QRegularExpression>

#include <cstdint>

namespace pv::test {

// AddressSanitizer reserves terabytes of address space for its shadow and
// ends the process where an allocation fails instead of reporting it: a
// process under it is not held to a limit.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSpaceCanBeLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSpaceCanBeLimited = false;
#else
inline constexpr bool kAddressSpaceCanBeLimited = true;
#endif
#else
inline constexpr bool kAddressSpaceCanBeLimited = true;
#endif

// The address space the process takes now, in bytes.
inline int64_t AddressSpaceInUse()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("VmSize:\\s*(\\d+) kB")).match(QString::fromLatin1(status.readAll()));
    return size.hasMatch() ? size.captured(1).toLongLong() * 1024 : 0;
}

// The threads the process runs now: a run that failed leaves none behind.
inline int ThreadsRunning()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpressionMatch threads =
        QRegularExpression(QStringLiteral("Threads:\\s*(\\d+)")).match(QString::fromLatin1(status.readAll()));
    return threads.hasMatch() ? threads.captured(1).toInt() : 0;
}

class TAddressSpaceLimit {
public:
    explicit TAddressSpaceLimit(int64_t more)
    {
        getrlimit(RLIMIT_AS, &before_);
        const auto limit = rlim_t(AddressSpaceInUse() + more);
        const rlimit held{limit, before_.rlim_max};
        set_ = AddressSpaceInUse() > 0 && setrlimit(RLIMIT_AS, &held) == 0;
    }
    ~TAddressSpaceLimit() { setrlimit(RLIMIT_AS, &before_); }
    TAddressSpaceLimit(const TAddressSpaceLimit&) = delete;
    TAddressSpaceLimit& operator=(const TAddressSpaceLimit&) = delete;

    bool Set() const { return set_; }

private:
    rlimit before_{};
    bool set_ = false;
};

} // namespace pv::test
