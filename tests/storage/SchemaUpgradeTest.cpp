// Schema version 1 (the flash's period and inversion on every action row) against real files:
// a version-0 file upgraded in place with every row kept, a version-1 file opened by the
// previous program's loader (its version map and script, its own statements), and an upgrade
// that fails (locked, read-only, half-way) leaving the old file whole.
#include <functional>
#include <string>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <SQLiteCpp/Statement.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "storage/TDM1.h"
#include "tests/storage/StorageTestSupport.h"
#include "tests/support/TTmpfs.h"

namespace {

// The previous program: the version map and the one script it was built with.
TResourceMap PreviousResources() {
    return {{"VERSIONS", "0.0.0.0=0"}, {"SQL_000", BuiltInResource("SQL_000")}};
}

// The previous program's own statements on RELAIS_ACTION, as it runs them.
const char* const PreviousActionSelect = "select * from RELAIS_ACTION\n"
                                         "where idModule = :IdModule and NumCanal = :NumCanal\n"
                                         "order by EtatCourse";
const char* const PreviousActionReplace =
    "replace into RELAIS_ACTION (IdModule, NumCanal, EtatCourse, Action, DureeS)\n"
    "  values(:IdModule, :NumCanal, :EtatCourse, :Action, :DureeS)";

// Every action row as "module/channel/state: action/seconds/period/inverted" ("-" for NULL or
// a column the schema does not have), in key order.
std::vector<std::string> ActionRows(SQLite::Database& _Db) {
    const bool v1 = _Db.execAndGet("select count(*) from pragma_table_info('RELAIS_ACTION') "
                                   "where name = 'PeriodeMs'")
                        .getInt() > 0;
    SQLite::Statement q(_Db, v1 ? "select IdModule, NumCanal, EtatCourse, Action, DureeS, "
                                  "ifnull(PeriodeMs, '-'), Inverse from RELAIS_ACTION "
                                  "order by 1, 2, 3"
                                : "select IdModule, NumCanal, EtatCourse, Action, DureeS, '-', "
                                  "'-' from RELAIS_ACTION order by 1, 2, 3");
    std::vector<std::string> rows;
    while (q.executeStep()) {
        rows.push_back(q.getColumn(0).getString() + "/" + q.getColumn(1).getString() + "/" +
                       q.getColumn(2).getString() + ": " + q.getColumn(3).getString() + "/" +
                       q.getColumn(4).getString() + "/" + q.getColumn(5).getString() + "/" +
                       q.getColumn(6).getString());
    }
    return rows;
}

// A version-0 file as the previous program left it: one module, two channels, twelve actions
// and a setting.
void MakeVersionZeroFile(TDM1& _DM) {
    _DM.CheckVersion("0.9.8.0 BETA");
    ASSERT_EQ(_DM.StoredVersion(), 0);
    AddSampleRows(_DM);
    _DM.SaveParam("Theme", "dark");
}

// "12/0/1000/0" and the like: the upgrade keeps the first two, adds the default after them.
std::vector<std::string> WithFlashColumns(std::vector<std::string> _Rows) {
    for (std::string& row : _Rows) {
        row.replace(row.size() - 3, 3, "-/0");
    }
    return _Rows;
}

} // namespace

