// The main controller behind a fake view: settings restored and stored, the database check,
// the current board through arrivals and removals, and errors stopped at the handlers. Real
// settings files and databases under the test's private HOME; simulated boards through a real
// HID controller; a real listener on 127.0.0.1 where a connection is needed; the timers on a
// manual clock.
#include "app/TMainController.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "relay/TModuleRelay.h"
#include "relay/TRelayList.h"
#include "relay/TRelayTimer.h"
#include "relay/TSimulatedBoardSource.h"
#include "storage/AppVersion.h"
#include "storage/ResourceLoader.h"
#include "storage/TDataFolderLock.h"
#include "storage/Utils.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ReportBytes.h"
#include "tests/support/TClosedPort.h"
#include "tests/support/TControllerRig.h"
#include "tests/support/TFeedGenerator.h"
#include "tests/support/TLoopbackServer.h"
#include "tests/support/TTmpfs.h"

// The same QString printer for gtest, here for this file's comparisons. It lives outside the
// anonymous namespace so lookup from gtest's printers can find it.
inline void PrintTo(const QString& _S, std::ostream* _Os) {
    *_Os << '"' << _S.toStdString() << '"';
}

namespace {

// An empty optional gives false, so an indicator the view was never given fails the check. Only
// Fill and Font are compared.
bool SameColours(const std::optional<TLinkIndicatorColours>& _A, TLinkIndicatorColours _B) {
    return _A && _A->Fill == _B.Fill && _A->Font == _B.Font;
}

// The rig base gives each test its controller, fake view, manual clock and simulated boards. This
// fixture adds a scratch folder and helpers for settings and for feeding flag lines.
class MainControllerTest : public ::testing::Test, public TControllerRig {
protected:
    // This folder is removed with the fixture. Tests put data folders outside the default here,
    // and the plain file that blocks a folder from being made.
    QTemporaryDir Tmp;

    void SetUp() override {
        // Every test starts as a first start: no settings, no data folder, no start entry.
        ClearUserFiles();
        ASSERT_TRUE(Tmp.isValid());
        // The language goes to the panels of the board just built for.
        View.OnApplyLanguage = [this](TModuleRelay* _Module) {
            EXPECT_EQ(_Module, View.LastBuilt);
        };
    }

    // Resetting the controller must also clear the rig's RelayList and DM1. A test that leaves
    // them set fails here even if its own checks passed.
    void TearDown() override {
        Controller.reset();
        EXPECT_EQ(RelayList, nullptr);
        EXPECT_EQ(DM1, nullptr);
    }

    static QString Setting(const char* _Name) { return ReadRegistry(QString::fromLatin1(_Name)); }
    static void Store(const char* _Name, const QString& _Value) {
        WriteRegistry(QString::fromLatin1(_Name), _Value);
    }

    // Channel 1 on and channel 2 pulsing 5 s under the green flag; off for every other state.
    void Configure(const QString& _Id) {
        // Each row is a channel and each column a race state, in the order given in the
        // eight-relay test: READY, GREEN, SAFETY CAR, RED, CHEQUERED, STOP. The second value is
        // the GREEN column, so 1 there is on and 2 is a 5 s pulse.
        ConfigureBoard(_Id, {{0, 1, 0, 0, 0, 0}, {0, 2, 0, 0, 0, 0}});
    }

    // The line goes straight to the parser, with no socket or tick involved. The flag is the
    // seventh field, and the line must end with ';': the unreadable-flag test shows that a missing
    // final ';' is an error.
    void Parse(const QString& _Flag) {
        Controller->RaceInformation()->ParseRaceInformation(
            QStringLiteral("Dossier;Session;0;0;0;0;%1;").arg(_Flag));
    }

