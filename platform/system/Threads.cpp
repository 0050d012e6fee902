#include "platform/system/Threads.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#if defined(__linux__)
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>

namespace pv {
namespace {

std::atomic<bool> gInline{false};

uint32_t SteadyTick()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::atomic<TickSource> gTickSource{&SteadyTick};

} // namespace

bool IsUIThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

void SetUICallsInline(bool inlineCalls) { gInline.store(inlineCalls); }
bool UICallsInline() { return gInline.load(); }

void RunOnUISync(const std::function<void()>& fn)
{
    if (gInline.load() || IsUIThread()) {
        fn();
        return;
    }
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
}

void RunOnUIQueued(std::function<void()> fn, QObject* context)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (gInline.load() || app == nullptr) {
        fn();
        return;
    }
    QObject* target = context ? context : app;
    QMetaObject::invokeMethod(
        target,
        [fn = std::move(fn)] {
            try {
                fn();
            } catch (...) {
                // A queued call has nobody to report to.
            }
        },
        Qt::QueuedConnection);
}

uint32_t GetTickMs() { return gTickSource.load()(); }
void SetTickSource(TickSource source) { gTickSource.store(source ? source : &SteadyTick); }

namespace {
std::atomic<bool> gQtPoolLostAThread{false};
// A thread's stack has a guard page beside it, and its thread-local storage.
constexpr int64_t kThreadGuardBytes = 64 << 10;
} // namespace

void StartQtPoolThreads()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    if (!pool)
        return;
    pool->setExpiryTimeout(-1);
    // The system's default of 8 MiB a thread would only hold address space
    // a limited process needs for its pictures.
    pool->setStackSize(kQtPoolStackBytes);
    // One task per thread, each waiting for the others to have started, so
    // that no thread takes two and leaves one unstarted.
    // (The pool's own waitForDone would end the threads it waits for.)
    const int threads = pool->maxThreadCount();
    auto started = std::make_shared<std::atomic<int>>(0);
    auto finished = std::make_shared<std::atomic<int>>(0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    for (int i = 0; i < threads; ++i) {
        pool->start([=] {
            started->fetch_add(1);
            while (started->load() < threads && std::chrono::steady_clock::now() < until)
                QThread::usleep(200);
            finished->fetch_add(1);
        });
    }
    while (finished->load() < threads && std::chrono::steady_clock::now() < until + std::chrono::milliseconds(500))
        QThread::usleep(200);
    // A task whose thread could not be made never runs; one whose thread is
    // only slow (a busy machine) runs within a few seconds.
    const auto slow = until + std::chrono::seconds(3);
    while (started->load() < threads && std::chrono::steady_clock::now() < slow)
        QThread::usleep(1000);
    gQtPoolLostAThread = started->load() < threads;
}

int64_t QtPoolStackSpace()
{
    const QThreadPool* pool = QThreadPool::globalInstance();
    return pool ? int64_t(pool->maxThreadCount()) * (kQtPoolStackBytes + kThreadGuardBytes) : 0;
}

bool QtPoolLostAThread() { return gQtPoolLostAThread.load(); }

#if defined(__linux__) && defined(SYS_sched_setattr) && defined(SYS_sched_getattr)
namespace {
// The scheduling attributes as the kernel's sched_setattr call takes them.
struct SchedulingAttributes {
    uint32_t size = sizeof(SchedulingAttributes);
    uint32_t policy = 0;
    uint64_t flags = 0;
    int32_t nice = 0;
    uint32_t priority = 0;
    uint64_t runtime = 0; // for the normal policy: the turn asked for, in ns
    uint64_t deadline = 0;
    uint64_t period = 0;
};
constexpr uint32_t kNormalPolicy = 0;

bool ReadAttributes(SchedulingAttributes& out)
{
    out = {};
    return syscall(SYS_sched_getattr, 0, &out, unsigned(sizeof out), 0u) == 0;
}
} // namespace

bool AskForShortTurns()
{
    SchedulingAttributes now;
    // Only the normal policy has turns to shorten: a program started as a
    // batch or real-time one keeps what it was given.
    if (!ReadAttributes(now) || now.policy != kNormalPolicy)
        return false;
    const uint64_t turn = uint64_t(kShortTurnMicroseconds) * 1000u;
    SchedulingAttributes wanted = now;
    wanted.size = sizeof wanted;
    wanted.flags = 0;
    wanted.runtime = turn;
    if (syscall(SYS_sched_setattr, 0, &wanted, 0u) != 0)
        return false;
    // A kernel without turns of a thread's own takes the call and ignores
    // the turn.
    SchedulingAttributes after;
    return ReadAttributes(after) && after.runtime == turn;
}
#else
bool AskForShortTurns() { return false; }
#endif

} // namespace pv
