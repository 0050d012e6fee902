#pragma once
// The headless runner: "--wctest in out P1 P2 P3 P4 P5 effect" applies one
// effect to one picture and writes "wctest_status.txt" beside the output.

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace pv {

struct WcTestArgs {
    QString input;
    QString output;
    std::array<int, 5> P{50, 50, 50, 50, 50};
    int effect = 308;
};

// A signed 32-bit integer in decimal, or hexadecimal after "$" or "0x";
// anything else gives the default.
int ParseIntDefault(const QString& text, int defaultValue);

// Reads the job from the arguments (position 0 is the program). Null when no
// argument before "--" (which ends the switches) equals "--wctest" in any
// letter case.
std::optional<WcTestArgs> ParseWcTestArgs(const QStringList& args);

// True when the arguments end before "--wctest"'s input or output.
bool WcTestArgumentsMissing(const QStringList& args);

// The first argument of a command line with no "--wctest" that looks like a
// switch ("-x", "--colour") but is none of "--help", "-h", "--version" and
// "-v"; null when there is none. A macOS process serial number ("-psn_0_…",
// which the system may add) is no switch, and nothing after "--" is.
std::optional<QString> UnknownSwitch(const QStringList& args);

// Runs the job (the application object must exist) and returns the status text
// it wrote to "wctest_status.txt" in the output's folder.
QString RunWcTestJob(const WcTestArgs& job);

// The process's exit code for a status text: 0 for "ok …", 1 for "ERROR …".
int WcTestExitCode(const QString& status);

// What "--help" prints: the program's command lines, the headless one's
// arguments and result, and the effect numbers.
QString CommandLineHelp();

// The runner: nothing when the command line holds no "--wctest" (nothing
// done); the process's exit code when it ran the job.
std::optional<int> RunWcTest(int argc, char** argv);

} // namespace pv