    // The folder must already end in a separator, because the file name is simply appended.
    QString DbFile(const QString& _Folder) const { return _Folder + QStringLiteral("Marnox.rvx"); }
};

// ClearUserFiles in SetUp leaves no settings, so every value here is a default. The data folder is
// built from XDG_DATA_HOME, the database file is created at start, and language index 1 is
// English.
TEST_F(MainControllerTest, FirstStartTakesEveryDefault) {
    TMainController& c = Create();

    EXPECT_EQ(c.RepAppData(), DefaultDataFolder());
    EXPECT_EQ(c.RepAppData(),
              qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quorbeck/Marnox/"));
    EXPECT_EQ(View.StyleFolder, c.RepAppData() + QStringLiteral("Styles/"));
    EXPECT_TRUE(QFileInfo::exists(DbFile(c.RepAppData())));
    EXPECT_TRUE(View.ReconnexionAuto());
    EXPECT_TRUE(View.LancerAuDemarrage());
    EXPECT_EQ(View.KorvanIP(), "127.0.0.1");
    EXPECT_EQ(View.KorvanPort(), 14000);
    EXPECT_FALSE(View.SwitchStyleOn());
    // The style switch is applied once at start with its stored state, off by default.
    EXPECT_EQ(View.StyleSwitches, std::vector<bool>{false}); // the theme applied once
    EXPECT_EQ(c.Lang(), "en");
    EXPECT_EQ(View.Lang(), "en");
    EXPECT_EQ(View.LanguageIndex(), 1);
    // The language is written during Create, before any closing.
    EXPECT_EQ(Setting("Lang"), "en"); // the language change writes it at once
    EXPECT_TRUE(View.ChannelsPage);
    EXPECT_EQ(GetAppVersion(), QStringLiteral(MARNOX_VERSION));
    EXPECT_EQ(View.Version, QStringLiteral(MARNOX_VERSION) + " BETA");
    EXPECT_EQ(c.CurrentVersion(), View.Version);
    EXPECT_EQ(View.Flag, -1);
    EXPECT_EQ(View.Folder, "");
    EXPECT_EQ(View.Session, "");
    EXPECT_TRUE(SameColours(View.Indicator, TTimingLink::DisconnectedColours));
    EXPECT_EQ(View.LinkImage, -2) << "the relay link keeps its design state until a change";
    EXPECT_TRUE(View.Builds.empty());
    // Automatic reconnection is on by default, so the reconnect timer runs from start, before
    // FormShow. The timer that checks race information runs as well.
    EXPECT_TRUE(c.TimingLink().ReconnectTimer().IsActive());
    EXPECT_TRUE(c.RaceInformation()->CheckInfosTimer().IsActive());
    EXPECT_EQ(RelayList, c.RelayListObject());
    EXPECT_EQ(DM1, c.DataModule());
    EXPECT_TRUE(View.Errors.isEmpty());

    // Closing writes every setting. Booleans are stored as "-1" for true and "0" for false: the
    // "FALSE" stored in the next test comes back as "0".
    c.FormClose();
    EXPECT_EQ(Setting("Path"), DefaultDataFolder());
    EXPECT_EQ(Setting("Lang"), "en");
    EXPECT_EQ(Setting("ReconnexionAuto"), "-1");
    EXPECT_EQ(Setting("LancerAuDemarrage"), "-1");
    // The start-at-login entry defaults to on, so closing creates it.
    EXPECT_TRUE(QFileInfo::exists(AutostartEntryPath()));
    // No attempt was made: the values read at start are stored.
    EXPECT_EQ(Setting("KorvanIP"), "127.0.0.1");
    EXPECT_EQ(Setting("KorvanPort"), "14000");
    EXPECT_EQ(Setting("Style"), "0");
    EXPECT_TRUE(View.Errors.isEmpty());
}

// Every setting here differs from its default. The stored folder has no final separator; one is
// added both to RepAppData and to the Path stored at closing.
TEST_F(MainControllerTest, StoredSettingsAreRestored) {
    const QString folder = Tmp.path() + QStringLiteral("/my data"); // no final separator
    Store("Path", folder);
    Store("ReconnexionAuto", "0");
    Store("LancerAuDemarrage", "FALSE");
    Store("KorvanIP", "192.168.1.20");
    Store("KorvanPort", "15001");
    Store("Style", "-1");
    Store("Lang", "fr");

    TMainController& c = Create();
    EXPECT_EQ(c.RepAppData(), folder + "/");
    EXPECT_TRUE(QFileInfo::exists(DbFile(folder + "/")));
    EXPECT_EQ(View.StyleFolder, folder + "/Styles/");
    EXPECT_FALSE(View.ReconnexionAuto());
    // With reconnection off, no timer is started at creation.
    EXPECT_FALSE(c.TimingLink().ReconnectTimer().IsActive());
    EXPECT_FALSE(View.LancerAuDemarrage());
    EXPECT_EQ(View.KorvanIP(), "192.168.1.20");
    EXPECT_EQ(View.KorvanPort(), 15001);
    EXPECT_TRUE(View.SwitchStyleOn());
    EXPECT_EQ(View.StyleSwitches, std::vector<bool>{true});
    EXPECT_EQ(View.LanguageIndex(), 0);
    EXPECT_EQ(c.Lang(), "fr");
    EXPECT_EQ(View.Lang(), "fr");

    c.FormClose();
    EXPECT_EQ(Setting("Path"), folder + "/");
    EXPECT_EQ(Setting("ReconnexionAuto"), "0");
    EXPECT_EQ(Setting("LancerAuDemarrage"), "0");
    EXPECT_FALSE(QFileInfo::exists(AutostartEntryPath()));
    EXPECT_EQ(Setting("Style"), "-1");
    EXPECT_EQ(Setting("Lang"), "fr");
}

// From the table: text that parses as a number is true unless it is zero, including "-0.5" and
// "1e3", and "true" or "false" in any case count as words. Anything else, such as "junk", "",
// "yes", "nan", "inf", "0x1" or "Falsey", gives the default passed in.
TEST(MainControllerSettings, BooleansReadAsStored) {
    const struct {
        const char* Text;
        bool Default;
        bool Expected;
    } cases[] = {
        {"0", true, false},     {"-1", false, true},    {"1", false, true},
        {"2", false, true},     {"0.0", true, false},   {"-0.5", false, true},
        {"1e3", false, true},   {"FALSE", true, false}, {"False", true, false},
        {"false", true, false}, {"TRUE", false, true},  {"tRuE", false, true},
        {"junk", true, true},   {"junk", false, false}, {"", true, true},
        {"", false, false},     {"yes", true, true},    {"nan", true, true},
        {"inf", false, false},  {"0x1", false, false},  {"Falsey", true, true},
    };
    // Each failing case prints its text and the default it was read with.
    for (const auto& c : cases) {
        EXPECT_EQ(ReadBoolSetting(QString::fromLatin1(c.Text), c.Default), c.Expected)
            << '"' << c.Text << "\" default " << c.Default;
    }
}

// Whole numbers are clamped to 0..65535, so 70000 gives 65535 and -3 gives 0, and surrounding
// spaces are allowed. A fraction, an exponent, hex, plain text or a number too long to parse gives
// the 14000 default.
TEST(MainControllerSettings, PortsReadAsStored) {
    const struct {
        const char* Text;
        double Expected;
    } cases[] = {
        {"15000", 15000},   {"0", 0},        {"65535", 65535},
        {"70000", 65535}, // the box's range
        {"-3", 0},          {"abc", 14000},  {"", 14000},
        {"14000.5", 14000}, {"1e4", 14000},  {" 80", 80},
        {"80 ", 80},        {"0x50", 14000}, {"99999999999999999999", 14000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadPortSetting(QString::fromLatin1(c.Text), 14000), c.Expected)
            << '"' << c.Text << '"';
    }
}

// An empty folder, or a lone "/" or "\", gives the default. Any other folder gets one final "/" if
// it lacks one, and "/srv//" stays as it is, so doubled separators are not merged.
TEST(MainControllerSettings, DataFolderRules) {
    const QString def = QStringLiteral("/home/u/.local/share/Quorbeck/Marnox/");
    const struct {
        const char* Stored;
        QString Expected;
    } cases[] = {
        {"", def},
        {"/", def},
        {"\\", def},
        {"/srv/marnox", QStringLiteral("/srv/marnox/")},
        {"/srv/marnox/", QStringLiteral("/srv/marnox/")},
        {"/srv//", QStringLiteral("/srv//")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettleDataFolder(QString::fromLatin1(c.Stored), def), c.Expected) << c.Stored;
    }
}

// In these cases " BETA" goes only with a leading 0 version number. An empty version gives an
// empty text.
TEST(MainControllerSettings, VersionText) {
    EXPECT_EQ(VersionTextOf(QStringLiteral("0.9.8.0")), "0.9.8.0 BETA");
    EXPECT_EQ(VersionTextOf(QStringLiteral("1.0.0.0")), "1.0.0.0");
    EXPECT_EQ(VersionTextOf(QStringLiteral("10.0.0.0")), "10.0.0.0");
    EXPECT_EQ(VersionTextOf(QString()), "");
}

// Each stored value is unreadable or out of range: a lone "/" folder, a word for a Boolean, an
// empty host, a word for a port, an unknown language. Each falls back to its default, and the
// language fallback is written at once, as at a first start.
TEST_F(MainControllerTest, StoredValuesThatCannotBeReadFallBack) {
    Store("Path", "/");
    Store("ReconnexionAuto", "peut-etre");
    Store("KorvanIP", "");
    Store("KorvanPort", "quatorze mille");
    Store("Style", "sombre");
    Store("Lang", "de");

    TMainController& c = Create();
    EXPECT_EQ(c.RepAppData(), DefaultDataFolder());
    EXPECT_TRUE(View.ReconnexionAuto());
    EXPECT_EQ(View.KorvanIP(), "127.0.0.1");
    EXPECT_EQ(View.KorvanPort(), 14000);
    EXPECT_FALSE(View.SwitchStyleOn());
    EXPECT_EQ(c.Lang(), "en");
    EXPECT_EQ(View.LanguageIndex(), 1);
    EXPECT_EQ(Setting("Lang"), "en");
}

TEST_F(MainControllerTest, AStoredHostThatIsNoAddressNorHostNameFallsBack) {
    const struct {
        QString Stored;
        QString Field;
    } cases[] = {
        {"192.168.1.20", "192.168.1.20"},
        {"timing-pc.local", "timing-pc.local"},
        {QString(300, u'1'), "127.0.0.1"},
        {QString(1024 * 1024, u'a'), "127.0.0.1"},
        {"192.168.1.300", "127.0.0.1"},
        {"timing pc", "127.0.0.1"},
        {"", "127.0.0.1"},
    };
    for (const auto& c : cases) {
        // Only the first 40 characters go into the trace, so the megabyte case does not flood the
        // output.
        SCOPED_TRACE(c.Stored.left(40).toStdString());
        Store("KorvanIP", c.Stored);
        Create();
        EXPECT_EQ(View.KorvanIP(), c.Field);
        Controller->FormClose(); // no attempt made: what was read is stored
        EXPECT_EQ(Setting("KorvanIP"), c.Field);
        Controller.reset();
    }
}

// The stored folder lies under a regular file, so neither the folder nor the database can be made.
// The start shows one error with the "Error Create Database | " prefix and ends with no data
// module and no relay list. FormShow and FormClose must then do nothing.
TEST_F(MainControllerTest, DatabaseThatCannotBeCreatedEndsTheStart) {
    // A plain file where the data folder's parent should be: nothing can be created there.
    const QString blocker = Tmp.path() + QStringLiteral("/not-a-folder");
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    Store("Path", blocker + QStringLiteral("/data"));

    TMainController& c = Create();
    ASSERT_EQ(View.Errors.size(), 1);
    EXPECT_TRUE(View.Errors[0].startsWith(QStringLiteral("Error Create Database | ")))
        << View.Errors[0].toStdString();
    EXPECT_TRUE(c.Terminated());
    EXPECT_EQ(c.DataModule(), nullptr);
    EXPECT_EQ(c.RelayListObject(), nullptr);
    EXPECT_EQ(DM1, nullptr);

    // The front ends the program; nothing connects and nothing is saved if it is asked to.
    c.FormShow();
    EXPECT_EQ(c.TimingLink().AttemptCount(), 0u);
    c.FormClose();
    // ClearUserFiles left no host stored and this closing wrote none, so it still reads empty.
    // Path keeps what Store wrote.
    EXPECT_EQ(Setting("KorvanIP"), "");
    EXPECT_EQ(Setting("Path"), blocker + QStringLiteral("/data"));
}

// A file in the database's place that cannot be opened as one ends the start with the same error
// as a folder that cannot be made. The bytes read back must equal what was written, so the start
// must neither overwrite nor recreate the file.
TEST_F(MainControllerTest, DatabaseFileThatIsNotADatabaseIsLeftAlone) {
    const QString folder = Tmp.path() + QStringLiteral("/data/");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray junk("this is not an SQLite file, and it must survive the start", 58);
    {
        QFile f(DbFile(folder));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(junk);
    }
    Store("Path", folder);

    TMainController& c = Create();
    ASSERT_EQ(View.Errors.size(), 1);
    EXPECT_TRUE(View.Errors[0].startsWith(QStringLiteral("Error Create Database | ")));
    EXPECT_TRUE(c.Terminated());
    QFile f(DbFile(folder));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), junk);
}

