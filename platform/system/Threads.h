#pragma once
// Hand-offs to the UI thread and the millisecond tick.
//
// The UI thread is the Qt main thread. Work that touches windows or window
// state is carried there either synchronously (the caller waits, exceptions are
// rethrown in the caller) or queued (the caller goes on).

#include <cstdint>
#include <functional>

class QObject;

namespace pv {

// True on the thread that owns the application object (or when none exists).
bool IsUIThread();

// Runs fn on the UI thread and waits for it. Runs inline when called on the UI
// thread, when no application object exists, or while UI calls are inline (the
// headless runner, which never runs an event loop).
void RunOnUISync(const std::function<void()>& fn);

// Queues fn to the UI thread and returns at once. When `context` is given the
// call is dropped if that object is destroyed before it runs. Without an
// application object, or while UI calls are inline, fn runs at once.
void RunOnUIQueued(std::function<void()> fn, QObject* context = nullptr);

// Headless runs set this: no event loop will ever serve queued or blocking calls.
void SetUICallsInline(bool inlineCalls);
bool UICallsInline();

// Starts the threads of Qt's shared pool, which its picture conversions and
// scaling split their rows over, and keeps them: the pool starts a thread as
// work first asks for it, and one that cannot get its stack (the memory the
// process may use nearly spent by a large picture) leaves its rows to no
// thread and the conversion waiting for them for ever. Waits a bounded while.
// Its threads get stacks of kQtPoolStackBytes: their work is row loops with
// buffers of a few kilobytes.
void StartQtPoolThreads();
inline constexpr unsigned kQtPoolStackBytes = 1u << 20;

// The address space the stacks of Qt's pool threads take once started.
int64_t QtPoolStackSpace();

// Whether a thread of Qt's shared pool could not be started. The pool then
// counts a thread that never ran as busy, and the application object's
// destructor, which waits for the pool to fall idle, would wait for ever: a
// process ending in that state leaves without it.
bool QtPoolLostAThread();

// Asks the system to give this thread, and every thread it starts from now
// on, short turns on a processor. A run's threads hand work to each other
// many times a second; on a busy machine a thread woken for its part would
// otherwise wait for whatever holds its processor to end a turn of several
// milliseconds, while the threads that wait for it sleep. A short turn lets
// it run at once; its share of the processor stays what it was. The policy
// and niceness the program was started with are kept. Returns whether the
// system took the request (older kernels and other systems keep their turns).
bool AskForShortTurns();

// The turn asked for, in microseconds (the shortest the system grants).
inline constexpr int kShortTurnMicroseconds = 100;

// Millisecond tick (wraps at 2^32). Tests may install their own clock.
using TickSource = uint32_t (*)();
uint32_t GetTickMs();
void SetTickSource(TickSource source); // nullptr restores the steady clock

} // namespace pv
