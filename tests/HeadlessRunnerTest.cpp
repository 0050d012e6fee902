#include "HeadlessRunner.h"

#include "AddressSpaceLimit.h"
#include "PictureFiles.h"
#include "engine/EffectCatalogue.h"
#include "platform/graphics/Codecs.h"
#include "platform/graphics/SkImage.h"

#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <functional>

namespace pv {
namespace {

TEST(ParseIntDefault, AcceptsDecimalAndHexOnly)
{
    const std::pair<const char*, int> cases[] = {
        {"40", 40},
        {"-20", -20},
        {"250", 250},
        {"+7", 7},
        {"$1F", 31},
        {"0x10", 16},
        {"0XfF", 255},
        {"$FFFFFFFF", -1},
        {"-2147483648", -2147483647 - 1},
        {"2147483647", 2147483647},
        {"2147483648", 50},
        {"-2147483649", 50},
        {"$100000000", 50},
        {"12.5", 50},
        {"word", 50},
        {"", 50},
        {"0x", 50},
        {"$", 50},
        {"1e3", 50},
        {"12a", 50},
        {" 5", 50},
        {"٣", 50},
    };
    for (auto [text, expected] : cases)
        EXPECT_EQ(ParseIntDefault(QString::fromUtf8(text), 50), expected) << text;
}

TEST(ParseWcTestArgs, ReadsArgumentsByPositionAfterTheFirstSwitch)
{
    EXPECT_FALSE(ParseWcTestArgs({"prog", "photo.jpg"}));
    EXPECT_FALSE(ParseWcTestArgs({"--wctest"})) << "position 0 is the program itself";

    const auto full = ParseWcTestArgs(
        {"prog", "ignored", "--WcTest", "in.jpg", "out.png", "1", "2", "x", "0x4", "5", "201", "--wctest", "extra"});
    ASSERT_TRUE(full);
    EXPECT_EQ(full->input, "in.jpg");
    EXPECT_EQ(full->output, "out.png");
    EXPECT_EQ(full->P, (std::array<int, 5>{1, 2, 50, 4, 5}));
    EXPECT_EQ(full->effect, 201);

    const auto bare = ParseWcTestArgs({"prog", "--wctest", "in.jpg", "out.png"});
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->P, (std::array<int, 5>{50, 50, 50, 50, 50}));
    EXPECT_EQ(bare->effect, 308);

    const auto empty = ParseWcTestArgs({"prog", "--wctest"});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->input.isEmpty());
    EXPECT_TRUE(empty->output.isEmpty());

    EXPECT_FALSE(ParseWcTestArgs({"prog", "--", "--wctest", "in.jpg", "out.png"})) << "a picture named --wctest";
    EXPECT_TRUE(ParseWcTestArgs({"prog", "--wctest", "in.jpg", "out.png", "--"}));
}

TEST(UnknownSwitch, NamesTheFirstSwitchOfADesktopCommandLine)
{
    struct Case {
        QStringList args;
        const char* unknown; // nullptr: none
    };
    const Case cases[] = {
        {{"prog"}, nullptr},
        {{"prog", "photo.jpg"}, nullptr},
        {{"prog", "-h"}, nullptr},
        {{"prog", "--version"}, nullptr},
        {{"prog", "-psn_0_123456"}, nullptr}, // the system's process number, not the user's switch
        {{"prog", "--bogus"}, "--bogus"},
        {{"prog", "-x"}, "-x"},
        {{"prog", "-"}, "-"},
        {{"prog", "--HELP"}, "--HELP"},
        {{"prog", "photo.jpg", "--full-screen", "-y"}, "--full-screen"},
        {{"prog", "--bogus", "--WCTEST", "in.png", "out.png"}, nullptr}, // the headless runner takes it
        {{"prog", "--", "-name.jpg"}, nullptr},                          // "--" ends the switches
        {{"prog", "--", "--bogus", "-x"}, nullptr},
        {{"prog", "--bogus", "--", "-name.jpg"}, "--bogus"},
    };
    for (const Case& c : cases) {
        const std::optional<QString> unknown = UnknownSwitch(c.args);
        EXPECT_EQ(unknown.value_or(QStringLiteral("<none>")).toStdString(), c.unknown ? c.unknown : "<none>")
            << c.args.join(' ').toStdString();
    }
}

