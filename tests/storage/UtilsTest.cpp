// Settings, the autostart entry, the data folder and the version text, each test under its own
// XDG_CONFIG_HOME / XDG_DATA_HOME.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "storage/AppVersion.h"
#include "storage/TStorageError.h"
#include "storage/Utils.h"
#include "tests/support/TTmpfs.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Sets an environment variable for the object's lifetime. On destruction it restores the earlier
// state: the old value if the variable was set, otherwise it unsets the variable.
class TScopedEnv {
public:
    TScopedEnv(const char* _Name, const QByteArray& _Value)
        : FName(_Name), FHad(qEnvironmentVariableIsSet(_Name)), FOld(qgetenv(_Name)) {
        qputenv(_Name, _Value);
    }
    ~TScopedEnv() {
        if (FHad) {
            qputenv(FName, FOld);
        } else {
            qunsetenv(FName);
        }
    }
    // A copy would restore the variable a second time.
    TScopedEnv(const TScopedEnv&) = delete;
    TScopedEnv& operator=(const TScopedEnv&) = delete;

private:
    const char* FName;
    bool FHad;
    QByteArray FOld;
};

// Members initialize in declaration order, so FDir exists before the two guards build paths from
// it. Destruction runs in reverse, so the environment is restored before the temporary folder
// goes.
class SettingsTest : public ::testing::Test {
protected:
    // Matches the path given to XDG_CONFIG_HOME.
    QString Config() const { return FDir.path() + "/config"; }
    QTemporaryDir FDir;
    TScopedEnv FConfig{"XDG_CONFIG_HOME", (FDir.path() + "/config").toLocal8Bit()};
    TScopedEnv FData{"XDG_DATA_HOME", (FDir.path() + "/data").toLocal8Bit()};
};

} // namespace

#ifndef _WIN32

TEST_F(SettingsTest, ReadingAMissingStoreGivesEmptyAndCreatesNothing) {
    EXPECT_EQ(ReadRegistry("Lang"), "");
    EXPECT_EQ(ReadRegistry("Path"), "");
    // A read must not create the settings file or even its parent folder.
    EXPECT_FALSE(QFileInfo::exists(Config())) << "not even the folder";
}

TEST_F(SettingsTest, ValuesGoToTheQuorbeckMarnoxFileAndMissingValuesReadEmpty) {
    WriteRegistry("Lang", "fr");
    // The file sits under XDG_CONFIG_HOME in an organization folder, named after the application
    // with a .conf ending.
    EXPECT_EQ(SettingsFilePath(), Config() + "/Quorbeck/Marnox.conf");
    EXPECT_TRUE(QFileInfo(SettingsFilePath()).isFile());
    EXPECT_EQ(ReadRegistry("Lang"), "fr");
    EXPECT_EQ(ReadRegistry("KorvanIP"), "");
    // Key lookup is case-sensitive.
    EXPECT_EQ(ReadRegistry("lang"), "") << "names are exact";
}

TEST_F(SettingsTest, EveryTextRoundTripsAsAString) {
    // These texts hold what INI storage treats specially: commas, edge spaces, a leading @,
    // separators, a line break, quotes and non-ASCII characters. Each must read back identical.
    const QString texts[] = {
        "fr",
        "",
        "-1",
        "0",
        "14000",
        "127.0.0.1",
        "/home/u/.local/share/Quorbeck/Marnox/",
        "C:\\Users\\u\\AppData\\Roaming\\Quorbeck\\Marnox\\",
        "a,b",
        " spaced ",
        "@Invalid()",
        "x=y;z#w[s]",
        "line\nbreak",
        "Départ 東京 🏁",
        "\"quoted\"",
    };
    for (const QString& t : texts) {
        WriteRegistry("Path", t);
        EXPECT_EQ(ReadRegistry("Path"), t) << t.toStdString();
    }
    // Rewriting one key must leave the last Path value untouched.
    WriteRegistry("Lang", "fr");
    WriteRegistry("Lang", "en");
    EXPECT_EQ(ReadRegistry("Lang"), "en");
    EXPECT_EQ(ReadRegistry("Path"), QString("\"quoted\"")) << "other values stay";
}