QByteArray FileBytes(const QString& _Path) {
    QFile f(_Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

// The first controller holds a lock file in its data folder. A second one on the same folder shows
// one error naming the folder and the process id, which is this process's since both run here. It
// then ends before any style folder, database or settings write.
TEST_F(MainControllerTest, ASecondProgramOnTheDataFolderStopsAndTouchesNothing) {
    Store("Lang", "fr");
    TMainController& first = Create();
    ASSERT_FALSE(first.Terminated());
    const QString lockFile = first.RepAppData() + TDataFolderLock::FileName;
    EXPECT_TRUE(QFileInfo::exists(lockFile));
    const QByteArray settings = FileBytes(SettingsFilePath());
    const QByteArray database = FileBytes(DbFile(first.RepAppData()));

    {
        TFakeMainView view;
        TMainControllerOptions options = Options();
        options.HidController = SimulatedBoards(nullptr);
        // The second controller gets its own fake view and its own options, so its messages do not
        // mix with the rig's view.
        TMainController second(view, std::move(options));
        second.FormCreate();
        EXPECT_TRUE(second.Terminated());
        ASSERT_EQ(view.Errors.size(), 1);
        EXPECT_TRUE(view.Errors[0].startsWith(
            QStringLiteral("Marnox is already running on the data folder %1 (process %2)")
                .arg(first.RepAppData())
                .arg(QCoreApplication::applicationPid())))
            << view.Errors[0].toStdString();
        EXPECT_EQ(second.DataModule(), nullptr);
        EXPECT_EQ(second.RelayListObject(), nullptr);
        EXPECT_EQ(view.StyleFolder, "") << "no style folder made or read";
        EXPECT_TRUE(view.StyleSwitches.empty());
        second.FormShow();
        EXPECT_EQ(second.TimingLink().AttemptCount(), 0u);
        // The entry the click may create is removed, so the check after the block tests only what
        // FormClose did.
        second.ckLancerAuDemarrageClick(true); // the front does not run it: harmless anyway
        QFile::remove(AutostartEntryPath());
        second.FormClose();
        second.FormDestroy();
    }
    EXPECT_EQ(FileBytes(SettingsFilePath()), settings) << "not even the language written";
    EXPECT_FALSE(QFileInfo::exists(AutostartEntryPath()));
    EXPECT_EQ(FileBytes(DbFile(first.RepAppData())), database);
    EXPECT_TRUE(QFileInfo::exists(lockFile)) << "still the first one's";
    EXPECT_EQ(DM1, first.DataModule());

    // The first controller still owns the settings. Its closing writes "fr", and freeing it
    // removes the lock so the next Create goes through.
    first.FormClose();
    EXPECT_EQ(Setting("Lang"), "fr");
    Controller.reset();
    EXPECT_FALSE(QFileInfo::exists(lockFile)) << "released with its program";
    EXPECT_FALSE(Create().Terminated()) << "the next start takes it";
}

// The block closes its TDM1 before Create opens the file again. A stored VersionDB that is not a
// version number makes the start rebuild the file and go on. That brings a warning, not an error,
// naming the database and the copy RebuildBackup reports.
TEST_F(MainControllerTest, ARebuiltDatabaseIsToldWithItsCopysName) {
    {
        TDM1 dm(DefaultDataFolder(), Options().DMOptions);
        dm.CheckVersion("0.9.8.0 BETA");
        dm.RelaisModuleAddorUpdate("AAAAA", "Start line");
        dm.FDConnection1().exec("update PARAM set VALUE = 'v1' where NAME = 'VersionDB'");
    }
    TMainController& c = Create();
    EXPECT_FALSE(c.Terminated()) << "the program goes on, on the rebuilt file";
    EXPECT_TRUE(View.Errors.isEmpty());
    ASSERT_EQ(View.Warnings.size(), 1);
    const QString copy = c.DataModule()->RebuildBackup();
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(View.Warnings[0],
              QStringLiteral("The configuration database %1 was rebuilt because its stored "
                             "version \"v1\" is not a version number: its boards, channels "
                             "and actions start empty. The previous file is kept as %2.")
                  .arg(DbFile(c.RepAppData()), copy));
}

TEST_F(MainControllerTest, AnUpgradeThatCannotWriteIsADatabaseErrorAndTheFileIsKept) {
    // A file of the previous version (schema 0) with a board, held by another program.
    TDM1Options previous = Options().DMOptions;
    // Every resource except VERSIONS still comes from the Qt resources, so only the schema table
    // differs.
    previous.Resources = [](const QString& _Name) -> std::optional<QByteArray> {
        return _Name == QStringLiteral("VERSIONS") ? std::optional<QByteArray>("0.0.0.0=0")
                                                   : QtResourceLoader()(_Name);
    };
    {
        TDM1 dm(DefaultDataFolder(), previous);
        dm.CheckVersion("0.9.8.0 BETA");
        dm.RelaisModuleAddorUpdate("AAAAA", "Start line");
    }
    const QString file = QDir(DefaultDataFolder()).filePath(QStringLiteral("Marnox.rvx"));
    const QByteArray before = FileBytes(file);
    // "begin immediate" takes SQLite's write lock on this connection and keeps it until the
    // rollback below, so the controller's upgrade cannot write while the test checks it.
    SQLite::Database other(file.toStdString(), SQLite::OPEN_READWRITE);
    other.exec("begin immediate");

    TMainControllerOptions options = Options();
    // With no busy timeout the locked upgrade fails at once instead of waiting for the other
    // connection.
    options.DMOptions.BusyTimeoutMs = 0;
    TMainController& c = Create(std::move(options));
    EXPECT_TRUE(c.Terminated());
    ASSERT_EQ(View.Errors.size(), 1);
    EXPECT_TRUE(View.Errors[0].startsWith(QStringLiteral("Error Create Database | ")) &&
                View.Errors[0].contains(QStringLiteral("locked")))
        << View.Errors[0].toStdString();
    Controller.reset();
    EXPECT_EQ(FileBytes(file), before);

    // Let go of, the next start upgrades it in place.
    other.exec("rollback");
    View.Errors.clear();
    TMainController& again = Create();
    EXPECT_FALSE(again.Terminated());
    EXPECT_TRUE(View.Errors.isEmpty());
    EXPECT_EQ(again.DataModule()->StoredVersion(), 1);
    EXPECT_EQ(again.DataModule()
                  ->FDConnection1()
                  .execAndGet("select Libelle from RELAIS_MODULE where IdModule = 'AAAAA'")
                  .getString(),
              "Start line");
}

// With StartAtLoginEntry off, the four combinations of an existing entry and a stored value must
// all leave the entry's bytes unchanged, even after a click that asks for the opposite. The
// setting is stored as it was read.
TEST_F(MainControllerTest, WithoutTheStartAtLoginEntryItIsNeverMadeNorRemoved) {
    for (const bool entry : {false, true}) {
        for (const char* stored : {"-1", "0"}) {
            SCOPED_TRACE(std::string(entry ? "entry there, stored " : "no entry, stored ") +
                         stored);
            // Each combination starts with no settings and no entry, so one combination's entry
            // cannot carry over into the next.
            ClearUserFiles();
            Store("LancerAuDemarrage", stored);
            if (entry) {
                SetRunAtStartup(true);
            }
            const QByteArray before = FileBytes(AutostartEntryPath());
            TMainControllerOptions options = Options();
            options.StartAtLoginEntry = false;
            TMainController& c = Create(std::move(options));
            c.ckLancerAuDemarrageClick(!entry);
            c.FormClose();
            EXPECT_EQ(FileBytes(AutostartEntryPath()), before);
            EXPECT_EQ(Setting("LancerAuDemarrage"), stored) << "the setting stored as read";
            EXPECT_TRUE(View.Errors.isEmpty());
            Controller.reset();
        }
    }
}

// The config home is moved onto a 128 KiB tmpfs that is filled before closing. The failed write
// must show one error with the file's path, leave the previous file byte for byte, and keep the
// stored host readable. The test is skipped where such a disk cannot be mounted.
TEST_F(MainControllerTest, SettingsThatCannotBeWrittenAreShownAndTheOldFileKept) {
    TTmpfs disk(128 * 1024);
    if (!disk.Mounted()) {
        GTEST_SKIP() << "needs a small tmpfs: " << disk.Error().toStdString();
    }
    const QByteArray home = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", disk.Path().toLocal8Bit());
    Store("LancerAuDemarrage", "0"); // no entry to write on the full disk
    Store("KorvanIP", "10.0.0.7");
    TMainController& c = Create();
    // The style switch is changed so the settings written at closing differ from those already on
    // disk.
    View.SetSwitchStyle(true);
    const QByteArray before = FileBytes(SettingsFilePath());
    disk.Fill(0);
    c.FormClose();
    ASSERT_EQ(View.Errors.size(), 1);
    EXPECT_TRUE(View.Errors[0].startsWith(
        QStringLiteral("Cannot write the settings %1 (the previous file is kept): ")
            .arg(SettingsFilePath())))
        << View.Errors[0].toStdString();
    EXPECT_EQ(FileBytes(SettingsFilePath()), before);
    EXPECT_EQ(Setting("KorvanIP"), "10.0.0.7");
    // Freeing the disk and restoring XDG_CONFIG_HOME lets later tests write to the normal config
    // home.
    disk.Unfill();
    qputenv("XDG_CONFIG_HOME", home);
}

// Parse works with no board plugged: the state becomes ecVert and the view shows flag 1. A board
// that arrives later gets that state's actions at once: channel 1 on and channel 2's pulse on. The
// first arrival builds its panels and then applies the language, in that order.
TEST_F(MainControllerTest, BoardsArrivingGetTheCurrentState) {
    TMainController& c = Create();
    Configure("AAAAA");
    Configure("BBBBB");
    Parse("GREEN FLAG"); // no board yet: nothing to switch
    EXPECT_EQ(c.CurrentRaceFlag(), ecVert);
    EXPECT_EQ(View.Flag, 1);
    View.Calls.clear();

    TSimulatedRelayBoard* a = Plug("AAAAA");
    EXPECT_EQ(TakeReports(a), (std::vector<std::string>{ON1, ON2}));
    EXPECT_EQ(c.CurrentModuleId(), "AAAAA");
    EXPECT_EQ(c.CurrentModule(), RelayList->GetList(0));
    EXPECT_EQ(View.LinkImage, 1);
    EXPECT_EQ(View.LinkText, "LINK");
    EXPECT_EQ(View.Builds, std::vector<QString>{"AAAAA"});
    EXPECT_EQ(View.Calls, QStringList({"BuildChannelFrames", "ApplyLanguage"}));

    // A second board: the first stays current and is left as it is; the newcomer gets the
    // green-flag actions.
    TSimulatedRelayBoard* b = Plug("BBBBB");
    EXPECT_TRUE(TakeReports(a).empty());
    EXPECT_EQ(TakeReports(b), (std::vector<std::string>{ON1, ON2}));
    EXPECT_EQ(c.CurrentModuleId(), "AAAAA");
    EXPECT_EQ(View.Builds, (std::vector<QString>{"AAAAA", "AAAAA"}));
    EXPECT_TRUE(a->RelayOn(1) && b->RelayOn(1));
    EXPECT_TRUE(View.Errors.isEmpty());
}

// Removing the current board passes the page to the board that remains, with no command sent.
// Removing the last one leaves no current board, an empty build and the "NO LINK" state. A board
// that comes back becomes current and gets the state's actions again.
TEST_F(MainControllerTest, RemovalsChooseTheNextBoardOrNone) {
    TMainController& c = Create();
    Configure("AAAAA");
    Configure("BBBBB");
    TSimulatedRelayBoard* a = Plug("AAAAA");
    TSimulatedRelayBoard* b = Plug("BBBBB");
    Parse("GREEN FLAG");
    TakeReports(a);
    TakeReports(b);
    View.Builds.clear();

    // The current board goes while another stays: that one becomes current, its relays as
    // they are.
    a->Unplug();
    Pump();
    EXPECT_EQ(c.CurrentModuleId(), "BBBBB");
    EXPECT_EQ(c.CurrentModule(), RelayList->GetList(0));
    EXPECT_TRUE(TakeReports(b).empty());
    EXPECT_TRUE(TakeReports(a).empty());
    EXPECT_EQ(View.LinkImage, 1);
    EXPECT_EQ(View.Builds, std::vector<QString>{"BBBBB"});

    // The last one goes: no board, no command.
    b->Unplug();
    Pump();
    EXPECT_EQ(c.CurrentModule(), nullptr);
    EXPECT_EQ(c.CurrentModuleId(), "");
    EXPECT_EQ(View.LinkImage, 0);
    EXPECT_EQ(View.LinkText, "NO LINK");
    EXPECT_TRUE(TakeReports(b).empty());
    EXPECT_EQ(View.Builds, (std::vector<QString>{"BBBBB", ""}));

    // Back again: it is current once more.
    a->Plug();
    Pump();
    EXPECT_EQ(c.CurrentModuleId(), "AAAAA");
    EXPECT_EQ(TakeReports(a), (std::vector<std::string>{ON1, ON2}));
}

// Each step runs an action, then checks the reports every plugged board received and how long A's
// pulse has left. Commands go only to a board that has just been listed. Boards already there keep
// their relays as they are.
TEST_F(MainControllerTest, ListChangesSwitchOnlyTheBoardsThatArrived) {
    TMainController& c = Create();
    for (const char* id : {"AAAAA", "BBBBB", "CCCCC"}) {
        Configure(id); // channel 1 on, channel 2 a 5 s pulse under the green flag
    }
    TSimulatedRelayBoard* a = PlugCleared("AAAAA");
    Parse("GREEN FLAG");
    ASSERT_EQ(TakeReports(a), (std::vector<std::string>{ON1, ON2}));
    const TRelayTimer& pulseA = RelayList->GetList(0)->GetCanaux(1)->Timer();

    TSimulatedRelayBoard* b = nullptr;
    TSimulatedRelayBoard* twin = nullptr;
    TSimulatedRelayBoard* cc = nullptr;
    const std::vector<std::string> arrival{ON1, ON2};
    const std::vector<std::string> none;
    const struct {
        const char* Name;
        std::function<void()> Do;
        std::vector<std::string> A, B, Twin, C;
        // A's pulse is checked only while A is plugged, because the timer belongs to its module.
        std::int64_t PulseA; // A's pulse: ms left, or -1 when not running
    } steps[] = {
        {"B arrives during A's pulse", [&] { b = Plug("BBBBB"); }, none, arrival, none, none, 5000},
        {"a twin of B arrives: ignored, nothing sent",
         [&] {
             Clock.Advance(1000);
             twin = Plug("BBBBB");
         },
         none, none, none, none, 4000},
        {"B goes: its twin is listed and switched, A is left alone",
         [&] {
             b->Unplug();
             Pump();
         },
         none, none, arrival, none, 4000},
        {"A's pulse ends by itself", [&] { Clock.Advance(4000); }, {OFF2}, none, none, none, -1},
        {"C arrives after A's siren ended: it stays off", [&] { cc = Plug("CCCCC"); }, none, none,
         none, arrival, -1},
        {"A goes: the others keep their relays",
         [&] {
             a->Unplug();
             Pump();
         },
         none, none, none, none, -1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Do();
        EXPECT_EQ(TakeReports(a), step.A);
        // A board not yet plugged compares as having received nothing.
        EXPECT_EQ(b != nullptr ? TakeReports(b) : none, step.B);
        EXPECT_EQ(twin != nullptr ? TakeReports(twin) : none, step.Twin);
        EXPECT_EQ(cc != nullptr ? TakeReports(cc) : none, step.C);
        if (a->IsPlugged()) {
            EXPECT_EQ(pulseA.RemainingMs(), step.PulseA);
        }
    }
    EXPECT_EQ(c.CurrentModuleId(), "BBBBB");
    // The twin was listed at 1000 ms, when its 5 s pulse began. The next step advanced 4000 ms,
    // leaving it 1000 ms, so its relay 2 is still on at the end.
    EXPECT_TRUE(twin->RelayOn(2)) << "its pulse runs from its own arrival";
    EXPECT_TRUE(View.Errors.isEmpty());
}

// Plug asks for 8 relays, and the arrival event carries that count. Under the starting state each
// channel gets one command. The loop below builds each expected report from a '+' or '-' per
// channel: FF for '+', FD for '-', with the channel number after it.
TEST_F(MainControllerTest, AnEightRelayBoardThroughTheSixRaceStates) {
    TMainController& c = Create();
    // Rows: channels 1-8; columns: READY, GREEN, SAFETY CAR, RED, CHEQUERED, STOP (0 off, 1 on,
    // 2 a 5 s pulse).
    ConfigureBoard("EIGHT", {{1, 0, 0, 0, 0, 0},
                             {0, 1, 0, 0, 1, 0},
                             {0, 0, 1, 0, 0, 0},
                             {0, 0, 0, 1, 0, 1},
                             {0, 2, 0, 0, 0, 0},
                             {0, 0, 2, 2, 0, 0},
                             {1, 1, 1, 1, 1, 1},
                             {0, 0, 0, 0, 2, 0}});
    TSimulatedRelayBoard* board = Plug("EIGHT", 8);
    ASSERT_EQ(RelayList->GetList(0)->NbCanal(), 8);
    EXPECT_EQ(CountEvents(QStringLiteral("board\tarrived\tEIGHT\t8")), 1);
    EXPECT_EQ(TakeReports(board), (std::vector<std::string>{
                                      "00 FF 01 00 00 00 00 00 00", "00 FD 02 00 00 00 00 00 00",
                                      "00 FD 03 00 00 00 00 00 00", "00 FD 04 00 00 00 00 00 00",
                                      "00 FD 05 00 00 00 00 00 00", "00 FD 06 00 00 00 00 00 00",
                                      "00 FF 07 00 00 00 00 00 00", "00 FD 08 00 00 00 00 00 00"}))
        << "READY's actions on arrival";
    // After READY only channels 1 and 7 are on. With relay 1 in bit 0, that makes bits 0 and 6:
    // 0b01000001.
    EXPECT_EQ(board->RelayMask(), 0b01000001);

    // Each Reports string reads its state's column down the eight rows, with a pulse counted as
    // '+'. Under GREEN, rows 2 and 7 hold 1 and row 5 holds 2, giving "-+--+-+-". The Bits string
    // is the same pattern read back from the relays, for example "01001010".
    const struct {
        const char* Flag;
        const char* Reports; // one command a channel, channel 1 first: + on, - off
        const char* Bits;    // relays read back afterwards, relay 1 first
    } states[] = {
        {"GREEN FLAG", "-+--+-+-", "01001010"}, {"SAFETY CAR", "--+--++-", "00100110"},
        {"RED FLAG", "---+-++-", "00010110"},   {"CHECKERED FLAG", "-+----++", "01000011"},
        {"STOP", "---+--+-", "00010010"},       {"READY", "+-----+-", "10000010"},
    };
    for (const auto& st : states) {
        SCOPED_TRACE(st.Flag);
        Events.clear();
        Parse(QString::fromLatin1(st.Flag));
        std::vector<std::string> expected;
        for (int n = 1; n <= 8; ++n) {
            expected.push_back(std::string("00 ") + (st.Reports[n - 1] == '+' ? "FF" : "FD") +
                               " 0" + std::to_string(n) + " 00 00 00 00 00 00");
        }
        EXPECT_EQ(TakeReports(board), expected);
        // Pump lets the relays be read back. Exactly one "relays" event with the expected bits,
        // and no "mismatch", must follow each state.
        Pump();
        EXPECT_EQ(CountEvents(QStringLiteral("relays\tEIGHT\t") + QLatin1String(st.Bits)), 1)
            << EventLines().join(u'\n').toStdString();
        EXPECT_EQ(CountEvents(QStringLiteral("mismatch")), 0);
    }
    // The chequered flag's pulse on channel 8 was cut short by STOP; READY's pulses: none.
    Clock.Advance(5000);
    EXPECT_TRUE(TakeReports(board).empty());
    // Five seconds on, no pulse has an off command left to send, and the relays still show READY's
    // pattern: channels 1 and 7.
    EXPECT_EQ(board->RelayMask(), 0b01000001);
    EXPECT_TRUE(View.Errors.isEmpty());
    EXPECT_EQ(c.CurrentModuleId(), "EIGHT");
}

// The first AAAAA has 8 relays and is listed; the second is ignored and shown second with
// bsIgnored. The first board plugged is current. SelectBoard with an unknown identifier leaves the
// current board as it is, and a later arrival does not move the page away from the board the
// operator picked.
TEST_F(MainControllerTest, BoardsArePickedLabelledAndRenamedThroughTheController) {
    TMainController& c = Create();
    Configure("STORE");
    Plug("AAAAA", 8);
    Plug("AAAAA");
    Plug("BBBBB");
    ASSERT_EQ(View.ShownBoards.size(), 3u);
    EXPECT_EQ(View.ShownBoards[1].State, bsIgnored);
    EXPECT_EQ(View.ShownCurrent, "AAAAA");
    EXPECT_EQ(CountEvents(QStringLiteral("board\tignored\tAAAAA")), 1);

    // The operator picks the board the channels page shows; list changes keep it.
    c.SelectBoard("BBBBB");
    EXPECT_EQ(View.Builds.back(), "BBBBB");
    EXPECT_EQ(View.ShownCurrent, "BBBBB");
    c.SelectBoard("NOPE");
    EXPECT_EQ(c.CurrentModuleId(), "BBBBB");
    Plug("CCCCC");
    EXPECT_EQ(View.Builds.back(), "BBBBB");

    // The label reaches the shown list and the module. The shown index 2 and the relay list index
    // 1 differ because the ignored twin is shown but not listed.
    c.SetBoardLabel("BBBBB", QStringLiteral("Pit exit"));
    EXPECT_EQ(View.ShownBoards[2].Libelle, "Pit exit");
    EXPECT_EQ(RelayList->GetList(1)->Libelle(), "Pit exit");

    // The ignored twin by its path; the current board renamed stays current.
    Events.clear();
    // "simulated:2" names the ignored twin by its path. Renamed, it arrives as TWIN2 with its 2
    // relays. The current board renamed to PIT stays current, and its page is rebuilt under the
    // new name.
    EXPECT_TRUE(c.RenameBoard("simulated:2", "TWIN2"));
    EXPECT_TRUE(c.RenameBoard("BBBBB", "PIT"));
    Pump();
    EXPECT_EQ(EventLines().filter(QStringLiteral("board\t")),
              QStringList({"board\trenamed\tAAAAA\tTWIN2", "board\tarrived\tTWIN2\t2",
                           "board\trenamed\tBBBBB\tPIT"}));
    EXPECT_EQ(c.CurrentModuleId(), "PIT");
    EXPECT_EQ(View.Builds.back(), "PIT");

    // A stored configuration: the operator is asked; no keeps everything as it was.
    EXPECT_FALSE(c.RenameBoard("CCCCC", "STORE"));
    ASSERT_EQ(View.Questions.size(), 1);
    EXPECT_TRUE(View.Questions[0].contains(QStringLiteral("STORE")));
    EXPECT_EQ(View.Errors.size(), 1);
    EXPECT_TRUE(View.Errors[0].contains(QStringLiteral("stored under identifier STORE")));
    View.ConfirmAnswer = true;
    EXPECT_TRUE(c.RenameBoard("CCCCC", "STORE"));
    EXPECT_EQ(RelayList->GetList(RelayList->IndexOfId("STORE"))->GetCanaux(0)->Libelle(), "C1");
    EXPECT_EQ(View.Errors.size(), 1);

    // A board that no longer switches: the mismatch goes to the log.
    TSimulatedRelayBoard* twin = Boards->Boards()[1].get();
    twin->SetStuck(true);
    RelayList->GetList(RelayList->IndexOfId("TWIN2"))->SetRelayON(2);
    Pump();
    EXPECT_EQ(CountEvents(QStringLiteral("mismatch\tTWIN2\t01\t00")), 2)
        << EventLines().join(u'\n').toStdString();
}

// The log shows this order: the race line, then the state change, then its source, then one report
// per channel. A repeated flag logs only its race line. Folder and session come out upper-cased.
TEST_F(MainControllerTest, AFlagChangeIsLoggedBeforeItsReports) {
    TMainController& c = Create();
    Configure("AAAAA");
    Plug("AAAAA");
    Events.clear();
    Parse("GREEN FLAG");
    Parse("GREEN FLAG"); // same state: a race event, no state change, no report
    Parse("READY");
    using E = std::pair<QString, QStringList>;
    const QList<E> expected{
        E{"race", {"DOSSIER", "SESSION", "GREEN FLAG", "ecVert"}},
        E{"state", {"ecNull", "ecVert"}},
        E{"flag", {"timing", "ecVert"}},
        E{"report", {"AAAAA", QString::fromStdString(ON1)}},
        E{"report", {"AAAAA", QString::fromStdString(ON2)}},
        E{"race", {"DOSSIER", "SESSION", "GREEN FLAG", "ecVert"}},
        E{"race", {"DOSSIER", "SESSION", "READY", "ecNull"}},
        E{"state", {"ecVert", "ecNull"}},
        E{"flag", {"timing", "ecNull"}},
        E{"report", {"AAAAA", QString::fromStdString(OFF1)}},
        E{"report", {"AAAAA", QString::fromStdString(OFF2)}},
    };
    EXPECT_EQ(Events, expected);
    EXPECT_EQ(c.CurrentRaceFlag(), ecNull);
}

// Between cases the red flag is set again and the clock advanced by FlagErrorRepeatMs, so each
// case starts from ecRouge with its error not yet rate-limited. From the cases: case and
// surrounding spaces do not matter, and an empty flag is READY. An unknown flag, or a line without
// the final ';', keeps the state and logs one error.
TEST_F(MainControllerTest, AFlagThatCannotBeReadKeepsTheLightsAndIsLogged) {
    // During a red flag (channel 1 on); READY would switch channel 1 off and channel 2 on.
    Store("ReconnexionAuto", "0"); // the clock moves a minute below: no attempts meanwhile
    TMainController& c = Create();
    ConfigureBoard("AAAAA", {{0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 0}});
    TSimulatedRelayBoard* a = Plug("AAAAA");
    using E = std::pair<QString, QStringList>;
    const auto race = [](const char* _Flag, const char* _State) {
        return E{"race", {"D", "S", QString::fromLatin1(_Flag), QString::fromLatin1(_State)}};
    };
    const QList<E> readyChange{E{"state", {"ecRouge", "ecNull"}}, E{"flag", {"timing", "ecNull"}},
                               E{"report", {"AAAAA", QString::fromStdString(OFF1)}},
                               E{"report", {"AAAAA", QString::fromStdString(ON2)}}};
    struct Case {
        const char* name;
        const char* line;
        TEtatCourse etat;
        QList<E> events;
    };
    const Case cases[] = {
        {"the red flag in lower case",
         "d;s;0;0;0;0;red flag;",
         ecRouge,
         {race("red flag", "ecRouge")}},
        {"READY in lower case", "d;s;0;0;0;0;ready;", ecNull,
         QList<E>{race("ready", "ecNull")} + readyChange},
        {"READY with spaces around", "d;s;0;0;0;0;  READY ;", ecNull,
         QList<E>{race("  READY ", "ecNull")} + readyChange},
        {"an empty flag is READY", "d;s;0;0;0;0;;", ecNull,
         QList<E>{race("", "ecNull")} + readyChange},
        {"a flag of another timing version",
         "d;s;0;0;0;0;CODE 60;",
         ecRouge,
         {race("CODE 60", "ecRouge"),
          E{"error", {"Unknown race flag \"CODE 60\": the state stays ecRouge"}}}},
        {"the final ';' missing",
         "d;s;0;0;0;0;READY",
         ecRouge,
         {race("", "ecRouge"), E{"error",
                                 {"Race information line without a flag field "
                                  "(\"d;s;0;0;0;0;READY\"): the state stays ecRouge"}}}},
        {"a short line",
         "d;s;0;",
         ecRouge,
         {race("", "ecRouge"), E{"error",
                                 {"Race information line without a flag field "
                                  "(\"d;s;0;\"): the state stays ecRouge"}}}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        c.RaceInformation()->ParseRaceInformation(QStringLiteral("d;s;0;0;0;0;RED FLAG;"));
        ASSERT_EQ(c.CurrentRaceFlag(), ecRouge);
        Clock.Advance(TMainController::FlagErrorRepeatMs); // each case logs afresh
        TakeReports(a);
        Events.clear(); // the relay reads of that minute included
        c.RaceInformation()->ParseRaceInformation(QString::fromLatin1(t.line));
        EXPECT_EQ(c.CurrentRaceFlag(), t.etat);
        EXPECT_EQ(View.Flag, Ord(t.etat)); // the image of the state in force
        EXPECT_EQ(Events, t.events);
        EXPECT_EQ(a->RelayOn(1), t.etat == ecRouge);
        EXPECT_EQ(a->RelayOn(2), t.etat == ecNull);
    }

    // An error line at most once a minute per text; every block keeps its race line.
    const auto unread = [&](const char* _Line) {
        c.RaceInformation()->ParseRaceInformation(QString::fromLatin1(_Line));
    };
    Events.clear();
    Clock.Advance(TMainController::FlagErrorRepeatMs);
    unread("d;s;0;0;0;0;CODE 60;");
    unread("d;s;0;0;0;0;CODE 60;");
    unread("d;s;0;0;0;0;VSC;");     // another text: its own line
    unread("d;s;0;0;0;0;red flag"); // short lines share one
    unread("d;s;0;");
    Clock.Advance(TMainController::FlagErrorRepeatMs - 1);
    unread("d;s;0;0;0;0;CODE 60;");
    EXPECT_EQ(CountEvents(QStringLiteral("error\t")), 3) << EventLines().join(u'\n').toStdString();
    Clock.Advance(1);
    unread("d;s;0;0;0;0;CODE 60;");
    unread("d;s;0;");
    EXPECT_EQ(CountEvents(QStringLiteral("error\t")), 5);
    EXPECT_EQ(CountEvents(QStringLiteral("race\t")), 8);
    EXPECT_EQ(CountEvents(QStringLiteral("state\t")), 0);
    EXPECT_EQ(c.CurrentRaceFlag(), ecRouge);
    EXPECT_TRUE(TakeReports(a).empty());
    EXPECT_TRUE(View.Errors.isEmpty()); // logged, never a message box
}

// The test waits until every byte of the block is in the link's socket before moving the clock, so
// the first read tick finds the whole block. ListBCE going from 0 to 3 is the block's three lines
// being read in one tick.
TEST_F(MainControllerTest, AFlagFromTheFeedSwitchesAtTheTicksAndItsPulseEndsOnTime) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    Store("KorvanPort", QString::number(server.serverPort()));
    TMainController& c = Create();
    Configure("AAAAA");
    TSimulatedRelayBoard* a = Plug("AAAAA");
    TakeReports(a);
    c.FormShow();
    ASSERT_TRUE(
        WaitUntil([&] { return c.TimingLink().IsConnected() && server.hasPendingConnections(); }));
    QTcpSocket* peer = server.nextPendingConnection();
    const QByteArray block("*** RACE INFORMATION BEGIN ***\r\nD;S;0;0;0;0;GREEN FLAG;\r\n"
                           "*** RACE INFORMATION END ***\r\n");
    peer->write(block);
    peer->flush();
    ASSERT_TRUE(
        WaitUntil([&] { return c.TimingLink().IdTCPClient1().bytesAvailable() >= block.size(); }));

    // The clock has not moved since start-up: the read tick comes at 100 ms, the check tick at
    // 250 ms, and the 5 s pulse of channel 2 ends at 5250 ms.
    Clock.Advance(99);
    EXPECT_EQ(c.RaceInformation()->ListBCE().Count(), 0);
    Clock.Advance(1);
    EXPECT_EQ(c.RaceInformation()->ListBCE().Count(), 3);
    Clock.Advance(149);
    EXPECT_EQ(c.CurrentRaceFlag(), ecNull);
    EXPECT_TRUE(TakeReports(a).empty());
    Clock.Advance(1);
    EXPECT_EQ(c.CurrentRaceFlag(), ecVert);
    EXPECT_EQ(TakeReports(a), (std::vector<std::string>{ON1, ON2}));
    Clock.Advance(4999);
    EXPECT_TRUE(TakeReports(a).empty());
    Clock.Advance(1);
    EXPECT_EQ(TakeReports(a), (std::vector<std::string>{OFF2}));
    EXPECT_TRUE(View.Errors.isEmpty());
}

// The link connects to the stored host and port. The fields edited afterwards were never used for
// an attempt, so closing stores the host and port of the last attempt, and the disconnection
// logged at closing names them too.
TEST_F(MainControllerTest, ClosingStoresTheLastAttemptNotTheField) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    Store("KorvanPort", QString::number(server.serverPort()));
    TMainController& c = Create();

    c.FormShow();
    EXPECT_EQ(View.MenuShows, 1);
    ASSERT_TRUE(WaitUntil([&] { return c.TimingLink().IsConnected(); }));
    EXPECT_TRUE(SameColours(View.Indicator, TTimingLink::ConnectedColours));
    EXPECT_EQ(View.Caption, "DISCONNECT");
    EXPECT_TRUE(View.Warnings.isEmpty());

    // Edited but never used for a connection.
    View.SetKorvanIP(QStringLiteral("10.20.30.40"));
    View.SetKorvanPort(4321);
    c.FormClose();
    EXPECT_EQ(Setting("KorvanIP"), "127.0.0.1");
    EXPECT_EQ(Setting("KorvanPort"), QString::number(server.serverPort()));
    EXPECT_FALSE(c.TimingLink().IsConnected());
    EXPECT_EQ(Events.constLast().first, "link");
    EXPECT_EQ(
        Events.constLast().second,
        QStringList({"disconnected", QStringLiteral("127.0.0.1:%1").arg(server.serverPort())}));

    // A second closing changes nothing and shows no error.
    c.FormClose(); // runs once
    EXPECT_TRUE(View.Errors.isEmpty());
}

// The data folder, host and port given as options are used for the run; the override folder gets
// its final separator and its own database. The stored values are left as they were at closing,
// and no database appears in the stored folder.
TEST_F(MainControllerTest, OverridesAreUsedButNotStored) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const QString stored = Tmp.path() + QStringLiteral("/stored/");
    Store("Path", stored);
    Store("KorvanIP", "192.0.2.1");
    Store("KorvanPort", "15000");

    TMainControllerOptions options = Options();
    options.DataDir = Tmp.path() + QStringLiteral("/override");
    options.Host = QStringLiteral("127.0.0.1");
    options.Port = server.serverPort();
    TMainController& c = Create(std::move(options));
    EXPECT_EQ(c.RepAppData(), Tmp.path() + QStringLiteral("/override/"));
    EXPECT_TRUE(QFileInfo::exists(DbFile(c.RepAppData())));
    EXPECT_FALSE(QFileInfo::exists(DbFile(stored)));

    c.FormShow();
    ASSERT_TRUE(WaitUntil([&] { return c.TimingLink().IsConnected(); }));
    EXPECT_EQ(c.TimingLink().Port(), server.serverPort());
    c.FormClose();
    EXPECT_EQ(Setting("Path"), stored);
    EXPECT_EQ(Setting("KorvanIP"), "192.0.2.1");
    EXPECT_EQ(Setting("KorvanPort"), "15000");
}

// With settings writes off, neither the settings file nor the start-at-login entry exists
// afterwards, even after the operator's click.
TEST_F(MainControllerTest, WithoutWritingSettingsNothingIsStored) {
    TMainControllerOptions options = Options();
    options.WriteSettings = false;
    TMainController& c = Create(std::move(options));
    c.ckLancerAuDemarrageClick(true);
    c.FormClose();
    EXPECT_FALSE(QFileInfo::exists(SettingsFilePath()));
    EXPECT_FALSE(QFileInfo::exists(AutostartEntryPath()));
}

// Language index 0 gives French, written at once, with ApplyLanguage as the only view call. The
// style switch adds a true after the false applied at start. The login entry follows each click.
// The failed attempt shows its warning in French, and the caption reads "CONNECTER", as the
// language was switched above.
TEST_F(MainControllerTest, OperatorHandlers) {
    TMainController& c = Create();
    View.Calls.clear();

    View.SetLanguageIndex(0);
    c.cbLanguageChange();
    EXPECT_EQ(c.Lang(), "fr");
    EXPECT_EQ(View.Lang(), "fr");
    EXPECT_EQ(Setting("Lang"), "fr");
    EXPECT_EQ(View.Calls, QStringList({"ApplyLanguage"}));

    View.SetSwitchStyle(true);
    c.SwitchStyleSwitch();
    EXPECT_EQ(View.StyleSwitches, (std::vector<bool>{false, true}));

    c.ckLancerAuDemarrageClick(true);
    EXPECT_TRUE(QFileInfo::exists(AutostartEntryPath()));
    c.ckLancerAuDemarrageClick(false);
    EXPECT_FALSE(QFileInfo::exists(AutostartEntryPath()));

    // The operator's attempt that fails says so, in the current language.
    TClosedPort closed; // nothing listens there
    ASSERT_NE(closed.Port(), 0);
    View.SetKorvanPort(closed.Port());
    c.btcConnexionClick();
    ASSERT_TRUE(WaitUntil([&] { return !View.Warnings.isEmpty(); }));
    EXPECT_EQ(View.Warnings, QStringList({"Connexion au logiciel de Chrono impossible"}));
    EXPECT_EQ(View.Caption, "CONNECTER"); // nothing is connected
}

// Immediate switching is a PARAM row in the database, not a setting in the file. stored reads the
// row through its own read-only connection. store writes it through a TDM1, after CheckVersion
// with the program's version text.
TEST_F(MainControllerTest, ImmediateSwitchingIsAParamRowTheOperatorSwitchesAtOnce) {
    const QString folder = DefaultDataFolder();
    const auto stored = [&] { // the row's value, "<none>" without one
        SQLite::Database db(DbFile(folder).toStdString(), SQLite::OPEN_READONLY);
        SQLite::Statement q(db, "select VALUE from PARAM where NAME = 'ImmediateSwitching'");
        return q.executeStep() ? q.getColumn(0).getString() : std::string("<none>");
    };
    const auto store = [&](const QString& _Value) {
        TDM1 dm(folder, Options().DMOptions);
        dm.CheckVersion(VersionTextOf(GetAppVersion()));
        dm.SaveParam(TMainController::ImmediateSwitchingParam, _Value);
    };

    // A first start: off, and closing adds no row for it.
    Create().FormClose();
    EXPECT_FALSE(View.ImmediateSwitching());
    EXPECT_FALSE(Controller->TimingLink().ReadOnArrival());
    Controller.reset();
    EXPECT_EQ(stored(), "<none>");

    // The operator's change applies at once and is stored at closing.
    TMainController* c = &Create();
    View.SetImmediateSwitching(true);
    c->ckImmediateSwitchingClick(true);
    EXPECT_TRUE(c->TimingLink().ReadOnArrival());
    c->FormClose();
    Controller.reset();
    EXPECT_EQ(stored(), "-1");

    // Read as the other Booleans are.
    const struct {
        const char* Value;
        bool On;
    } cases[] = {{"-1", true},   {"0", false}, {"1", true},
                 {"True", true}, {"", false},  {"x", false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Value);
        store(QString::fromLatin1(k.Value));
        c = &Create();
        EXPECT_EQ(View.ImmediateSwitching(), k.On);
        EXPECT_EQ(c->TimingLink().ReadOnArrival(), k.On);
        c->FormClose();
        Controller.reset();
        EXPECT_EQ(stored(), k.Value) << "unchanged: not written again";
    }

    // --immediate is for the run: used, and the stored value stays whatever the operator does.
    store(QStringLiteral("0"));
    // The option turns immediate switching on for this run only. The operator's clicks still
    // change what the link does, but the stored "0" is not rewritten.
    TMainControllerOptions options = Options();
    options.Immediate = true;
    c = &Create(std::move(options));
    EXPECT_TRUE(View.ImmediateSwitching());
    EXPECT_TRUE(c->TimingLink().ReadOnArrival());
    View.SetImmediateSwitching(false);
    c->ckImmediateSwitchingClick(false);
    EXPECT_FALSE(c->TimingLink().ReadOnArrival());
    View.SetImmediateSwitching(true);
    c->ckImmediateSwitchingClick(true);
    c->FormClose();
    Controller.reset();
    EXPECT_EQ(stored(), "0");
    EXPECT_TRUE(View.Errors.isEmpty());
}

// The random feeds of the line-buffer test, in random pieces, through a real socket: with the
// ticks run after every piece, and with immediate switching and no tick at all. Both must show
// the same blocks, the same states and send the same reports.
TEST_F(MainControllerTest, ImmediateSwitchingGivesTheTickedStatesOnRandomFeeds) {
    struct TPass {
        QStringList Events; // race and state lines
        std::vector<std::string> Reports;
    };
    // 12 seeds of 150 chunks each are sent through one connection per pass, so both passes see
    // exactly the same bytes.
    constexpr std::uint32_t Feeds = 12;
    constexpr int StepsPerFeed = 150;
    const auto run = [&](bool _Immediate) {
        TLoopbackServer server;
        TMainControllerOptions options = Options();
        options.DataDir = Tmp.path() + (_Immediate ? "/immediate" : "/ticked");
        options.Host = QStringLiteral("127.0.0.1");
        options.Port = server.Port();
        options.Immediate = _Immediate;
        Events.clear();
        // Cleared so the language check in SetUp does not compare against a module from the
        // previous pass.
        View.LastBuilt = nullptr; // the previous pass's board
        TMainController& c = Create(std::move(options));
        // Both channels switch at every state.
        ConfigureBoard("AAAAA", {{1, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 1}});
        TSimulatedRelayBoard* board = PlugCleared("AAAAA");
        qsizetype lines = 0;
        qsizetype linesChecked = 0; // lines handed on when a read last caught up
        QObject::connect(&c.TimingLink(), &TTimingLink::LineReceived, [&] { ++lines; });
        QObject::connect(&c.TimingLink(), &TTimingLink::ReadCaughtUp,
                         [&] { linesChecked = lines; });
        c.FormShow();
        QTcpSocket* peer = server.WaitPeer(0);
        if (peer == nullptr || !WaitUntil([&] { return c.TimingLink().IsConnected(); })) {
            ADD_FAILURE() << "no connection";
            return TPass{};
        }

        qsizetype sent = 0;
        qsizetype expected = 0;
        // The deque holds the absolute byte offset at which each sent line becomes complete. For
        // example, with a line ending at offset 40, a piece that brings sent to 35 completes
        // nothing; the next piece, bringing sent to 60, pops that offset and raises expected.
        std::deque<qsizetype> ends; // where each line sent is complete
        for (std::uint32_t seed = 1; seed <= Feeds; ++seed) {
            TFeedGenerator feed(seed);
            for (int step = 0; step < StepsPerFeed; ++step) {
                const std::vector<QString> chunk = feed.NextChunk();
                std::vector<qsizetype> chunkEnds;
                QByteArray bytes = feed.Wire(chunk, &chunkEnds);
                for (const qsizetype end : chunkEnds) {
                    ends.push_back(sent + end);
                }
                while (!bytes.isEmpty()) {
                    // Piece sizes come from the generator, so a piece may cut a line or a block
                    // anywhere.
                    const QByteArray piece = bytes.first(feed.NextArrival(bytes.size()));
                    bytes.remove(0, piece.size());
                    sent += piece.size();
                    qsizetype before = expected;
                    while (!ends.empty() && ends.front() <= sent) {
                        ends.pop_front();
                        ++expected;
                    }
                    TLoopbackServer::Send(peer, piece);
                    // A piece that ends no line shows nothing; it is read with the next one.
                    if (expected == before) {
                        continue;
                    }
                    const auto waitFor = [&](const std::function<bool()>& _Done,
                                             const char* _What) {
                        if (WaitUntil(_Done)) {
                            return true;
                        }
                        ADD_FAILURE() << "feed " << seed << ", step " << step << ": " << _What
                                      << ", " << lines << " lines read, " << linesChecked
                                      << " checked, " << expected << " sent";
                        return false;
                    };
                    if (_Immediate) {
                        // No tick: the arrival itself is read and checked.
                        if (!waitFor([&] { return linesChecked == expected; }, "checked")) {
                            return TPass{};
                        }
                        continue;
                    }
                    // Read ticks until the piece is in, then one check tick.
                    if (!waitFor(
                            [&] {
                                // Ticks are called directly rather than through the clock, so the
                                // clock stays at 0, as checked at the end of the pass. The read
                                // tick is retried until every complete line is in, and then one
                                // check tick follows.
                                c.TimingLink().TimerReadTimer();
                                return lines == expected;
                            },
                            "read")) {
                        return TPass{};
                    }
                    c.RaceInformation()->TimerCheckInfosTimer();
                }
            }
        }
        TPass pass;
        for (const QString& line : EventLines()) {
            if (line.startsWith("race\t") || line.startsWith("state\t")) {
                pass.Events << line;
            }
        }
        pass.Reports = TakeReports(board);
        EXPECT_EQ(Clock.NowMs(), 0) << "no tick ran on the clock";
        EXPECT_TRUE(View.Errors.isEmpty());
        Controller.reset();
        return pass;
    };
    const TPass ticked = run(false);
    const TPass immediate = run(true);
    // More than 200 state changes in the ticked pass make the equality checks below cover many
    // switches, not just a few.
    EXPECT_GT(std::count_if(ticked.Events.begin(), ticked.Events.end(),
                            [](const QString& _L) { return _L.startsWith("state\t"); }),
              200);
    EXPECT_EQ(immediate.Events, ticked.Events);
    EXPECT_EQ(immediate.Reports, ticked.Reports);
}

// The closed port refuses at once. The status shows the seconds left before the next attempt,
// counting down each second from 2. At 2000 ms it shows "connecting", and after the refusal
// "retrying 2" again. The operator's connection then goes through "connecting" and "connected". A
// disconnect with reconnection off goes to "idle" and stays there.
TEST_F(MainControllerTest, TheSettingsPageSaysWhatTheLinkIsDoing) {
    TClosedPort closed; // refused at once
    ASSERT_NE(closed.Port(), 0);
    Store("KorvanPort", QString::number(closed.Port()));
    TMainController& c = Create(); // automatic reconnection: on
    EXPECT_EQ(View.LinkStatuses, QStringList({"retrying 2"}));
    Clock.Advance(999);
    EXPECT_EQ(View.LinkStatuses, QStringList({"retrying 2"}));
    Clock.Advance(1);
    EXPECT_EQ(View.LinkStatuses, QStringList({"retrying 2", "retrying 1"}));
    Clock.Advance(1000); // the attempt
    EXPECT_EQ(View.LinkStatuses.constLast(), "connecting");
    ASSERT_TRUE(WaitUntil([&] { return !c.TimingLink().IsConnecting(); }));
    EXPECT_EQ(View.LinkStatuses,
              QStringList({"retrying 2", "retrying 1", "connecting", "retrying 2"}));
    EXPECT_EQ(View.Caption, "CONNECT");

    // The operator connects to a timing software that answers, then disconnects without
    // automatic reconnection.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    View.SetKorvanPort(server.serverPort());
    View.LinkStatuses.clear();
    c.btcConnexionClick();
    EXPECT_EQ(View.Caption, "DISCONNECT");
    ASSERT_TRUE(WaitUntil([&] { return c.TimingLink().IsConnected(); }));
    EXPECT_EQ(View.LinkStatuses, QStringList({"connecting", "connected"}));
    View.SetReconnexionAuto(false);
    c.btcConnexionClick();
    EXPECT_EQ(View.LinkStatuses, QStringList({"connecting", "connected", "idle"}));
    EXPECT_EQ(View.Caption, "CONNECT");
    Clock.Advance(10000);
    EXPECT_EQ(View.LinkStatuses.constLast(), "idle");
    // Only two attempts in all: the timer's one at 2000 ms and the operator's. With reconnection
    // off, ten seconds bring none.
    EXPECT_EQ(c.TimingLink().AttemptCount(), 2u);
}

// Each failure is shown and the program goes on. The throwing panel build still lets the board be
// listed with the link shown. With RELAIS_ACTION dropped, the second board cannot be loaded and
// stays unlisted. At closing the save fails naming that table, yet the settings and the login
// entry are still written.
TEST_F(MainControllerTest, ErrorsStopAtTheHandlerAndTheProgramGoesOn) {
    TMainController& c = Create();
    Configure("AAAAA");

    // A panel that fails to build: shown, and the next change works again.
    View.OnBuild = [] { throw std::runtime_error("panel failed"); };
    TSimulatedRelayBoard* a = Plug("AAAAA");
    EXPECT_EQ(View.Errors, QStringList({"panel failed"}));
    EXPECT_EQ(View.LinkText, "LINK");
    View.OnBuild = nullptr;

    // A board whose configuration cannot be loaded stays unlisted; the error is shown.
    c.DataModule()->FDConnection1().exec("drop table RELAIS_ACTION");
    Plug("BBBBB");
    ASSERT_EQ(View.Errors.size(), 2);
    EXPECT_EQ(RelayList->Count(), 1);

    // Saving at closing fails: shown, and the settings and the rest still happen.
    View.Errors.clear();
    c.FormClose();
    ASSERT_EQ(View.Errors.size(), 1);
    EXPECT_NE(View.Errors[0].indexOf(QStringLiteral("RELAIS_ACTION")), -1)
        << View.Errors[0].toStdString();
    EXPECT_EQ(Setting("Path"), DefaultDataFolder());
    EXPECT_EQ(Setting("Style"), "0");
    EXPECT_TRUE(QFileInfo::exists(AutostartEntryPath()));
    EXPECT_TRUE(a->IsPlugged());
}

// After FormDestroy the controller's list, data module and current module are all null, and so are
// the rig's RelayList and DM1.
TEST_F(MainControllerTest, DestroyingFreesTheRelayListBeforeTheDataModule) {
    TMainController& c = Create();
    Configure("AAAAA");
    Plug("AAAAA");
    ASSERT_NE(c.CurrentModule(), nullptr);
    c.FormClose();
    c.FormDestroy();
    EXPECT_EQ(c.RelayListObject(), nullptr);
    EXPECT_EQ(c.DataModule(), nullptr);
    EXPECT_EQ(c.CurrentModule(), nullptr);
    EXPECT_EQ(RelayList, nullptr);
    EXPECT_EQ(DM1, nullptr);
}

} // namespace

