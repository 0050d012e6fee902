#pragma once
// Long-running work on threads of its own: effect runs, scripts, the window's
// tools and clipboard encodings. One count of the work still running and one
// wait for it, so the main window closes and the process exits only once that
// work has ended; the claim of the one full render that may run at a time;
// and the machine's processor count.

#include <functional>
#include <string_view>

namespace pv {

class TEngineHost;

// Starts work on a thread of its own and returns at once. The work counts as
// running until it has returned and let go of what it holds. False when no thread could be started: nothing
// has run then and the count is as it was.
bool StartWorker(std::function<void()> work);

// Work started through StartWorker that has not returned yet.
int RunningWorkers();

// Waits until no work is running and alsoBusy (when given) reports nothing
// either. meanwhile (when given) runs between short checks, so the UI thread
// keeps serving the workers' synchronous calls. A negative timeout waits for
// good. True when nothing is left running.
bool WaitForWorkers(int timeoutMs, const std::function<bool()>& alsoBusy = {},
                    const std::function<void()>& meanwhile = {});

// Ends the process with `code` without running its exit handlers and static
// destructors, once the running work has ended (a save or the clipboard's
// encoding is never cut off) or timeoutMs has passed (a worker that never
// ends cannot hold the process). While it waits, the UI thread serves the
// workers' calls. For a process whose Qt pool lost a thread: the application
// object's destructor would wait for that thread for ever.
inline constexpr int kExitWorkWaitMs = 60000;
[[noreturn]] void ExitWhenWorkEnds(int code, int timeoutMs = kExitWorkWaitMs);

// Tests: while set, every start fails as when the system has no thread left.
void FailWorkerStartsForTests(bool fail);

// Claims the full-render slot for an effect: the run id for the new run, or 0
// when another full render holds the slot or a script runs (the user is then
// told to wait). UI thread only.
int ClaimFullRender(TEngineHost& host, int effectNumber);

// A run id from the counter every full render's id comes from.
int NewRunId();

// Processors this process may run on, at least 1: the online ones narrowed
// to its CPU affinity and to the quota of its control groups (cgroup v2
// "cpu.max"), as in a container or a scheduler's one-CPU slot. Counted once.
int ProcessorCount();

// Holds the calling thread, and every thread it starts from then on, to the
// first `count` processors it may run on now (all of them when it may run on
// fewer): a process started so counts that many, as on a smaller machine.
// Only system calls, so a child may call it between fork and exec. False
// when the system refused.
bool HoldToProcessors(int count);

// The processors a cgroup v2 "cpu.max" text grants: its quota over its
// period, rounded up ("150000 100000" gives 2). 0 for no limit ("max …") and
// for text that is not a quota.
int CpuMaxProcessors(std::string_view cpuMax);

} // namespace pv