// End-to-end runs of the program itself, as a user would start it.
class HeadlessRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QImage img(9, 7, QImage::Format_RGB32);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
                img.setPixel(x, y, qRgb(x * 28, y * 36, 90));
        ASSERT_TRUE(img.save(path("in.png")));
    }

    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // Runs the program in `workDir` (default: the temporary folder) and returns its status file;
    // its exit code goes to exitCode.
    QString run(const QStringList& args, const QString& workDir = QString(), QString* stderrText = nullptr,
                const std::function<void()>& childSetUp = {})
    {
        QProcess process;
        process.setWorkingDirectory(workDir.isEmpty() ? dir.path() : workDir);
        if (childSetUp)
            process.setChildProcessModifier(childSetUp);
        process.start(QStringLiteral(PV_PROGRAM_PATH), args);
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        exitCode = process.exitCode();
        if (stderrText)
            *stderrText = QString::fromLocal8Bit(process.readAllStandardError());
        QFile status(QDir(workDir.isEmpty() ? dir.path() : workDir).filePath(QStringLiteral("wctest_status.txt")));
        if (!status.open(QIODevice::ReadOnly))
            return QStringLiteral("<no status file>");
        return QString::fromUtf8(status.readAll());
    }

    QTemporaryDir dir;
    int exitCode = -1;
};

TEST_F(HeadlessRun, StipplesAndReportsTheJob)
{
    const QString status = run({"--wctest", "in.png", "out.png", "40", "0", "0", "0", "0", "201"});
    EXPECT_EQ(status, "ok effect=201 9x7 P=40,0,0,0,0") << "one line, no line break";
    EXPECT_EQ(exitCode, 0);
    const ISkImage out = DecodeImageFile(path("out.png"));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->width(), 9);
    SkPixmap pm;
    out->peekPixels(pm);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_TRUE(pm.at(x, y) == 0xFFFFFFFFu || pm.at(x, y) == 0xFF000000u);
}

TEST_F(HeadlessRun, PaintsAGouacheByDefaultWithItsDumps)
{
    EXPECT_EQ(run({"--wctest", "in.png", "out.png"}), "ok effect=308 9x7 P=50,50,50,50,50");
    EXPECT_EQ(exitCode, 0);
    const ISkImage out = DecodeImageFile(path("out.png"));
    ASSERT_NE(out, nullptr);
    SkPixmap pm;
    out->peekPixels(pm);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            ASSERT_EQ(pm.at(x, y) >> 24, 255u);
    // Five layers (P1 = 50), each with its seed list and coverage greymap.
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(QFile::exists(path(qPrintable(QStringLiteral("wcpoc_seeds_p%1.txt").arg(i))))) << i;
        QFile cov(path(qPrintable(QStringLiteral("wcpoc_cov_p%1.pgm").arg(i))));
        ASSERT_TRUE(cov.open(QIODevice::ReadOnly)) << i;
        EXPECT_TRUE(cov.readAll().startsWith("P5\n9 7\n255\n"));
    }
    EXPECT_FALSE(QFile::exists(path("wcpoc_cov_p5.pgm")));
}