namespace {

// A heartbeat with _Flag as its flag field, as the timing software writes it.
QString Heartbeat(const char* _Flag) {
    // The flag argument is pasted in as given, quotes included, so callers can build badly quoted
    // records as well as good ones.
    return QStringLiteral("$F,14,\"00:12:45\",\"13:34:23\",\"00:09:47\",%1")
        .arg(QString::fromLatin1(_Flag));
}

} // namespace

// The blocks protocol is the default: index 0, port 14000 and a two-message greeting. Index 1
// switches to tpRMonitor. The feed parser then exists, RaceInformation becomes null, the greeting
// is empty and the choice is stored in PARAM. The port moves to 50000 only because the field held
// the blocks' usual port.
TEST_F(MainControllerTest, TheTimingProtocolIsAStoredChoiceWithItsUsualPort) {
    TMainController& c = Create();
    EXPECT_EQ(c.TimingProtocol(), TTimingProtocol::tpBlocks);
    EXPECT_EQ(View.ProtocolIndex(), 0);
    EXPECT_EQ(View.KorvanPort(), 14000);
    EXPECT_EQ(c.TimingLink().Greeting(), (QList<QByteArray>{"$3", "$6"}));

    View.SetProtocolIndex(1);
    c.cbProtocolChange();
    EXPECT_EQ(c.TimingProtocol(), TTimingProtocol::tpRMonitor);
    ASSERT_NE(c.FeedProtocol(), nullptr);
    EXPECT_EQ(c.RaceInformation(), nullptr);
    EXPECT_EQ(View.KorvanPort(), 50000); // the field held the blocks' usual port
    EXPECT_TRUE(c.TimingLink().Greeting().isEmpty());
    EXPECT_EQ(c.DataModule()->GetParam(TMainController::ProtocolParam, {}), "rmonitor");
    c.FeedProtocol()->AppendLine(Heartbeat("\"Green \""));
    EXPECT_EQ(c.CurrentRaceFlag(), ecVert);
    c.FormClose();
    Controller.reset();

    // Read back at the next start; the port offered is RMonitor's while the stored one is the
    // default, the stored one otherwise.
    Create();
    EXPECT_EQ(Controller->TimingProtocol(), TTimingProtocol::tpRMonitor);
    EXPECT_EQ(View.ProtocolIndex(), 1);
    EXPECT_EQ(View.KorvanPort(), 50000);
    // A stored port other than the usual one is offered as stored, and the operator's port stays
    // when the protocol changes.
    Controller.reset();
    Store("KorvanPort", "60000");
    Create();
    EXPECT_EQ(View.KorvanPort(), 60000);
    // A port of the operator's stays when the protocol changes.
    View.SetProtocolIndex(0);
    Controller->cbProtocolChange();
    EXPECT_EQ(View.KorvanPort(), 60000);
    EXPECT_EQ(Controller->DataModule()->GetParam(TMainController::ProtocolParam, {}), "blocks");
    Controller.reset();

    // For one run only: used, not stored; a stored name that means nothing is the blocks.
    Store("KorvanPort", "14000");
    TMainControllerOptions options = Options();
    options.Protocol = TTimingProtocol::tpRMonitor;
    Create(std::move(options));
    EXPECT_EQ(Controller->TimingProtocol(), TTimingProtocol::tpRMonitor);
    EXPECT_EQ(View.KorvanPort(), 50000);
    EXPECT_EQ(Controller->DataModule()->GetParam(TMainController::ProtocolParam, {}), "blocks");
    Controller->DataModule()->SaveParam(TMainController::ProtocolParam, QStringLiteral("morse"));
    Controller.reset();
    Create();
    EXPECT_EQ(Controller->TimingProtocol(), TTimingProtocol::tpBlocks);
}