TEST(SchemaUpgradeTest, AVersionZeroFileIsUpgradedInPlaceWithEveryRowKept) {
    const TDataFolder d;
    MakeVersionZeroFile(*d.Open(PreviousResources()));
    const std::vector<std::string> before = ActionRows(*d.Raw());
    ASSERT_EQ(before.size(), 12u);
    ASSERT_EQ(before[1], "ABCDE/1/1: 1/1/-/-");

    {
        auto dm = d.Open();
        EXPECT_EQ(dm->StoredVersion(), 0);
        dm->CheckVersion("0.9.9.0");
        EXPECT_EQ(dm->StoredVersion(), 1);
        EXPECT_TRUE(dm->RebuildBackup().isEmpty()) << "an upgrade is no rebuild";
        EXPECT_EQ(dm->GetParam("Theme", ""), "dark");
        // The program's own save fills the new columns.
        dm->RelaisActionUpdate("ABCDE", 2, 3, 3, 0, 300, true);
    }
    auto db = d.Raw();
    EXPECT_EQ(QueryText(*db, "select VALUE from PARAM where NAME = 'VersionDB'"), "1");
    std::vector<std::string> expected = WithFlashColumns(before);
    expected[9] = "ABCDE/2/3: 3/0/300/1";
    EXPECT_EQ(ActionRows(*db), expected);
    EXPECT_EQ(RowCount(*db, "RELAIS_MODULE"), 1);
    EXPECT_EQ(RowCount(*db, "RELAIS_CANAL"), 2);
    EXPECT_EQ(QueryText(*db, "pragma integrity_check"), "ok");
    EXPECT_TRUE(QDir(d.Folder()).entryList({"*.bak-*"}).isEmpty());

    // The next start finds the target and runs nothing.
    auto dm = d.Open();
    dm->CheckVersion("0.9.9.0");
    EXPECT_EQ(ActionRows(dm->FDConnection1()), expected);
}

TEST(SchemaUpgradeTest, AVersionOneFileOpenedByThePreviousLoaderIsUsedAsItIs) {
    const TDataFolder d;
    MakeVersionZeroFile(*d.Open(PreviousResources()));
    {
        auto dm = d.Open();
        dm->CheckVersion("0.9.9.0");
        dm->RelaisActionUpdate("ABCDE", 1, 2, 3, 20, 300, true); // flashes 20 s, inverted
        dm->RelaisActionUpdate("ABCDE", 1, 3, 3, 0, 600, false);
    }
    const QByteArray file = ReadFileBytes(d.DbPath());
    const std::vector<std::string> rows = ActionRows(*d.Raw());

    // The previous program: a stored version above its target is used unchanged, nothing is
    // rebuilt, copied or run.
    auto previous = d.Open(PreviousResources());
    EXPECT_EQ(previous->Versioning().MaxVersionDB(), 0);
    EXPECT_EQ(previous->StoredVersion(), 1);
    previous->CheckVersion("0.9.8.0 BETA");
    previous->OpenDataset();
    EXPECT_EQ(previous->StoredVersion(), 1);
    EXPECT_TRUE(previous->RebuildBackup().isEmpty());
    EXPECT_TRUE(ReadFileBytes(d.DbPath()) == file) << "not a byte changed";
    EXPECT_EQ(previous->GetParam("Theme", ""), "dark");

    // Its loader reads the rows by column name; the flash is kind 3, a kind it does not know.
    {
        SQLite::Statement q(previous->FDConnection1(), PreviousActionSelect);
        q.bind(":IdModule", "ABCDE");
        q.bind(":NumCanal", 1);
        std::vector<std::string> loaded;
        while (q.executeStep()) {
            loaded.push_back(std::to_string(q.getColumn("Action").getInt64() & 0xFF) + "/" +
                             q.getColumn("DureeS").getString());
        }
        EXPECT_THAT(loaded, ::testing::ElementsAre("0/0", "1/1", "3/20", "3/0", "1/4", "2/5"));
    }

    // Its saves write five columns: a flash row keeps its period and inversion (a
    // replace would have dropped them), a new row gets the defaults.
    {
        SQLite::Statement save(previous->FDConnection1(), PreviousActionReplace);
        const auto write = [&](int _Canal, int _Etat, int _Action, int _DureeS) {
            save.bind(":IdModule", "ABCDE");
            save.bind(":NumCanal", _Canal);
            save.bind(":EtatCourse", _Etat);
            save.bind(":Action", _Action);
            save.bind(":DureeS", _DureeS);
            save.exec();
            save.reset();
        };
        write(1, 2, 3, 25);
        write(1, 3, 3, 0);
        write(1, 4, 0, 0);
        write(3, 0, 1, 0);
    }
    previous.reset();
    std::vector<std::string> expected = rows;
    expected[2] = "ABCDE/1/2: 3/25/300/1";
    expected[4] = "ABCDE/1/4: 0/0/-/0";
    expected.push_back("ABCDE/3/0: 1/0/-/0");
    EXPECT_EQ(ActionRows(*d.Raw()), expected);

    // Back on this version: nothing to run, every row as it stands.
    auto dm = d.Open();
    dm->CheckVersion("0.9.9.0");
    EXPECT_EQ(dm->StoredVersion(), 1);
    EXPECT_EQ(ActionRows(dm->FDConnection1()), expected);
}