TEST_F(HeadlessRun, StatusLinesForEveryOutcome)
{
    QFile(path("empty.jpg")).open(QIODevice::WriteOnly);
    {
        QFile text(path("text.png"));
        text.open(QIODevice::WriteOnly);
        text.write("not a picture");
    }
    // An unknown number is answered with the catalogue's numbers.
    QStringList numbers;
    for (const EffectInfo& e : EffectCatalogue())
        numbers << QString::number(e.number);
    const QString known = "(the effects are " + numbers.join(", ") + ")";
    struct Case {
        QStringList args;
        QString status;
        int exitCode;
        const char* output; // file that must (or must not) exist afterwards
        bool outputExists;
    };
    const Case cases[] = {
        {{"--wctest", "in.png", "abs.jpg", "-2147483648", "2147483647", "x", "1.5", "$10", "201"},
         "ok effect=201 9x7 P=-2147483648,2147483647,50,50,16",
         0,
         "abs.jpg",
         true},
        {{"--wctest", "in.png", "unknown.png", "1", "2", "3", "4", "5", "999"},
         "ERROR Exception: unknown effect: 999 " + known,
         1,
         "unknown.png",
         false},
        {{"--wctest", "in.png", "frame.png", "1", "2", "3", "4", "5", "900"},
         "ERROR Exception: unknown effect: 900 " + known,
         1,
         "frame.png",
         false},
        // Refused before the effect (Gouache, which writes its diagnostic files first) runs.
        {{"--wctest", "in.png", "out.tif", "40", "0", "0", "0", "0", "308"},
         "ERROR Exception: Invalid extension: out.tif (the output is written as .jpg, .jpeg, .png or .webp)",
         1,
         "wcpoc_seeds_p0.txt",
         false},
        {{"--wctest", "missing.png", "m.png", "40"},
         "ERROR Exception: input not found: missing.png",
         1,
         "m.png",
         false},
        {{"--wctest", "", "m.png"}, "ERROR Exception: input not found: ", 1, "m.png", false},
        {{"--wctest", "empty.jpg", "e.png", "40"}, "ERROR Exception: failed to decode: empty.jpg", 1, "e.png", false},
        {{"--wctest", "text.png", "t.png", "40"}, "ERROR Exception: failed to decode: text.png", 1, "t.png", false},
    };
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.png")));
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args), c.status) << c.args.join(' ').toStdString();
        EXPECT_EQ(exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_EQ(QFile::exists(path(c.output)), c.outputExists) << c.output;
    }
    // An output path that names a folder cannot be written.
    EXPECT_EQ(run({"--wctest", "in.png", "taken.png", "40", "0", "0", "0", "0", "201"}).toStdString(),
              "ERROR Exception: failed to write: taken.png (Filename refers to a directory)");
    EXPECT_EQ(exitCode, 1);
}

TEST_F(HeadlessRun, RelativeOutputPutsTheStatusBesideIt)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const QString status = run({"--wctest", "in.png", "sub/out.webp", "40", "0", "0", "0", "0", "201"});
    EXPECT_EQ(status, "<no status file>") << "the status goes to the output's folder";
    QFile sub(path("sub/wctest_status.txt"));
    ASSERT_TRUE(sub.open(QIODevice::ReadOnly));
    EXPECT_EQ(sub.readAll(), "ok effect=201 9x7 P=40,0,0,0,0");
    EXPECT_TRUE(QFile::exists(path("sub/out.webp")));
}

TEST_F(HeadlessRun, MissingOutputFolderIsReportedOnStandardError)
{
    QString err;
    run({"--wctest", "in.png", "nofolder/out.png", "40", "0", "0", "0", "0", "201"}, QString(), &err);
    EXPECT_EQ(err.toStdString(), "ERROR Exception: output folder not found: nofolder\n");
    EXPECT_EQ(exitCode, 1);
    EXPECT_FALSE(QFile::exists(path("nofolder")));
}