// The protocol change keeps the state ecVert and sends nothing. Only a heartbeat with a different
// flag switches: red turns both channels off, since this configuration has nothing on under red.
TEST_F(MainControllerTest, ChangingTheProtocolKeepsTheLightsUntilTheFeedSaysOtherwise) {
    TMainController& c = Create();
    Configure("AAAAA");
    TSimulatedRelayBoard* a = Plug("AAAAA");
    Parse("GREEN FLAG");
    TakeReports(a);
    View.SetProtocolIndex(1);
    c.cbProtocolChange();
    EXPECT_EQ(c.CurrentRaceFlag(), ecVert);
    EXPECT_TRUE(TakeReports(a).empty());
    c.FeedProtocol()->AppendLine(Heartbeat("\"Green \""));
    EXPECT_TRUE(TakeReports(a).empty()); // the same state: nothing switches
    c.FeedProtocol()->AppendLine(Heartbeat("\"Red   \""));
    EXPECT_EQ(TakeReports(a), (std::vector<std::string>{OFF1, OFF2}));
}

// Fifty rounds of seven bad records give one error line per kind: an open quote, a wrong field
// count, a bad flag field and a control character, which makes 4. None counts as a heartbeat or
// changes the state. The race line takes its track and session names from the $E and $B records.
TEST_F(MainControllerTest, RMonitorRecordsThatCannotBeReadAreLoggedOnceAKindAMinute) {
    Store("ReconnexionAuto", "0"); // the clock moves minutes below: no attempts meanwhile
    TMainControllerOptions options = Options();
    options.Protocol = TTimingProtocol::tpRMonitor;
    TMainController& c = Create(std::move(options));
    Configure("AAAAA");
    TSimulatedRelayBoard* a = Plug("AAAAA");
    int alive = 0;
    QObject::connect(&c, &TMainController::TimingAlive, [&] { ++alive; });
    TFeedProtocol& feed = *c.FeedProtocol();
    feed.AppendLine(QStringLiteral("$E,\"TRACKNAME\",\"Test Raceway\""));
    feed.AppendLine(QStringLiteral("$B,1,\"Heat 1\""));
    feed.AppendLine(Heartbeat("\"      \""));
    TakeReports(a);
    Events.clear();

    // Heartbeats take the alive signal; nothing else does.
    feed.AppendLine(Heartbeat("\"Green \""));
    using E = std::pair<QString, QStringList>;
    EXPECT_EQ(Events, (QList<E>{E{"race", {"TEST RACEWAY", "HEAT 1", "Green ", "ecVert"}},
                                E{"state", {"ecNull", "ecVert"}}, E{"flag", {"timing", "ecVert"}},
                                E{"report", {"AAAAA", QString::fromStdString(ON1)}},
                                E{"report", {"AAAAA", QString::fromStdString(ON2)}}}));
    EXPECT_EQ(alive, 2);
    TakeReports(a);
    Events.clear();

    const QString bad[] = {
        Heartbeat("\"Red   "),                        // quote
        Heartbeat("\"Red   \",\"9\""),                // field-count
        QStringLiteral("$F,1,\"2\""),                 // field-count
        Heartbeat("\"\""),                            // flag-field
        Heartbeat("\"") + QString(100, u'R') + u'"',  // flag-field
        QStringLiteral("$F,1,\"a") + QChar(0) + u'"', // control
        QString::fromLatin1("\x89PNG\x1a garbage"),   // control
    };
    for (int round = 0; round < 50; ++round) {
        for (const QString& line : bad) {
            feed.AppendLine(line);
        }
    }
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(c.CurrentRaceFlag(), ecVert);
    EXPECT_TRUE(TakeReports(a).empty());
    const QStringList errors = EventLines().filter(QStringLiteral("error\t"));
    ASSERT_EQ(errors.size(), 4) << EventLines().join(u'\n').toStdString();
    EXPECT_EQ(errors[0], QStringLiteral("error\tRMonitor record skipped (a quote left open or "
                                        "text after a closing quote): \"$F,14,\"00:12:45\","
                                        "\"13:34:23\",\"00:09:47\",\"Red   \""));
    // The fourth kind is the control character, and the NUL in its record is written in the log as
    // "\x00".
    EXPECT_TRUE(errors[3].contains(QStringLiteral("\\x00"))) << errors[3].toStdString();

    // The next good heartbeat switches; a minute on, each kind is due once again.
    feed.AppendLine(Heartbeat("\"Red   \""));
    EXPECT_EQ(c.CurrentRaceFlag(), ecRouge);
    EXPECT_EQ(TakeReports(a), (std::vector<std::string>{OFF1, OFF2}));
    // One millisecond short of the minute, the repeated quote error stays silent. At the minute,
    // every kind logs once more: 4 + 4 = 8.
    Clock.Advance(TMainController::FlagErrorRepeatMs - 1);
    feed.AppendLine(bad[0]);
    EXPECT_EQ(CountEvents(QStringLiteral("error\t")), 4);
    Clock.Advance(1);
    for (const QString& line : bad) {
        feed.AppendLine(line);
    }
    EXPECT_EQ(CountEvents(QStringLiteral("error\t")), 8);
    // An unknown word keeps the state and is logged like an unknown flag of the blocks.
    feed.AppendLine(Heartbeat("\"White \""));
    EXPECT_EQ(c.CurrentRaceFlag(), ecRouge);
    EXPECT_EQ(EventLines().constLast(),
              "error\tUnknown race flag \"White \": the state stays ecRouge");
    EXPECT_TRUE(View.Errors.isEmpty()); // logged, never a message box
}

