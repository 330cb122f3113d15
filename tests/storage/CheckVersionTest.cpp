// The version check on real files: what is rebuilt, what is kept, upgrades step by step, and
// the failures that must never cost the operator the configuration.
#include <functional>
#include <string>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "storage/TDM1.h"
#include "storage/TStorageError.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TTmpfs.h"

using ::testing::ElementsAre;

namespace {

// Scripts that log which ran, and the version stored when each ran.
const QByteArray Script1 = "create table LOG (Line TEXT);\r\n"
                           "insert into LOG select 'one:' || VALUE from PARAM "
                           "where NAME = 'VersionDB';\r\n";
// Each script logs its number and the VersionDB value at the moment it runs. So "one:0", "two:1"
// proves both the order and that the version was stored between the two scripts.
const QByteArray Script2 = "insert into LOG select 'two:' || VALUE from PARAM "
                           "where NAME = 'VersionDB';\r\n";

// These resources give two upgrade scripts up to version 2. _WithScript2 false removes SQL_002 so
// a test can make the second step fail.
TResourceMap Target2(bool _WithScript2 = true) {
    TResourceMap extra{{"VERSIONS", "0.0.0.0=0\r\n1.0.0.0=2"}, {"SQL_001", Script1}};
    if (_WithScript2) {
        extra["SQL_002"] = Script2;
    }
    return BuiltInResourcesWith(extra);
}

// Lines come back in insertion order, by rowid.
std::vector<std::string> Log(SQLite::Database& _Db) {
    SQLite::Statement q(_Db, "select Line from LOG order by rowid");
    std::vector<std::string> lines;
    while (q.executeStep()) {
        lines.push_back(q.getColumn(0).getString());
    }
    return lines;
}

std::string StoredVersion(SQLite::Database& _Db) {
    return QueryText(_Db, "select VALUE from PARAM where NAME = 'VersionDB'");
}

// The sample configuration gives 1 module, 2 channels and 12 actions, so 15 here means it is
// intact and 0 means the tables were rebuilt.
int RelayRows(SQLite::Database& _Db) {
    return RowCount(_Db, "RELAIS_MODULE") + RowCount(_Db, "RELAIS_CANAL") +
           RowCount(_Db, "RELAIS_ACTION");
}

// The version map and the creation script alone: files at version 0.
TResourceMap Target0() {
    // With only version 0 in the map, CheckVersion creates the file and upgrades nothing. The
    // tests can then upgrade it with other resources.
    return {{"VERSIONS", "0.0.0.0=0"}, {"SQL_000", BuiltInResource("SQL_000")}};
}

// A file at version 0 with one module, two channels and their twelve actions (15 rows).
void MakeFileWithRows(const TDataFolder& _D, bool _Configured = true) {
    // Opening and checking with Target0 creates the tables at version 0 before the sample rows go
    // in.
    auto dm = _D.Open(Target0());
    dm->CheckVersion("0.9.8.0 BETA");
    if (_Configured) {
        AddSampleRows(*dm);
    }
}

} // namespace