// Only the picture formats the program names are read, whatever the file is
// called: a drawing named like a JPEG that names itself killed the run, one
// that names a private picture painted it into the result.
TEST_F(HeadlessRun, ReadsEveryPictureFormatAndRefusesEverythingElse)
{
    const std::vector<test::TPictureFile> readable = test::ReadablePictureFiles();
    test::WritePictureFiles(dir.path(), readable);
    for (const test::TPictureFile& file : readable) {
        // Adjustments that change nothing.
        EXPECT_EQ(run({"--wctest", file.name, "read.png", "50", "50", "50", "0", "50", "401"}).toStdString(),
                  "ok effect=401 16x16 P=50,50,50,0,50");
        EXPECT_EQ(exitCode, 0) << file.name;
        EXPECT_TRUE(test::IsRedOverBlue(DecodeImageFile(path("read.png")))) << file.name;
    }
    QFile::remove(path("read.png"));
    const std::vector<test::TPictureFile> refused = test::RefusedPictureFiles(dir.path());
    test::WritePictureFiles(dir.path(), refused);
    for (const test::TPictureFile& file : refused) {
        EXPECT_EQ(run({"--wctest", file.name, "refused.png", "0", "0", "0", "0", "0", "401"}).toStdString(),
                  std::string("ERROR Exception: failed to decode: ") + file.name);
        EXPECT_EQ(exitCode, 1) << file.name;
        EXPECT_FALSE(QFile::exists(path("refused.png"))) << file.name;
    }
}

// A file cut short is an error, as the window warns of it: the result would
// otherwise be reported as made while part of it is grey.
TEST_F(HeadlessRun, APictureCutShortIsAnError)
{
    QImage noisy(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            noisy.setPixel(x, y, qRgb(x * 4, y * 4, (x * y * 7) & 0xFF));
    auto jpeg = [&](bool progressive) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(90);
        writer.setProgressiveScanWrite(progressive);
        EXPECT_TRUE(writer.write(noisy));
        return bytes;
    };
    const QByteArray baseline = jpeg(false), progressive = jpeg(true), gif = test::RedOverBlueGif();
    ASSERT_NE(baseline, progressive);
    const test::TPictureFile cut[] = {{"cut.jpg", baseline.left(baseline.size() * 2 / 3)},
                                      {"cut progressive.jpg", progressive.left(progressive.size() * 2 / 3)},
                                      {"cut.gif", gif.left(53)}};
    test::WritePictureFiles(dir.path(), {std::begin(cut), std::end(cut)});
    for (const test::TPictureFile& file : cut) {
        EXPECT_EQ(run({"--wctest", file.name, "cut.png", "40", "0", "0", "0", "0", "201"}).toStdString(),
                  std::string("ERROR Exception: damaged file: ") + file.name + " (part of the picture is missing)");
        EXPECT_EQ(exitCode, 1) << file.name;
        EXPECT_FALSE(QFile::exists(path("cut.png"))) << file.name;
    }
}

