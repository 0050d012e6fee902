#include "engine/Workers.h"

#include "engine/Effect.h"
#include "engine/EngineHost.h"

#include "platform/system/Threads.h"

#include <QCoreApplication>
#include <QString>

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace pv {

namespace {

struct RunningWork {
    std::mutex lock;
    std::condition_variable idle;
    int count = 0;
};

RunningWork& Work()
{
    static RunningWork work;
    return work;
}

// The process waits for running work when it exits, so none is cut off
// half-way while the libraries it uses are torn down.
void WaitForWorkersAtExit() { WaitForWorkers(-1); }

void EndWork()
{
    RunningWork& work = Work();
    std::lock_guard guard(work.lock);
    if (--work.count == 0)
        work.idle.notify_all();
}

std::atomic<bool> gFailStarts{false};
std::atomic<int> gNextRunId{0};

} // namespace

bool StartWorker(std::function<void()> work)
{
    // Constructed before the exit handler is registered, so it outlives it.
    RunningWork& running = Work();
    static const bool registered = [] { return std::atexit(WaitForWorkersAtExit) == 0; }();
    (void)registered;
    {
        std::lock_guard guard(running.lock);
        ++running.count;
    }
    try {
        if (gFailStarts)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        std::thread([work = std::move(work)]() mutable {
            {
                // What the work holds goes before it stops counting as running.
                const std::function<void()> run = std::move(work);
                try {
                    run();
                } catch (...) {
                    // The work reports its own failures; nothing may leave the thread.
                }
            }
            EndWork();
        }).detach();
    } catch (...) {
        EndWork();
        return false;
    }
    return true;
}

int RunningWorkers()
{
    RunningWork& work = Work();
    std::lock_guard guard(work.lock);
    return work.count;
}

bool WaitForWorkers(int timeoutMs, const std::function<bool()>& alsoBusy, const std::function<void()>& meanwhile)
{
    using Clock = std::chrono::steady_clock;
    const bool forever = timeoutMs < 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    RunningWork& work = Work();
    for (;;) {
        const bool busy = alsoBusy && alsoBusy();
        std::unique_lock guard(work.lock);
        if (!busy && work.count == 0)
            return true;
        if (!forever && Clock::now() >= deadline)
            return false;
        if (meanwhile || busy) {
            guard.unlock();
            if (meanwhile)
                meanwhile();
            guard.lock();
            work.idle.wait_for(guard, std::chrono::milliseconds(1), [&] { return work.count == 0; });
        } else if (forever) {
            work.idle.wait(guard, [&] { return work.count == 0; });
        } else {
            work.idle.wait_until(guard, deadline, [&] { return work.count == 0; });
        }
    }
}

void ExitWhenWorkEnds(int code, int timeoutMs)
{
    WaitForWorkers(timeoutMs, {}, [] {
        if (QCoreApplication::instance() && IsUIThread())
            QCoreApplication::processEvents();
    });
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

void FailWorkerStartsForTests(bool fail) { gFailStarts = fail; }

int ClaimFullRender(TEngineHost& host, int effectNumber)
{
    // A script run holds the pictures: a full render beside it would store
    // its result over the script's, and its start would clear the Esc meant
    // for the script.
    if (host.FScriptRunning.load()) {
        host.ShowMessage(host.TranslateMessage(QStringLiteral("Please wait for the current effect to finish.")));
        return 0;
    }
    int running = -1;
    int runId = 0;
    {
        std::lock_guard guard(EffectLock());
        running = host.FCurrentEffectNumber.load();
        if (running == -1) {
            runId = NewRunId();
            host.FCurrentEffectNumber = effectNumber;
            host.FCurrentRunId = runId;
        }
    }
    // The message box is shown only after the lock is released: a worker
    // waiting for the lock must not wait for the user.
    if (running != -1)
        host.ShowMessage(host.TranslateMessage(QStringLiteral("Please wait for \"%s\" to finish processing."),
                                               {host.GetEffectName(running)}));
    return runId;
}

int NewRunId() { return ++gNextRunId; }

int CpuMaxProcessors(std::string_view cpuMax)
{
    // "<quota> <period>" with the period optional (100000 µs then); a quota of
    // "max" is no limit.
    auto number = [&](int64_t& value) {
        while (!cpuMax.empty() && (cpuMax.front() == ' ' || cpuMax.front() == '\t'))
            cpuMax.remove_prefix(1);
        const auto [end, error] = std::from_chars(cpuMax.data(), cpuMax.data() + cpuMax.size(), value);
        if (error != std::errc() || end == cpuMax.data())
            return false;
        cpuMax.remove_prefix(size_t(end - cpuMax.data()));
        return true;
    };
    int64_t quota = 0;
    int64_t period = 100000;
    if (!number(quota) || quota <= 0)
        return 0;
    if (!cpuMax.empty() && cpuMax.front() != '\n' && (!number(period) || period <= 0))
        return 0;
    while (!cpuMax.empty() && (cpuMax.front() == ' ' || cpuMax.front() == '\t' || cpuMax.front() == '\n'))
        cpuMax.remove_prefix(1);
    if (!cpuMax.empty())
        return 0;
    return int(std::min<int64_t>(quota / period + (quota % period != 0), std::numeric_limits<int>::max()));
}

namespace {

std::string ReadSmallFile(const std::string& path)
{
    std::ifstream in(path);
    std::string text;
    std::getline(in, text, '\0');
    return text;
}

// The fewest processors that the cpu.max of the process's control group and
// of every group above it allow; 0 when none sets a quota.
int CgroupProcessors()
{
    const std::string groups = ReadSmallFile("/proc/self/cgroup");
    const size_t line = groups.rfind("0::", 0) == 0 ? 0 : groups.find("\n0::");
    if (line == std::string::npos)
        return 0;
    const size_t start = groups.find("::", line) + 2;
    std::string group = groups.substr(start, groups.find('\n', start) - start);
    int fewest = 0;
    for (;;) {
        const int allowed = CpuMaxProcessors(ReadSmallFile("/sys/fs/cgroup" + group + "/cpu.max"));
        if (allowed > 0)
            fewest = fewest > 0 ? std::min(fewest, allowed) : allowed;
        const size_t slash = group.find_last_of('/');
        if (group.empty() || slash == std::string::npos)
            break;
        group.erase(slash);
    }
    return fewest;
}

int AffinityProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

} // namespace

bool HoldToProcessors(int count)
{
    cpu_set_t allowed, held;
    CPU_ZERO(&allowed);
    CPU_ZERO(&held);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &held);
            ++taken;
        }
    return CPU_COUNT(&held) > 0 && sched_setaffinity(0, sizeof held, &held) == 0;
}

int ProcessorCount()
{
    static const int count = [] {
        int processors = int(std::thread::hardware_concurrency());
        if (const int affinity = AffinityProcessors(); affinity > 0)
            processors = processors > 0 ? std::min(processors, affinity) : affinity;
        if (const int quota = CgroupProcessors(); quota > 0)
            processors = processors > 0 ? std::min(processors, quota) : quota;
        return std::max(1, processors);
    }();
    return count;
}

} // namespace pv