// The stored value is read as a whole number. Spaces, tabs or line ends around it are allowed, and
// so is a fraction made only of zeros. The value may be stored as text, integer or real. Anything
// else reads as -1: a negative number, more than 2147483647, a nonzero fraction, a bare dot, no
// digits, or no row or table.
TEST(CheckVersionTest, StoredVersionAsReadAtCreation) {
    const struct {
        const char* Name;
        std::string Setup; // run on a file at version 0
        int Expected;
    } cases[] = {
        {"zero", "", 0},
        {"seven", "update PARAM set VALUE = '7' where NAME = 'VersionDB'", 7},
        {"stored as an integer", "update PARAM set VALUE = 3 where NAME = 'VersionDB'", 3},
        {"leading zeros", "update PARAM set VALUE = '007' where NAME = 'VersionDB'", 7},
        {"abc", "update PARAM set VALUE = 'abc' where NAME = 'VersionDB'", -1},
        {"null", "update PARAM set VALUE = NULL where NAME = 'VersionDB'", -1},
        {"empty", "update PARAM set VALUE = '' where NAME = 'VersionDB'", -1},
        {"trailing text", "update PARAM set VALUE = '12abc' where NAME = 'VersionDB'", -1},
        {"negative", "update PARAM set VALUE = '-5' where NAME = 'VersionDB'", -1},
        {"real", "update PARAM set VALUE = '1.5' where NAME = 'VersionDB'", -1},
        {"beyond 32 bits", "update PARAM set VALUE = '2147483648' where NAME = 'VersionDB'", -1},
        {"spaces around", "update PARAM set VALUE = ' 7 ' where NAME = 'VersionDB'", 7},
        {"tab and line end",
         "update PARAM set VALUE = char(9) || '3' || char(10) "
         "where NAME = 'VersionDB'",
         3},
        {"trailing .0", "update PARAM set VALUE = '1.0' where NAME = 'VersionDB'", 1},
        {"trailing .00", "update PARAM set VALUE = '0.00' where NAME = 'VersionDB'", 0},
        {"a real without fraction", "update PARAM set VALUE = 4.0 where NAME = 'VersionDB'", 4},
        {"a dot alone", "update PARAM set VALUE = '1.' where NAME = 'VersionDB'", -1},
        {"a fraction", "update PARAM set VALUE = '1.01' where NAME = 'VersionDB'", -1},
        {"no digits", "update PARAM set VALUE = ' .0 ' where NAME = 'VersionDB'", -1},
        {"spaces only", "update PARAM set VALUE = '   ' where NAME = 'VersionDB'", -1},
        {"eleven digits", "update PARAM set VALUE = 99999999999 where NAME = 'VersionDB'", -1},
        {"no row", "delete from PARAM", -1},
        {"no table", "drop table PARAM", -1},
    };
    // Each case gets a fresh folder, so one setup never sees another's changes.
    for (const auto& c : cases) {
        const TDataFolder d;
        MakeFileWithRows(d);
        if (!c.Setup.empty()) {
            d.Raw()->exec(c.Setup);
        }
        EXPECT_EQ(d.Open()->StoredVersion(), c.Expected) << c.Name;
    }
}

TEST(CheckVersionTest, AFileAtTheTargetIsLeftUntouchedByteForByte) {
    for (const QString& soft : {QStringLiteral("0.9.8.0 BETA"), QStringLiteral(""),
                                QStringLiteral("0.0.0.0 BETA"), QStringLiteral("0.0.0.00")}) {
        const TDataFolder d;
        MakeFileWithRows(d);
        d.Open()->CheckVersion("0.9.8.0 BETA"); // brought to the program's target
        const QByteArray before = ReadFileBytes(d.DbPath());
        {
            auto dm = d.Open();
            dm->CheckVersion(soft);
            dm->OpenDataset();
            EXPECT_EQ(dm->FDConnection1().getTotalChanges(), 0) << soft.toStdString();
        }
        EXPECT_TRUE(ReadFileBytes(d.DbPath()) == before) << soft.toStdString();
        EXPECT_EQ(RelayRows(*d.Raw()), 15);
    }
}

// Each of these makes the stored version read as -1. The file is then created anew at version 0
// and upgraded to the default target of 1, and the relay rows are gone.
TEST(CheckVersionTest, AnUnreadableVersionRebuildsTheFile) {
    const struct {
        const char* Name;
        std::string Setup;
    } cases[] = {
        {"abc", "update PARAM set VALUE = 'abc' where NAME = 'VersionDB'"},
        {"null", "update PARAM set VALUE = NULL where NAME = 'VersionDB'"},
        {"no PARAM table", "drop table PARAM"},
        {"no version row", "delete from PARAM"},
    };
    for (const auto& c : cases) {
        const TDataFolder d;
        MakeFileWithRows(d);
        d.Raw()->exec(c.Setup);
        {
            auto dm = d.Open();
            dm->CheckVersion("0.9.8.0 BETA");
            // Created at 0, then brought to the target like any version-0 file.
            EXPECT_EQ(dm->StoredVersion(), 1) << c.Name;
            dm->SaveParam("After", "rebuild"); // PARAM usable on this path too
            EXPECT_EQ(dm->GetParam("After", ""), "rebuild") << c.Name;
        }
        auto db = d.Raw();
        EXPECT_EQ(RelayRows(*db), 0) << c.Name;
        EXPECT_EQ(StoredVersion(*db), "1") << c.Name;
    }
}