// "--version" and "--help" (and their short forms) answer, and an unknown
// switch is refused with the usage, where there is no display at all.
TEST_F(HeadlessRun, SwitchesAreAnsweredWithoutADisplay)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    struct Answer {
        int exitCode;
        QString out, err;
    };
    auto answer = [&](const QStringList& args) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(PV_PROGRAM_PATH), args);
        EXPECT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << args.join(' ').toStdString();
        return Answer{process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
                      QString::fromLocal8Bit(process.readAllStandardError())};
    };
    for (const char* version : {"--version", "-v"}) {
        const Answer a = answer({version});
        EXPECT_EQ(a.exitCode, 0) << version;
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Pelandrovium \\d+\\.\\d+\n$")).match(a.out).hasMatch())
            << version << ": " << a.out.toStdString();
        EXPECT_EQ(a.err.toStdString(), "") << version;
    }
    for (const char* help : {"--help", "-h"}) {
        const Answer a = answer({help});
        EXPECT_EQ(a.exitCode, 0) << help;
        EXPECT_EQ(a.out.toStdString(), CommandLineHelp().toStdString()) << help;
        EXPECT_EQ(a.err.toStdString(), "") << help;
    }
    EXPECT_TRUE(CommandLineHelp().contains(
        "pelandrovium --wctest <input> <output.jpg|.jpeg|.png|.webp> [P1 P2 P3 P4 P5] [effect]\n"));
    EXPECT_TRUE(CommandLineHelp().contains("  308  Gouache Painting\n"));
    for (const QStringList& args :
         {QStringList{"--bogus"}, QStringList{"-x", "in.png"}, QStringList{"in.png", "--bogus"}}) {
        const Answer a = answer(args);
        EXPECT_EQ(a.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_EQ(a.out.toStdString(), "") << args.join(' ').toStdString();
        const QString unknown = args[0] == QLatin1String("in.png") ? args[1] : args[0];
        EXPECT_EQ(a.err.toStdString(),
                  ("pelandrovium: unknown switch: " + unknown + "\n\n" + CommandLineHelp()).toStdString());
    }
    // "--wctest" without its input and output is a mistake in the command
    // line, not a job that fails.
    for (const QStringList& args : {QStringList{"--wctest"}, QStringList{"--wctest", "in.png"}}) {
        const Answer a = answer(args);
        EXPECT_EQ(a.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_EQ(a.out.toStdString(), "") << args.join(' ').toStdString();
        EXPECT_EQ(a.err.toStdString(),
                  ("pelandrovium: --wctest needs an input and an output\n\n" + CommandLineHelp()).toStdString());
        EXPECT_FALSE(QFile::exists(path("wctest_status.txt"))) << args.join(' ').toStdString();
    }
    // A switch before "--wctest" is ignored, as every argument before it is.
    const Answer headless = answer({"--bogus", "--wctest", "in.png", "out.png", "40", "0", "0", "0", "0", "201"});
    EXPECT_EQ(headless.exitCode, 0) << headless.err.toStdString();
    EXPECT_TRUE(QFile::exists(path("out.png")));
}

// A PNG chunk with its length and CRC.
QByteArray PngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    chunk += QByteArray(type, 4) + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.constData() + 4), uInt(chunk.size() - 4));
    QByteArray tail(4, '\0');
    qToBigEndian(quint32(crc), tail.data());
    return chunk + tail;
}

