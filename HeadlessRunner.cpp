#include "HeadlessRunner.h"

#include "engine/Effect.h"
#include "engine/EffectCatalogue.h"
#include "engine/Repository.h"
#include "engine/Workers.h"
#include "platform/graphics/Codecs.h"
#include "platform/graphics/PictureBudget.h"
#include "platform/system/Errors.h"
#include "platform/system/Files.h"
#include "platform/system/Threads.h"

#include <QFileInfo>
#include <QGuiApplication>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace pv {

int ParseIntDefault(const QString& text, int defaultValue)
{
    QString s = text;
    bool negative = false;
    if (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) {
        negative = s.startsWith(QLatin1Char('-'));
        s.remove(0, 1);
    }
    int base = 10;
    if (s.startsWith(QLatin1Char('$'))) {
        base = 16;
        s.remove(0, 1);
    } else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        s.remove(0, 2);
    }
    if (s.isEmpty())
        return defaultValue;
    for (QChar c : s) {
        const bool digit = c.isDigit() && c.unicode() < 128;
        const bool hexDigit =
            base == 16 && c.unicode() < 128 && QByteArrayView("abcdefABCDEF").contains(char(c.unicode()));
        if (!digit && !hexDigit)
            return defaultValue;
    }
    bool ok = false;
    const qulonglong magnitude = s.toULongLong(&ok, base);
    if (!ok)
        return defaultValue;
    if (base == 16) {
        // Hexadecimal spells the 32-bit pattern: $FFFFFFFF is -1.
        if (magnitude > 0xFFFFFFFFull)
            return defaultValue;
        const auto bits = static_cast<uint32_t>(magnitude);
        const auto value = static_cast<int32_t>(negative ? 0u - bits : bits);
        return value;
    }
    const long long value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    if (magnitude > 0x80000000ull || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return defaultValue;
    return static_cast<int>(value);
}