// Every stored form: the harmless ones keep the file as it is; the others rebuild it, after a
// copy of the file beside it when it holds configuration.
TEST(CheckVersionTest, StoredVersionFormsKeepTheRowsOrBackUpBeforeTheRebuild) {
    // The helper builds the statement that overwrites the stored version with the given SQL
    // literal.
    const auto value = [](const char* _Value) {
        return "update PARAM set VALUE = " + std::string(_Value) + " where NAME = 'VersionDB'";
    };
    enum TVersionOutcome { voKept, voRebuilt, voCopiedAndRebuilt };
    const struct {
        const char* Name;
        std::string Setup;
        TVersionOutcome Outcome;
        bool Configured = true; // the relay tables hold rows
        const char* Soft = "0.9.8.0 BETA";
    } cases[] = {
        {"' 0'", value("' 0'"), voKept},
        {"'0.0'", value("'0.0'"), voKept},
        {"'2.0' (newer: used as is)", value("'2.0'"), voKept},
        {"NULL", value("NULL"), voCopiedAndRebuilt},
        {"99999999999", value("'99999999999'"), voCopiedAndRebuilt},
        {"abc", value("'abc'"), voCopiedAndRebuilt},
        {"empty", value("''"), voCopiedAndRebuilt},
        {"no version row", "delete from PARAM where NAME = 'VersionDB'", voCopiedAndRebuilt},
        {"no PARAM table", "drop table PARAM", voCopiedAndRebuilt},
        {"program version 0.0.0.0", "", voCopiedAndRebuilt, true, "0.0.0.0"},
        {"abc, nothing configured", value("'abc'"), voRebuilt, false},
        {"abc, a PARAM row besides the version",
         value("'abc'") + "; insert into PARAM values ('Theme', 'dark')", voCopiedAndRebuilt,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TDataFolder d;
        MakeFileWithRows(d, c.Configured);
        if (!c.Setup.empty()) {
            d.Raw()->exec(c.Setup);
        }
        const QByteArray before = ReadFileBytes(d.DbPath());
        auto dm = d.Open();
        dm->CheckVersion(QString::fromLatin1(c.Soft));
        // Copies are found by name beside the database: any file starting with "Marnox.rvx.".
        const QStringList copies =
            QDir(d.Folder()).entryList({QStringLiteral("Marnox.rvx.*")}, QDir::Files);
        // Relay rows survive only when the file is kept and held rows to begin with. Every rebuild
        // leaves 0.
        EXPECT_EQ(RelayRows(dm->FDConnection1()), c.Outcome == voKept && c.Configured ? 15 : 0);
        if (c.Outcome != voCopiedAndRebuilt) {
            EXPECT_TRUE(dm->RebuildBackup().isEmpty());
            EXPECT_TRUE(copies.isEmpty());
            continue;
        }
        // A rebuild with configuration leaves exactly one copy. Its path is the one RebuildBackup
        // reports, and its name ends in eight digits, a dash and six digits.
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(dm->RebuildBackup(), d.Folder() + copies[0]);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Marnox\\.rvx\\.bak-\\d{8}-\\d{6}$"))
                        .match(copies[0])
                        .hasMatch())
            << copies[0].toStdString();
        EXPECT_FALSE(dm->RebuildReason().isEmpty());
        // The copy equals the bytes read before CheckVersion, so it is taken before anything in
        // the file changes.
        EXPECT_TRUE(ReadFileBytes(d.Folder() + copies[0]) == before) << "the file as it was";
    }
}

// The copy first: a copy that cannot be made (a full disk) stops the start, nothing dropped.
TEST(CheckVersionTest, ARebuildWhoseCopyFailsDropsNothing) {
    // The disk is 512 KiB. Without permission to mount it, the test is skipped rather than failed.
    TTmpfs disk(512 * 1024);
    if (!disk.Mounted()) {
        GTEST_SKIP() << "needs a small tmpfs: " << disk.Error().toStdString();
    }
    const QString folder = disk.Path() + QStringLiteral("/data/");
    TDM1Options options{.ExePath = QStringLiteral("/opt/marnox/Marnox")};
    {
        TDM1 dm(folder, options);
        dm.CheckVersion("0.9.8.0 BETA");
        AddSampleRows(dm);
        // The unreadable version makes the next start rebuild, and the sample rows make it copy
        // first.
        dm.FDConnection1().exec("update PARAM set VALUE = 'abc' where NAME = 'VersionDB'");
    }
    const QString file = folder + QStringLiteral("Marnox.rvx");
    const QByteArray before = ReadFileBytes(file);
    // The disk is filled so the copy cannot be written.
    disk.Fill(0);
    {
        TDM1 dm(folder, options);
        try {
            dm.CheckVersion("0.9.8.0 BETA");
            ADD_FAILURE() << "no error";
        } catch (const TStorageError& e) {
            EXPECT_THAT(e.what(), ::testing::StartsWith("Cannot copy the database to "));
        }
    }
    // The throw comes before any drop, so the file is byte for byte as it was.
    EXPECT_TRUE(ReadFileBytes(file) == before);
    // The folder holds only the database, so a copy that failed part way is not left behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"Marnox.rvx"}) << "no half copy";
}