// The failsafe is set to red after 10 s without a heartbeat. Heartbeats with an unknown word keep
// the timing source alive, so the failsafe comes 10000 ms after the last one, not after the last
// flag it knew.
TEST_F(MainControllerTest, RMonitorHeartbeatSilenceBringsTheFailsafe) {
    Store("ReconnexionAuto", "0"); // the clock moves below: no attempts meanwhile
    TMainControllerOptions options = Options();
    options.Protocol = TTimingProtocol::tpRMonitor;
    TMainController& c = Create(std::move(options));
    Configure("AAAAA");
    TSimulatedRelayBoard* a = Plug("AAAAA");
    TFeedProtocol& feed = *c.FeedProtocol();
    feed.AppendLine(Heartbeat("\"Green \""));
    ASSERT_TRUE(c.SetFailsafe(ecRouge, QStringLiteral("10")));
    TakeReports(a);

    // A word the program does not know is still a heartbeat: a lap under it is no lost timing.
    for (int second = 0; second < 15; ++second) {
        Clock.Advance(1000);
        feed.AppendLine(Heartbeat("\"White \""));
    }
    Clock.Advance(9999);
    EXPECT_EQ(c.RaceControl().Source(), fsTiming);
    EXPECT_EQ(c.CurrentRaceFlag(), ecVert);
    TakeReports(a); // the green pulse's end
    Clock.Advance(1);
    EXPECT_EQ(c.RaceControl().Source(), fsFailsafe);
    EXPECT_EQ(c.CurrentRaceFlag(), ecRouge);
    EXPECT_EQ(TakeReports(a), (std::vector<std::string>{OFF1, OFF2}));

    // Heartbeats again: an unknown word hands nothing back, a flag does.
    feed.AppendLine(Heartbeat("\"White \""));
    EXPECT_EQ(c.RaceControl().Source(), fsFailsafe);
    EXPECT_TRUE(TakeReports(a).empty());
    feed.AppendLine(Heartbeat("\"green\""));
    EXPECT_EQ(c.RaceControl().Source(), fsTiming);
    EXPECT_EQ(c.CurrentRaceFlag(), ecVert);
    EXPECT_EQ(TakeReports(a), (std::vector<std::string>{ON1, ON2}));
}