namespace {

// Where the first "--wctest" stands, before the "--" that ends the switches
// (after it, "--wctest" is a file's name); -1 when nowhere.
int WcTestPosition(const QStringList& args)
{
    for (int i = 1; i < args.size() && args[i] != QLatin1String("--"); ++i)
        if (args[i].compare(QLatin1String("--wctest"), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

std::optional<WcTestArgs> ParseWcTestArgs(const QStringList& args)
{
    const int k = WcTestPosition(args);
    if (k < 0)
        return std::nullopt;
    auto arg = [&](int pos) { return pos < args.size() ? args[pos] : QString(); };
    WcTestArgs job;
    job.input = arg(k + 1);
    job.output = arg(k + 2);
    for (int i = 0; i < 5; ++i)
        job.P[size_t(i)] = ParseIntDefault(arg(k + 3 + i), 50);
    job.effect = ParseIntDefault(arg(k + 8), 308);
    return job;
}

bool WcTestArgumentsMissing(const QStringList& args)
{
    const int k = WcTestPosition(args);
    return k >= 0 && args.size() < k + 3;
}

std::optional<QString> UnknownSwitch(const QStringList& args)
{
    if (ParseWcTestArgs(args))
        return std::nullopt;
    for (int i = 1; i < args.size() && args[i] != QLatin1String("--"); ++i) {
        const QString& arg = args[i];
        const bool known = arg == QLatin1String("--help") || arg == QLatin1String("-h") ||
                           arg == QLatin1String("--version") || arg == QLatin1String("-v") ||
                           arg.startsWith(QLatin1String("-psn"));
        if (arg.startsWith(QLatin1Char('-')) && !known)
            return arg;
    }
    return std::nullopt;
}

namespace {

[[noreturn]] void Fail(const QString& message) { throw Exception(message.toStdString()); }

// "unknown effect: 999 (the effects are 100, 101, …)": an effect number no
// effect has would otherwise give a transparent picture that looks like a result.
void CheckEffectNumber(int number)
{
    const EffectInfo* effect = FindEffect(number);
    if (effect && effect->proc)
        return;
    QStringList known;
    for (const EffectInfo& info : EffectCatalogue())
        if (info.proc)
            known << QString::number(info.number);
    Fail(QStringLiteral("unknown effect: %1 (the effects are %2)").arg(number).arg(known.join(QStringLiteral(", "))));
}

// An output that cannot be written is refused before the effect runs, not
// after it.
ImageFileFormat CheckOutput(const QString& output, const QString& outputFolder)
{
    const ImageFileFormat format = FormatFromExtension(output);
    if (format == ImageFileFormat::Unknown)
        Fail(QStringLiteral("Invalid extension: ") + output +
             QStringLiteral(" (the output is written as .jpg, .jpeg, .png or .webp)"));
    if (!QFileInfo(outputFolder).isDir())
        Fail(QStringLiteral("output folder not found: ") + QFileInfo(output).path());
    return format;
}

QString RunJob(const WcTestArgs& job, const QString& outputFolder)
{
    if (job.input.isEmpty() || !QFileInfo(job.input).isFile())
        Fail(QStringLiteral("input not found: ") + job.input);
    CheckEffectNumber(job.effect);
    const ImageFileFormat format = CheckOutput(job.output, outputFolder);
    // The run holds the decoded picture, the raster the effect paints, its
    // snapshot and the encoder's copy, and the effect's working rasters: a
    // picture whose run cannot fit is refused as out of memory, before its
    // pixels are decoded.
    TDecodeNotes notes;
    const ISkImage image = [&] {
        TQuietStandardError quiet;
        return DecodePictureFile(job.input, &notes);
    }();
    if (!image)
        Fail(QStringLiteral("failed to decode: ") + job.input);
    // The window shows such a file with a warning; here nobody would see the
    // missing part until the result is looked at.
    if (notes.Damaged)
        Fail(QStringLiteral("damaged file: ") + job.input + QStringLiteral(" (part of the picture is missing)"));

    SetDebugOutputDir(outputFolder.toStdString());
    const ISkSurface surface = SkSurface::MakeRaster(image->width(), image->height());
    if (!surface)
        Fail(QStringLiteral("failed to create a %1x%2 raster").arg(image->width()).arg(image->height()));
    const auto& P = job.P;
    // Effects read the built-in pictures as they do in the desktop program.
    Form3();
    ProcessEffectOnSurface(image, surface, job.effect, P[0], P[1], P[2], P[3], P[4], false);

    // The result is encoded where it lies: a snapshot would copy it first.
    SkPixmap result;
    if (!surface->peekPixels(result))
        Fail(QStringLiteral("failed to encode: ") + job.output);
    QByteArray encoded;
    if (!EncodeImage(SkImage::MakeFromRaster(QImage(result.base, result.width, result.height,
                                                    qsizetype(result.rowBytes), QImage::Format_ARGB32_Premultiplied)),
                     format, 80, encoded))
        Fail(QStringLiteral("failed to encode: ") + job.output);
    QString why;
    if (!WriteFileAtomically(job.output, encoded, &why))
        Fail(QStringLiteral("failed to write: ") + job.output + QStringLiteral(" (") + why + QLatin1Char(')'));

    return QString::asprintf("ok effect=%d %dx%d P=%d,%d,%d,%d,%d", job.effect, image->width(), image->height(), P[0],
                             P[1], P[2], P[3], P[4]);
}

} // namespace

QString RunWcTestJob(const WcTestArgs& job)
{
    const QString outputFolder = AbsoluteFolderOf(job.output);
    QString status = QStringLiteral("ok");
    try {
        status = RunJob(job, outputFolder);
    } catch (...) {
        const ErrorDescription error = DescribeError(std::current_exception());
        status = QStringLiteral("ERROR ") + QString::fromStdString(error.className) + QStringLiteral(": ") +
                 QString::fromStdString(error.message);
    }
    if (!WriteFileAtomically(outputFolder + QStringLiteral("wctest_status.txt"), status.toUtf8())) {
        // The status cannot go beside the output (no such folder): say it here instead.
        std::fprintf(stderr, "%s\n", status.toLocal8Bit().constData());
    }
    return status;
}

QString CommandLineHelp()
{
    QString text =
        QStringLiteral("Usage: pelandrovium [--] [picture]\n"
                       "       pelandrovium --wctest <input> <output.jpg|.jpeg|.png|.webp> [P1 P2 P3 P4 P5] [effect]\n"
                       "       pelandrovium --version | -v\n"
                       "       pelandrovium --help | -h\n"
                       "\n"
                       "Without --wctest the desktop program starts and opens the picture named\n"
                       "(after \"--\", which ends the switches, its name may begin with \"-\").\n"
                       "\n"
                       "--wctest applies one effect to one picture without a window. Parameters\n"
                       "default to 50 and the effect to 308. The one-line result,\n"
                       "\"ok effect=... WxH P=...\" or \"ERROR <type>: <message>\", is written to\n"
                       "wctest_status.txt beside the output (on standard error when that folder\n"
                       "does not exist); the exit code is 0 after ok and 1 after ERROR.\n"
                       "\n"
                       "Effects:\n");
    for (const EffectInfo& effect : EffectCatalogue())
        text += QStringLiteral("  %1  %2\n").arg(effect.number).arg(QString::fromUtf8(effect.listName));
    return text;
}

int WcTestExitCode(const QString& status) { return status.startsWith(QLatin1String("ERROR ")) ? 1 : 0; }

std::optional<int> RunWcTest(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const std::optional<WcTestArgs> job = ParseWcTestArgs(args);
    if (!job)
        return std::nullopt;

    // No display is needed: fonts and painting work on the offscreen platform.
    // The status file is the run's only report, so library chatter is silenced.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    });
    SetUICallsInline(true);
    int appArgc = 1;
    QGuiApplication app(appArgc, argv);
    const int code = WcTestExitCode(RunWcTestJob(*job));
    if (QtPoolLostAThread()) {
        // The status is written; the application object would wait for ever.
        ExitWhenWorkEnds(code);
    }
    return code;
}

} // namespace pv