// A stored 5 is above Target2's version 2. Neither a script nor a rebuild runs, and the stored
// value stays "5".
TEST(CheckVersionTest, ANewerVersionIsUsedAsItIs) {
    const TDataFolder d;
    MakeFileWithRows(d);
    d.Raw()->exec("update PARAM set VALUE = '5' where NAME = 'VersionDB'");
    auto dm = d.Open(Target2());
    dm->CheckVersion("0.9.8.0 BETA");
    EXPECT_EQ(dm->StoredVersion(), 5);
    auto db = d.Raw();
    EXPECT_EQ(StoredVersion(*db), "5");
    EXPECT_EQ(RelayRows(*db), 15);
    EXPECT_FALSE(db->tableExists("LOG")) << "no script ran";
}

// From version 0, SQL_001 runs and 1 is stored, then SQL_002 runs and 2 is stored. Each step is
// recorded before the next one starts.
TEST(CheckVersionTest, UpgradeRunsEachScriptInOrderAndRecordsEachStep) {
    const TDataFolder d;
    MakeFileWithRows(d);
    {
        auto dm = d.Open(Target2());
        dm->CheckVersion("0.9.8.0 BETA");
        EXPECT_EQ(dm->StoredVersion(), 2);
        EXPECT_EQ(dm->GetParam("VersionDB", ""), "2");
    }
    auto db = d.Raw();
    EXPECT_THAT(Log(*db), ElementsAre("one:0", "two:1"));
    EXPECT_EQ(StoredVersion(*db), "2");
    EXPECT_EQ(RelayRows(*db), 15) << "an upgrade keeps the configuration";
}

// A file that does not exist yet is created at version 0 and then runs both scripts, as an
// existing version-0 file would.
TEST(CheckVersionTest, ANewFileIsCreatedThenUpgradedToTheTarget) {
    const TDataFolder d;
    d.Open(Target2())->CheckVersion("0.9.8.0 BETA");
    auto db = d.Raw();
    EXPECT_THAT(Log(*db), ElementsAre("one:0", "two:1"));
    EXPECT_EQ(StoredVersion(*db), "2");
}

// SQL_002 is missing, so the upgrade throws after step 1 has already been stored.
TEST(CheckVersionTest, AMissingScriptStopsTheUpgradeAndTheNextStartResumesThere) {
    const TDataFolder d;
    MakeFileWithRows(d);
    try {
        d.Open(Target2(/*WithScript2*/ false))->CheckVersion("0.9.8.0 BETA");
        ADD_FAILURE() << "no error";
    } catch (const TStorageError& e) {
        EXPECT_STREQ(e.what(), "Resource SQL_002 not found");
    }
    {
        auto db = d.Raw();
        EXPECT_EQ(StoredVersion(*db), "1");
        EXPECT_THAT(Log(*db), ElementsAre("one:0"));
    }
    // With the full resources, the next start begins at version 1 and runs only SQL_002.
    d.Open(Target2())->CheckVersion("0.9.8.0 BETA");
    auto db = d.Raw();
    EXPECT_THAT(Log(*db), ElementsAre("one:0", "two:1")) << "script 1 did not run again";
    EXPECT_EQ(StoredVersion(*db), "2");
    EXPECT_EQ(RelayRows(*db), 15);
}

TEST(CheckVersionTest, ExactlyZeroVersionTextRebuildsEveryTable) {
    // A file at version 2 with rows; "0.0.0.0" sets it back to 0 with empty tables.
    const TDataFolder d;
    MakeFileWithRows(d);
    // An empty program version text still upgrades the file to Target2's version 2, as the later
    // Log check shows.
    d.Open(Target2())->CheckVersion("");
    {
        auto dm = d.Open(Target2());
        dm->SaveParam("Theme", "dark");
        dm->CheckVersion("0.0.0.0");
        EXPECT_EQ(dm->StoredVersion(), 0);
        EXPECT_EQ(dm->GetParam("Theme", "gone"), "gone");
        dm->SaveParam("Theme", "light"); // PARAM usable after the rebuild
    }
    auto db = d.Raw();
    EXPECT_EQ(RelayRows(*db), 0);
    EXPECT_EQ(StoredVersion(*db), "0");
    // After the reset, PARAM holds only the version row and the Theme saved afterwards. LOG still
    // has its two lines, so the reset does not drop it and no script runs again.
    EXPECT_EQ(RowCount(*db, "PARAM"), 2);
    EXPECT_THAT(Log(*db), ElementsAre("one:0", "two:1")) << "no upgrade script ran";
}