TEST_F(HeadlessRun, BrokenAndOversizedPicturesAreReportedInTheStatusOnly)
{
    {
        // 40000 x 40000 pixels claimed by a file of a few hundred bytes.
        QByteArray header(13, '\0');
        qToBigEndian(quint32(40000), header.data());
        qToBigEndian(quint32(40000), header.data() + 4);
        header[8] = 8; // bits per channel
        header[9] = 6; // RGBA
        QFile huge(path("huge.png"));
        ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
        const QByteArray firstRow = qCompress(QByteArray(40000 * 4 + 1, '\0')).mid(4);
        huge.write("\x89PNG\r\n\x1A\n" + PngChunk("IHDR", header) + PngChunk("IDAT", firstRow) + PngChunk("IEND", {}));
    }
    {
        // Damaged compressed data: the PNG library complains about it itself.
        QFile in(path("in.png"));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray png = in.readAll();
        const qsizetype idat = png.indexOf("IDAT");
        ASSERT_GT(idat, 0);
        png[idat + 4] = char(png[idat + 4] ^ 0xFF);
        png[idat + 6] = char(png[idat + 6] ^ 0xFF);
        QFile broken(path("broken.png"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write(png);
    }
    // 16000 x 16000 pixels in a frame on a screen of 0 x 0: refused from the header.
    test::WritePictureFiles(dir.path(), {{"frame.gif", test::GifWithFrame(0, 0, 0, 0, 16000, 16000)}});
    struct Case {
        const char* input;
        const char* status;
    };
    for (const Case& c :
         {Case{"huge.png", "ERROR EOutOfMemory: Out of memory: the picture is too large for the memory available"},
          Case{"frame.gif", "ERROR EOutOfMemory: Out of memory: the picture is too large for the memory available"},
          Case{"broken.png", "ERROR Exception: failed to decode: broken.png"}}) {
        QString err;
        EXPECT_EQ(run({"--wctest", c.input, "o.png", "40", "0", "0", "0", "0", "201"}, QString(), &err).toStdString(),
                  c.status);
        EXPECT_EQ(exitCode, 1) << c.input;
        EXPECT_EQ(err.toStdString(), "") << c.input;
    }
}

// A picture whose decoded pixels alone fit the decoder's bound (16000 x 16000
// at four bytes a pixel is 977 MiB) but whose run, holding several copies of
// it, would not: refused from its header, before the pixels take any memory
// (its pixel data is cut short after one row, so only the header can say so).
TEST_F(HeadlessRun, RefusesAPictureTheRunCannotHoldBeforeDecodingIt)
{
    QByteArray header(13, '\0');
    qToBigEndian(quint32(16000), header.data());
    qToBigEndian(quint32(16000), header.data() + 4);
    header[8] = 8; // bits per channel
    header[9] = 6; // RGBA
    QFile big(path("big.png"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    const QByteArray firstRow = qCompress(QByteArray(16000 * 4 + 1, '\0')).mid(4);
    big.write("\x89PNG\r\n\x1A\n" + PngChunk("IHDR", header) + PngChunk("IDAT", firstRow) + PngChunk("IEND", {}));
    big.close();

    EXPECT_EQ(run({"--wctest", "big.png", "o.png", "40", "0", "0", "0", "0", "201"}).toStdString(),
              "ERROR EOutOfMemory: Out of memory: the picture is too large for the memory available");
    EXPECT_EQ(exitCode, 1);
    EXPECT_FALSE(QFile::exists(path("o.png")));
}

// Where the memory a picture needs cannot be had (the process held to an
// address space that fits the picture once, or not at all), the run ends
// with the out-of-memory line and exit code 1, never by a signal: a GIF whose
// 0 x 0 screen hides its 16000 x 16000 frame, the same picture with a screen
// of its size but fewer pixels (within what the program works on), and a PNG
// of that size whose pixels cannot be allocated at all; and the paintings
// whose threads work beside the run's (Stochastic painting's crew, Watercolor
// splashes' pool), whatever of theirs cannot be had.
TEST_F(HeadlessRun, APictureThatCannotBeHeldInMemoryIsRefusedAsOutOfMemory)
{
    if (!test::kAddressSpaceCanBeLimited)
        GTEST_SKIP() << "the sanitizer's allocator cannot be held to an address space";
    const struct {
        const char* name;
        QByteArray bytes;
        rlim_t addressSpace;
        const char* effect;
    } pictures[] = {
        {"hidden.gif", test::GifOfOneFrameCutShort(0, 0, 16000, 16000), 1500000000, "401"},
        {"honest.gif", test::GifOfOneFrameCutShort(14000, 12000, 14000, 12000), 1500000000, "401"},
        {"honest.png", test::PngHeaderOfSize(14000, 12000), 600000000, "401"},
        {"honest.gif", test::GifOfOneFrameCutShort(14000, 12000, 14000, 12000), 1500000000, "307"},
        {"honest.gif", test::GifOfOneFrameCutShort(14000, 12000, 14000, 12000), 1500000000, "303"},
    };
    ASSERT_EQ(pictures[0].bytes.size(), 35);
    for (const auto& picture : pictures) {
        test::WritePictureFiles(dir.path(), {{picture.name, picture.bytes}});
        const rlim_t limit = picture.addressSpace;
        EXPECT_EQ(run({"--wctest", picture.name, "o.png", "50", "50", "50", "0", "50", picture.effect}, QString(),
                      nullptr,
                      [limit] {
                          const rlimit space{limit, limit};
                          if (setrlimit(RLIMIT_AS, &space) != 0)
                              _exit(125);
                      })
                      .toStdString(),
                  "ERROR EOutOfMemory: Out of memory: the picture is too large for the memory available")
            << picture.name << " " << picture.effect;
        EXPECT_EQ(exitCode, 1) << picture.name << " " << picture.effect;
        EXPECT_FALSE(QFile::exists(path("o.png"))) << picture.name << " " << picture.effect;
    }
}

// Holds a child process to `bytes` of address space and to the first eight
// processors it may use (the pools' threads, and so their stacks, follow the
// processors: this keeps the figure a machine's size does not change).
std::function<void()> HeldTo(rlim_t bytes)
{
    return [bytes] {
        cpu_set_t allowed, held;
        CPU_ZERO(&held);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
            _exit(125);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 8; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &held);
                ++taken;
            }
        const rlimit space{bytes, bytes};
        if (sched_setaffinity(0, sizeof held, &held) != 0 || setrlimit(RLIMIT_AS, &space) != 0)
            _exit(125);
    };
}

// The threads started with the program reserve little beyond their work:
// every effect runs a 640 x 480 photo held to 400 MB.
TEST_F(HeadlessRun, EveryEffectRunsASmallPhotoInLittleAddressSpace)
{
    if (!test::kAddressSpaceCanBeLimited)
        GTEST_SKIP() << "the sanitizer's allocator cannot be held to an address space";
    QImage photo(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, qRgb((x * 7 + y) % 256, (x ^ y) % 256, (x * y / 97) % 256));
    ASSERT_TRUE(photo.save(path("photo.png")));
    for (const EffectInfo& effect : EffectCatalogue()) {
        const QString number = QString::number(effect.number);
        QString err;
        const QString status = run({"--wctest", "photo.png", "o.jpg", "50", "50", "50", "50", "50", number}, QString(),
                                   &err, HeldTo(400000000));
        EXPECT_EQ(status.toStdString(), "ok effect=" + number.toStdString() + " 640x480 P=50,50,50,50,50")
            << err.toStdString();
        EXPECT_EQ(exitCode, 0) << effect.number;
    }
}

// Held to less address space than its threads' stacks and the rest of the
// start take, the program refuses to start, on standard error and with exit
// code 1, on the command line and for the window: the thread libraries
// would end it with a signal when they could not start a thread.
TEST_F(HeadlessRun, AProgramThatCannotStartItsThreadsSaysSoAndExitsWith1)
{
    if (!test::kAddressSpaceCanBeLimited)
        GTEST_SKIP() << "the sanitizer's allocator cannot be held to an address space";
    for (const QStringList& args :
         {QStringList{"--wctest", "in.png", "o.png", "40", "0", "0", "0", "0", "201"}, QStringList{"in.png"}}) {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("PELANDROVIUM_SETTINGS_DIR"), dir.path());
        environment.insert(QStringLiteral("PELANDROVIUM_NO_UPDATE_CHECK"), QStringLiteral("1"));
        process.setProcessEnvironment(environment);
        process.setChildProcessModifier(HeldTo(200000000));
        process.start(QStringLiteral(PV_PROGRAM_PATH), args);
        ASSERT_TRUE(process.waitForFinished(60000)) << args.join(' ').toStdString();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << args.join(' ').toStdString();
        EXPECT_EQ(process.exitCode(), 1) << args.join(' ').toStdString();
        EXPECT_TRUE(QString::fromLocal8Bit(process.readAllStandardError())
                        .contains(QStringLiteral("not enough memory to start the program's threads")))
            << args.join(' ').toStdString();
        EXPECT_FALSE(QFile::exists(path("o.png")));
    }
}

// In a slot of one processor the thread pools fit what the process may use:
// the thread library has nothing to warn about.
TEST_F(HeadlessRun, OneProcessorRunsWithoutWarnings)
{
    for (const char* effect : {"308", "101", "300", "502"}) {
        QString err;
        const QString status =
            run({"--wctest", "in.png", "one.png", "40", "0", "0", "0", "0", effect}, QString(), &err, [] {
                // The first processor the test may use, alone.
                cpu_set_t allowed, one;
                CPU_ZERO(&one);
                if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
                    _exit(125);
                int first = 0;
                while (!CPU_ISSET(first, &allowed))
                    ++first;
                CPU_SET(first, &one);
                if (sched_setaffinity(0, sizeof one, &one) != 0)
                    _exit(125);
            });
        EXPECT_TRUE(status.startsWith(QStringLiteral("ok effect="))) << effect << ": " << status.toStdString();
        EXPECT_EQ(err.toStdString(), "") << effect;
    }
}

} // namespace
} // namespace pv