TEST_F(SettingsTest, AHandWrittenListReadsAsItsText) {
    QDir().mkpath(Config() + "/Quorbeck");
    QFile f(SettingsFilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // QSettings reads an unquoted comma line as a string list, yet ReadRegistry must return the
    // text with its comma and space.
    f.write("[General]\nKorvanIP=10.0.0.1, 10.0.0.2\n");
    f.close();
    EXPECT_EQ(ReadRegistry("KorvanIP"), "10.0.0.1, 10.0.0.2");
}

TEST_F(SettingsTest, AStoreThatCannotBeWrittenIsAnError) {
    QFile blocker(Config()); // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The plain file stands where the config folder should be, so the folder cannot be made, and
    // both writing and enabling autostart throw.
    EXPECT_THROW(WriteRegistry("Lang", "fr"), TStorageError);
    EXPECT_THROW(SetRunAtStartup(true), TStorageError);
    // Disabling with no entry present has nothing to do, so the blocked folder does not matter.
    EXPECT_NO_THROW(SetRunAtStartup(false)) << "nothing to remove";
}

// An unreadable file gives a fixed marker, so two failed reads never compare equal as empty
// arrays.
QByteArray FileBytes(const QString& _Path) {
    QFile f(_Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// WriteRegistryValues must produce exactly the bytes QSettings would write for the same change. It
// must write through the symbolic link to its target without replacing the link, keep the target's
// owner-only mode, and leave no temporary file beside it.
TEST_F(SettingsTest, SeveralValuesInOneWriteKeepTheOthersTheFormatTheModeAndTheLink) {
    // A file other tools wrote to: another group, a list, a value Qt quotes.
    const QByteArray handWritten = "[General]\nPath=/old/\nKorvanIP=10.0.0.1, 10.0.0.2\n"
                                   "Zeta=\" spaced \"\n\n[Other]\nkey=value\n";
    const TSettingValues values{
        {"Path", "/home/u/Données/;x=y/"}, {"Lang", "fr"}, {"Style", "-1"}, {"Alpha", ""}};
    // What QSettings itself makes of the same change: the format to keep.
    const QString reference = FDir.path() + "/reference.conf";
    {
        QFile f(reference);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(handWritten);
    }
    {
        // Destroying this QSettings at the end of the scope flushes the reference file, which
        // becomes the expected output.
        QSettings s(reference, QSettings::IniFormat);
        for (const auto& [name, value] : values) {
            s.setValue(name, value);
        }
    }
    // The settings file is a link to a file of mode 0600 elsewhere.
    const QString target = FDir.path() + "/dotfiles/marnox.conf";
    ASSERT_TRUE(QDir().mkpath(FDir.path() + "/dotfiles"));
    ASSERT_TRUE(QDir().mkpath(Config() + "/Quorbeck"));
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(handWritten);
        f.close();
        // Mode 0600, so the test can check that a rewrite keeps the target's narrower mode.
        ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    }
    ASSERT_TRUE(QFile::link(target, SettingsFilePath()));

    WriteRegistryValues(values);
    EXPECT_TRUE(QFileInfo(SettingsFilePath()).isSymLink());
    EXPECT_EQ(FileBytes(target), FileBytes(reference));
    // The mask 0x7077 keeps the owner, group and other bits and drops Qt's separate user bits
    // (0x0700).
    EXPECT_EQ(QFileInfo(target).permissions() & 0x7077, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(ReadRegistry("Path"), "/home/u/Données/;x=y/");
    EXPECT_EQ(ReadRegistry("KorvanIP"), "10.0.0.1, 10.0.0.2");
    // QDir::Hidden is included so a dot-named temporary file would also show up.
    EXPECT_THAT(QDir(FDir.path() + "/dotfiles").entryList(QDir::Files | QDir::Hidden),
                ElementsAre("marnox.conf"))
        << "nothing left beside it";

    // A new file gets the mode QSettings gives one.
    QFile::remove(SettingsFilePath());
    WriteRegistryValues(values);
    EXPECT_FALSE(QFileInfo(SettingsFilePath()).isSymLink());
    // That mode is 0644: owner read-write, group and others read-only.
    EXPECT_EQ(QFileInfo(SettingsFilePath()).permissions() & 0x7077,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

// On a small tmpfs filled to leave a set amount of free space, a write must either succeed in full
// or throw. If it throws, the old file stays byte for byte, and no file is left over in either
// case.
TEST_F(SettingsTest, ANearlyFullDiskKeepsTheOldFileAndSaysSo) {
    // 256 KiB in all.
    TTmpfs disk(256 * 1024);
    if (!disk.Mounted()) {
        GTEST_SKIP() << "needs a small tmpfs: " << disk.Error().toStdString();
    }
    TScopedEnv config("XDG_CONFIG_HOME", disk.Path().toLocal8Bit());
    const auto settings = [](const QString& _Tag) {
        // Long enough that the file spans pages.
        return TSettingValues{{"Path", "/data/" + QString(3000, u'p') + _Tag + "/"},
                              {"Lang", _Tag},
                              {"ReconnexionAuto", "-1"},
                              {"LancerAuDemarrage", "0"},
                              {"KorvanIP", "192.168.1." + _Tag},
                              {"KorvanPort", "14000"},
                              {"Style", "-1"}};
    };
    int failures = 0;
    // Free space from none to more than the write needs, in bytes (tmpfs counts pages).
    for (const qint64 free : {0, 100, 4096, 8192, 12288, 16384, 65536}) {
        SCOPED_TRACE("free " + std::to_string(free));
        disk.Unfill();
        WriteRegistryValues(settings("old"));
        const QByteArray old = FileBytes(SettingsFilePath());
        // Every round first frees the space and writes an "old" file of over 3000 bytes to compare
        // against.
        ASSERT_GT(old.size(), 3000);
        disk.Fill(free);

        bool threw = false;
        try {
            WriteRegistryValues(settings("new"));
        } catch (const TStorageError& e) {
            threw = true;
            EXPECT_THAT(e.what(), StartsWith("Cannot write the settings "));
        }
        if (threw) {
            ++failures;
            EXPECT_EQ(FileBytes(SettingsFilePath()), old) << "the old file, whole";
        } else {
            for (const auto& [name, value] : settings("new")) {
                EXPECT_EQ(ReadRegistry(name), value) << name.toStdString();
            }
        }
        if (free <= 100) {
            EXPECT_TRUE(threw) << "no room for a new file";
        }
        if (free >= 65536) {
            EXPECT_FALSE(threw) << "room enough";
        }
        EXPECT_THAT(QDir(disk.Path() + "/Quorbeck").entryList(QDir::Files | QDir::Hidden),
                    ElementsAre("Marnox.conf"))
            << "nothing left beside it";
    }
    // The 0 and 100 rounds must both throw, so there are at least two failures.
    EXPECT_GE(failures, 2);
}

TEST_F(SettingsTest, AutostartEntryFollowsTheSwitch) {
    const QString entry = Config() + "/autostart/marnox.desktop";
    EXPECT_EQ(AutostartEntryPath(), entry);
    SetRunAtStartup(true);
    // Enabling twice must still leave a single entry file.
    SetRunAtStartup(true);
    ASSERT_TRUE(QFileInfo(entry).isFile());
    EXPECT_THAT(QDir(Config() + "/autostart").entryList(QDir::Files),
                ElementsAre("marnox.desktop"));
    {
        // The desktop entry parses as INI with its keys under the "Desktop Entry" group.
        QSettings desktop(entry, QSettings::IniFormat);
        desktop.beginGroup("Desktop Entry");
        EXPECT_EQ(desktop.value("Type").toString(), "Application");
        EXPECT_EQ(desktop.value("Name").toString(), "Marnox");
    }
    const QString text = QString::fromUtf8([&] {
        QFile f(entry);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }());
    // The Exec line must hold the running binary's path in desktop-entry escaped form, on a line
    // of its own.
    EXPECT_THAT(
        text.toStdString(),
        HasSubstr(
            "\nExec=" + DesktopExecArgument(QCoreApplication::applicationFilePath()).toStdString() +
            "\n"));
    // The entry is only usable from any working folder because this path is absolute.
    EXPECT_TRUE(QFileInfo(QCoreApplication::applicationFilePath()).isAbsolute());

    SetRunAtStartup(false);
    EXPECT_FALSE(QFileInfo::exists(entry));
    // Disabling again, with no entry, must not throw.
    EXPECT_NO_THROW(SetRunAtStartup(false));
}

TEST(DesktopExecArgumentTest, QuotesAndEscapesAsDesktopEntriesRequire) {
    const struct {
        QString Path, Expected;
    } cases[] = {
        {"/usr/bin/marnox", "/usr/bin/marnox"},
        {"/opt/my apps/marnox", "\"/opt/my apps/marnox\""},
        {"/opt/a$b/marnox", "\"/opt/a\\\\$b/marnox\""},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
        {"/opt/say \"hi\"", "\"/opt/say \\\\\"hi\\\\\"\""},
        {"/opt/100%/marnox", "/opt/100%%/marnox"},
        {"/opt/it's", "\"/opt/it's\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DesktopExecArgument(c.Path), c.Expected) << c.Path.toStdString();
    }
}

TEST_F(SettingsTest, DefaultDataFolderIsUnderXdgDataHome) {
    EXPECT_EQ(DefaultDataFolder(), FDir.path() + "/data/Quorbeck/Marnox/");
    {
        // An empty XDG_DATA_HOME counts as unset, so the default falls back to ~/.local/share.
        TScopedEnv unset("XDG_DATA_HOME", "");
        EXPECT_EQ(DefaultDataFolder(), QDir::homePath() + "/.local/share/Quorbeck/Marnox/");
    }
}

#endif

// ParseVersionText takes one to four dot-separated numbers from 0 to 65535, filling the missing
// parts with 0 and dropping leading zeros. Empty text, five parts, non-digits, an empty part, a
// sign or a number over 65535 gives text that reads back empty.
TEST(AppVersionTest, VersionTextFromTheNumbers) {
    const struct {
        QString Text, Expected;
    } cases[] = {
        {"0.9.8.0", "0.9.8.0"}, {"1.2.3.4", "1.2.3.4"},   {"10.0.65535.7", "10.0.65535.7"},
        {"1.2", "1.2.0.0"},     {"007.1.0.0", "7.1.0.0"}, {"", ""},
        {"1.2.3.4.5", ""},      {"1.x.3.4", ""},          {"65536.0.0.0", ""},
        {"1..3.4", ""},         {"-1.0.0.0", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VersionText(ParseVersionText(c.Text)), c.Expected) << c.Text.toStdString();
    }
    EXPECT_EQ(ParseVersionText("10.0.65535.7"), (TVersion{10, 0, 65535, 7}));
    EXPECT_EQ(ParseVersionText("").value_or(TVersion{}), (TVersion{0, 0, 0, 0}));
}

TEST(AppVersionTest, TheBuiltInVersionIsTheProjectVersion) {
    // The version text and the version numbers must agree.
    EXPECT_EQ(GetAppVersion(), "0.9.8.0");
    EXPECT_EQ(GetVersionNumbers(), (TVersion{0, 9, 8, 0}));
}