TEST(CheckVersionTest, ExactlyZeroVersionTextOnANewFileRunsTheCreationTwice) {
    const TDataFolder d;
    auto dm = d.Open(Target2());
    dm->CheckVersion("0.0.0.0");
    EXPECT_EQ(dm->StoredVersion(), 0);
    EXPECT_EQ(dm->GetParam("VersionDB", ""), "0");
    EXPECT_FALSE(dm->FDConnection1().tableExists("LOG"));
}

TEST(CheckVersionTest, ATransientErrorAtStartUpPropagatesAndDeletesNothing) {
    const struct {
        const char* Name;
        std::function<void(const TDataFolder&, std::unique_ptr<SQLite::Database>&)> Break;
    } cases[] = {
        {"file held by another connection's write transaction",
         [](const TDataFolder& _D, std::unique_ptr<SQLite::Database>& _Other) {
             // The other connection holds an exclusive transaction open, so reading the version
             // fails at once with a busy timeout of 0.
             _Other = _D.Raw();
             _Other->exec("begin exclusive; insert into PARAM values ('held', 'x');");
         }},
        {"not a database",
         [](const TDataFolder& _D, std::unique_ptr<SQLite::Database>&) {
             QFile f(_D.DbPath());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             // 4096 bytes of 'x' replace the file, so it no longer starts with the SQLite header.
             f.write(QByteArray(4096, 'x'));
         }},
    };
    for (const auto& c : cases) {
        const TDataFolder d;
        MakeFileWithRows(d);
        std::unique_ptr<SQLite::Database> other;
        c.Break(d, other);
        const QByteArray before = ReadFileBytes(d.DbPath());
        // The module must fail where it reads the version: taking the error for "unreadable"
        // would rebuild the file as soon as the other process lets go of it.
        std::unique_ptr<TDM1> dm;
        // Open itself reads the stored version, so the error surfaces from Open and no module is
        // left to rebuild anything.
        EXPECT_THROW(dm = d.Open({}, /*BusyTimeoutMs*/ 0), SQLite::Exception) << c.Name;
        if (other) {
            other->exec("rollback");
            other.reset();
        }
        if (dm) {
            dm->CheckVersion("0.9.8.0 BETA");
            dm.reset();
        }
        EXPECT_TRUE(ReadFileBytes(d.DbPath()) == before) << c.Name;
        // Only the case with a held file still has a valid header. Once the other connection lets
        // go, a new start finds all 15 rows.
        if (before.startsWith("SQLite format 3")) {
            dm = d.Open({}, 0); // the next start finds everything
            dm->CheckVersion("0.9.8.0 BETA");
            EXPECT_EQ(RelayRows(dm->FDConnection1()), 15) << c.Name;
        }
    }
}

// Each script opens its own transaction and then fails: one through a statement that is not SQL,
// one by never committing.
TEST(CheckVersionTest, AScriptFailingInsideItsTransactionIsRolledBack) {
    const struct {
        const char* Name;
        QByteArray Script;
    } cases[] = {
        {"failing statement",
         "BEGIN TRANSACTION;\r\ndelete from RELAIS_ACTION;\r\nnot sql;\r\nCOMMIT;\r\n"},
        {"no commit", "BEGIN TRANSACTION;\r\ndelete from RELAIS_ACTION;\r\n"},
    };
    for (const auto& c : cases) {
        const TDataFolder d;
        MakeFileWithRows(d);
        auto dm = d.Open(BuiltInResourcesWith({{"VERSIONS", "1.0.0.0=1"}, {"SQL_001", c.Script}}));
        EXPECT_ANY_THROW(dm->CheckVersion("")) << c.Name;
        // Nothing of the script stays, and later writes are committed at once again.
        dm->RelaisModuleAddorUpdate("NEW", "after");
        auto db = d.Raw();
        EXPECT_EQ(RowCount(*db, "RELAIS_ACTION"), 12) << c.Name;
        EXPECT_EQ(RowCount(*db, "RELAIS_MODULE"), 2) << c.Name;
        // The delete of RELAIS_ACTION was rolled back, with 12 rows still there. The version was
        // not advanced past 0.
        EXPECT_EQ(StoredVersion(*db), "0") << c.Name;
    }
}
