/*
 * Checks the settings store against a real folder on disk. GetSetting and SetSetting read and
 * rewrite a settings.txt in the folder named by an environment variable. ForgetLoadedSettings
 * drops what was loaded, so the next call reads the file again. The fixture points that variable
 * at a fresh temporary folder, and each table-driven test writes raw bytes, resets the store,
 * calls GetSetting or SetSetting and compares values or the file's exact bytes. Other tests make
 * the file unreadable, a pipe, a folder or oversized, or block the folder itself, and expect the
 * value to stay in memory while the disk is left as it was.
 */
#include "shell/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pv {
namespace {

// Every test gets an empty settings folder of its own; the store forgets what
// it loaded before and after.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The previous value is kept so TearDown can put it back after the test.
        saved_ = qgetenv("PELANDROVIUM_SETTINGS_DIR");
        // The folder lies two levels inside the temporary directory and is not created here, so a
        // test starts with no folder at all; the first test relies on that.
        folder_ = dir_.path() + QStringLiteral("/Documents/Pelandrovium");
        qputenv("PELANDROVIUM_SETTINGS_DIR", folder_.toUtf8());
        // This must come after qputenv, so the next load reads the new folder instead of answering
        // from what an earlier test loaded.
        ForgetLoadedSettings();
    }
    void TearDown() override
    {
        qputenv("PELANDROVIUM_SETTINGS_DIR", saved_);
        // Dropping the loaded values again stops this test's values from answering lookups in the
        // next test, which gets another folder.
        ForgetLoadedSettings();
    }
    void WriteFile(const QByteArray& bytes)
    {
        // SetUp leaves the folder absent, so it is made here. A failed open returns from this
        // helper only; the failure is recorded but the calling test goes on.
        QDir().mkpath(folder_);
        QFile f(folder_ + QStringLiteral("/settings.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray ReadFile()
    {
        QFile f(folder_ + QStringLiteral("/settings.txt"));
        // The "<missing>" marker lets a comparison tell a missing or unreadable file from an empty
        // one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir_;
    QString folder_;
    QByteArray saved_;
};

// Reading alone must create nothing; only the first SetSetting makes the folder and writes one
// name=value line ended by CR LF.
TEST_F(SettingsTest, FreshProfileGivesDefaultsAndTheFirstChoiceCreatesFolderAndFile)
{
    EXPECT_EQ(GetSetting(QStringLiteral("theme"), QStringLiteral("dark")), QStringLiteral("dark"));
    EXPECT_FALSE(QDir(folder_).exists());
    SetSetting(QStringLiteral("language"), QStringLiteral("de"));
    EXPECT_EQ(SettingsFilePath(), folder_ + QStringLiteral("/settings.txt"));
    EXPECT_EQ(ReadFile(), QByteArray("language=de\r\n"));
}

// The cases cover byte-order marks, a Windows-1252 fallback, names matched without regard to case,
// names and values kept untrimmed, and the difference between an empty value (empty string) and a
// line without '=' (default). The "first line wins" case uses bare CR line ends and asks for the
// name in capitals, so it tests both at once.
TEST_F(SettingsTest, ReadsEveryEncodingAndLineEndAndKeepsTheFirstOfTwoNames)
{
    const struct {
        const char* what;
        QByteArray file;
        const char* name;
        QString expected;
    } cases[] = {
        {"UTF-8 without mark", "language=t\xC3\xBCrk\r\n", "language", QStringLiteral("türk")},
        {"UTF-8 mark", "\xEF\xBB\xBFtheme=light\n", "theme", QStringLiteral("light")},
        {"UTF-16 LE mark", QByteArray("\xFF\xFEs\0=\0\xE9\0", 8), "s", QStringLiteral("é")},
        {"UTF-16 BE mark", QByteArray("\xFE\xFF\0s\0=\0\xE9", 8), "s", QStringLiteral("é")},
        {"Windows-1252", "x=caf\xE9 \x80", "x", QStringLiteral("café €")},
        {"name in capitals", "THEME=light\r\n", "theme", QStringLiteral("light")},
        {"first line wins", "saves=1\rsaves=2\r", "SAVES", QStringLiteral("1")},
        {"nothing trimmed", " a = b \n", " a ", QStringLiteral(" b ")},
        {"present and empty", "uizoom=\r\n", "uizoom", QString()},
        {"line without =", "uizoom\r\n", "uizoom", QStringLiteral("<default>")},
        {"absent", "theme=dark\r\n", "language", QStringLiteral("<default>")},
    };
    for (const auto& c : cases) {
        // Each case resets the store so its own file is read; otherwise the values loaded for the
        // first case would answer every later lookup.
        ForgetLoadedSettings();
        WriteFile(c.file);
        EXPECT_EQ(GetSetting(QString::fromLatin1(c.name), QStringLiteral("<default>")), c.expected) << c.what;
    }
}

// Setting a value rewrites the whole file in UTF-8 with CR LF. The first line with the name is
// replaced, spelt as passed, while later duplicates and lines without '=' stay. New names are
// appended, an empty value deletes the line, and line breaks inside a value are dropped so it
// cannot add lines.
TEST_F(SettingsTest, ChangesRewriteTheWholeFileInUtf8WithCrLf)
{
    const struct {
        const char* what;
        QByteArray file;
        const char* name;
        QString value;
        QByteArray written;
    } cases[] = {
        {"replaces the first line, spelt as passed", "THEME=dark\r\nnote\r\ntheme=x\r\n", "theme",
         QStringLiteral("light"), "theme=light\r\nnote\r\ntheme=x\r\n"},
        {"appends a new name", "theme=dark", "language", QStringLiteral("fr"), "theme=dark\r\nlanguage=fr\r\n"},
        {"empty value removes the line", "uizoom=120\r\nsaves=3\r\n", "uizoom", QString(), "saves=3\r\n"},
        {"removing an absent name still rewrites", QByteArray("\xFF\xFEs\0=\0\xE9\0", 8), "other", QString(),
         "s=\xC3\xA9\r\n"},
        {"read as Windows-1252, written as UTF-8",
         "language=fran\xE7"
         "ais\n",
         "saves", QStringLiteral("1"),
         "language=fran\xC3\xA7"
         "ais\r\nsaves=1\r\n"},
        {"line breaks cannot start lines of their own", "", "language", QStringLiteral("de\r\ntheme=light\n"),
         "language=detheme=light\r\n"},
    };
    for (const auto& c : cases) {
        ForgetLoadedSettings();
        WriteFile(c.file);
        SetSetting(QString::fromLatin1(c.name), c.value);
        EXPECT_EQ(ReadFile(), c.written) << c.what;
    }
    // After the last case the file holds only the language line, so theme is absent and the
    // one-argument GetSetting returns an empty string.
    EXPECT_EQ(GetSetting(QStringLiteral("theme")), QString());
}

TEST_F(SettingsTest, AFileThatCannotBeReadIsNeverReplaced)
{
    WriteFile("theme=light\r\nlanguage=de\r\nsaves=12\r\n");
    // The file is left with no permission bits, so it cannot be read; the test expects it never to
    // be overwritten either.
    QFile::setPermissions(folder_ + QStringLiteral("/settings.txt"), QFileDevice::Permissions());
    for (const QString& folder : {dir_.path(), dir_.path() + QStringLiteral("/Documents"), folder_})
        QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
    // Permissions bind root only through an unprivileged file-system user.
    const bool root = geteuid() == 0;
    // setfsuid changes only the identity used for file access, and it is switched back before
    // permissions are restored below.
    if (root)
        setfsuid(65534);
    SetSetting(QStringLiteral("uizoom"), QStringLiteral("120"));
    const QString kept = GetSetting(QStringLiteral("uizoom"));
    if (root)
        setfsuid(0);
    EXPECT_EQ(kept, QStringLiteral("120")); // still in memory for this run
    // Read access is given back only so ReadFile can compare; the bytes must be exactly those
    // written before SetSetting.
    QFile::setPermissions(folder_ + QStringLiteral("/settings.txt"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(ReadFile(), QByteArray("theme=light\r\nlanguage=de\r\nsaves=12\r\n"));
}

// A pipe would block the start, a huge file would fill memory: anything that
// is no plain settings-sized file is left as it is and the run starts on
// defaults, as with a file that cannot be read.
TEST_F(SettingsTest, AFileThatIsNoPlainFileOrFarTooLargeIsLeftUntouched)
{
    const QString path = folder_ + QStringLiteral("/settings.txt");
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"pipe", [&] { ASSERT_EQ(mkfifo(QFile::encodeName(path).constData(), 0600), 0); }},
        {"folder", [&] { ASSERT_TRUE(QDir().mkpath(path)); }},
        {"huge",
         [&] {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("language=de\r\n");
             ASSERT_TRUE(f.resize(100 * 1024 * 1024)); // sparse: no disk taken
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, because the pipe, folder or file left by the
        // previous case would sit at the same path.
        QDir(folder_).removeRecursively();
        QDir().mkpath(folder_);
        c.make();
        // The reset comes after the object is made, so the load below meets this case's object.
        ForgetLoadedSettings();
        // QFileInfo caches what it finds, so this snapshot keeps the kind and size from before the
        // calls and lets the checks below catch any replacement or truncation.
        const QFileInfo before(path);
        // The unusable file must give the default, even though the huge file does begin with a
        // language line.
        EXPECT_EQ(GetSetting(QStringLiteral("language"), QStringLiteral("en")), QStringLiteral("en"));
        SetSetting(QStringLiteral("theme"), QStringLiteral("light"));
        EXPECT_EQ(GetSetting(QStringLiteral("theme")), QStringLiteral("light")); // kept in memory
        const QFileInfo after(path);
        EXPECT_EQ(after.isFile(), before.isFile());
        EXPECT_EQ(after.isDir(), before.isDir());
        EXPECT_EQ(after.size(), before.size());
    }
}

// A plain file where the settings folder belongs means the folder cannot be created. The value
// must still be readable in this run, and the blocking file must stay a file.
TEST_F(SettingsTest, AFolderThatCannotBeWrittenKeepsTheValueInMemory)
{
    QDir().mkpath(dir_.path() + QStringLiteral("/Documents"));
    QFile blocker(folder_);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    SetSetting(QStringLiteral("saves"), QStringLiteral("1"));
    EXPECT_EQ(GetSetting(QStringLiteral("saves")), QStringLiteral("1"));
    EXPECT_TRUE(QFileInfo(folder_).isFile());
}

} // namespace
} // namespace pv