// The test waits until the bytes are in the socket before moving the clock. The heartbeat is taken
// at the 100 ms read tick and switches there, with no 250 ms check tick as the blocks protocol
// needs. TimingAlive is recorded with the clock's time.
TEST_F(MainControllerTest, RMonitorHeartbeatsAreTakenAtTheReadTickAndProveTheTimingAlive) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    Store("KorvanPort", QString::number(server.serverPort()));
    TMainControllerOptions options = Options();
    options.Protocol = TTimingProtocol::tpRMonitor;
    TMainController& c = Create(std::move(options));
    Configure("AAAAA");
    TSimulatedRelayBoard* a = Plug("AAAAA");
    TakeReports(a);
    std::vector<std::int64_t> alive; // when, on the clock
    QObject::connect(&c, &TMainController::TimingAlive, [&] { alive.push_back(Clock.NowMs()); });
    c.FormShow();
    ASSERT_TRUE(
        WaitUntil([&] { return c.TimingLink().IsConnected() && server.hasPendingConnections(); }));
    QTcpSocket* peer = server.nextPendingConnection();
    const auto send = [&](const QByteArray& _Bytes) {
        const qint64 before = c.TimingLink().IdTCPClient1().bytesAvailable();
        peer->write(_Bytes);
        peer->flush();
        ASSERT_TRUE(WaitUntil([&] {
            return c.TimingLink().IdTCPClient1().bytesAvailable() >= before + _Bytes.size();
        }));
    };
    send("$I,\"14:30:00\",\"13 dec 26\"\r\n$A,\"7\",\"7\",1007,\"A\",\"B\",\"FRA\",1\r\n"
         "$F,8,\"00:10:00\",\"14:30:01\",\"00:00:00\",\"Green \"\r\n");
    // The read tick at 100 ms takes the heartbeat and switches at once: no check tick.
    Clock.Advance(99);
    EXPECT_EQ(c.CurrentRaceFlag(), ecNull);
    EXPECT_TRUE(alive.empty());
    Clock.Advance(1);
    EXPECT_EQ(c.CurrentRaceFlag(), ecVert);
    EXPECT_EQ(TakeReports(a), (std::vector<std::string>{ON1, ON2}));
    EXPECT_EQ(alive, (std::vector<std::int64_t>{100}));
    // Records that are no heartbeat, or that cannot be read, prove nothing.
    send("$J,\"7\",\"00:01:02.345\",\"00:01:02.345\"\r\n$F,8,\"broken\r\n");
    // Neither the $J record nor the broken $F counts as proof of life. The next good heartbeat
    // arrives after 1100 ms and is taken at the read tick at 1200.
    Clock.Advance(1000);
    EXPECT_EQ(alive.size(), 1u);
    send("$F,7,\"00:09:59\",\"14:30:02\",\"00:00:01\",\"Green \"\r\n");
    Clock.Advance(100);
    EXPECT_EQ(alive, (std::vector<std::int64_t>{100, 1200}));
    EXPECT_EQ(c.CurrentRaceFlag(), ecVert);
    // Nothing was sent to the timing software.
    QCoreApplication::processEvents();
    // With this protocol nothing is written to the timing software, unlike the greeting the blocks
    // protocol sends.
    EXPECT_EQ(peer->bytesAvailable(), 0);
}