TEST(SchemaUpgradeTest, AnUpgradeThatFailsLeavesTheOldFileWhole) {
    TTmpfs disk(4 * 1024 * 1024);
    const struct {
        const char* Name;
        bool NeedsTmpfs;
        // Makes the file unwritable; the returned function makes it writable again.
        std::function<std::function<void()>(const QString& _Folder)> Break;
    } cases[] = {
        {"another program holds a write lock", false,
         [](const QString& _Folder) -> std::function<void()> {
             auto other = std::make_shared<SQLite::Database>((_Folder + "Marnox.rvx").toStdString(),
                                                             SQLite::OPEN_READWRITE);
             other->exec("begin immediate");
             return [other] { other->exec("rollback"); };
         }},
        {"a statement fails half-way (an object of the same name in its way)", false,
         [](const QString& _Folder) -> std::function<void()> {
             auto db = std::make_shared<SQLite::Database>((_Folder + "Marnox.rvx").toStdString(),
                                                          SQLite::OPEN_READWRITE);
             db->exec("create trigger RELAIS_ACTION_KEEP_FLASH after insert on RELAIS_MODULE "
                      "begin select 1; end");
             return [db] { db->exec("drop trigger RELAIS_ACTION_KEEP_FLASH"); };
         }},
        {"the file system is read-only", true,
         [&disk](const QString&) -> std::function<void()> {
             disk.SetReadOnly(true);
             return [&disk] { disk.SetReadOnly(false); };
         }},
    };
    bool skipped = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.NeedsTmpfs && !disk.Mounted()) {
            skipped = true;
            continue;
        }
        const TDataFolder d;
        const QString folder = c.NeedsTmpfs ? disk.Path() + "/data/" : d.Folder();
        const TDM1Options previous{d.ExePath(), MapLoader(PreviousResources()), 0};
        const TDM1Options current{d.ExePath(), {}, 0};
        MakeVersionZeroFile(*std::make_unique<TDM1>(folder, previous));
        const std::function<void()> mend = c.Break(folder);
        const QByteArray file = ReadFileBytes(folder + "Marnox.rvx");

        {
            TDM1 dm(folder, current);
            EXPECT_THROW(dm.CheckVersion("0.9.9.0"), SQLite::Exception);
            EXPECT_EQ(dm.StoredVersion(), 0);
        }
        EXPECT_TRUE(ReadFileBytes(folder + "Marnox.rvx") == file) << "the old file is whole";
        EXPECT_FALSE(QFileInfo::exists(folder + "Marnox.rvx-journal"));
        EXPECT_TRUE(QDir(folder).entryList({"*.bak-*"}).isEmpty());

        // Once it can write, the next start upgrades it with every row.
        mend();
        TDM1 dm(folder, current);
        dm.CheckVersion("0.9.9.0");
        EXPECT_EQ(dm.StoredVersion(), 1);
        EXPECT_EQ(RowCount(dm.FDConnection1(), "RELAIS_ACTION"), 12);
        EXPECT_EQ(dm.GetParam("Theme", ""), "dark");
    }
    if (skipped) {
        GTEST_SKIP() << "the read-only case needs a tmpfs: " << disk.Error().toStdString();
    }
}
