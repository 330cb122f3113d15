// The data module on real SQLite files: the file's place and name, the schema that a new file
// gets, the replace statements, PARAM, and errors that must reach the caller.
#include <string>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <SQLiteCpp/Statement.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "storage/SqlText.h"
#include "storage/TDM1.h"
#include "storage/TStorageError.h"
#include "tests/storage/StorageTestSupport.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

namespace {

struct TColumn {
    std::string Name, Type;
    bool NotNull;
    // The default expression as SQLite stores its text, such as "0", or empty when the column has
    // none.
    std::string Default;
    // Position in the primary key counted from 1, or 0 for a column outside it.
    int Pk;
    friend bool operator==(const TColumn&, const TColumn&) = default;
    friend std::ostream& operator<<(std::ostream& _Os, const TColumn& _C) {
        return _Os << _C.Name << " " << _C.Type << (_C.NotNull ? " NOT NULL" : "")
                   << " default=" << _C.Default << " pk=" << _C.Pk;
    }
};

std::vector<TColumn> Columns(SQLite::Database& _Db, const std::string& _Table) {
    SQLite::Statement q(_Db, "pragma table_info(\"" + _Table + "\")");
    std::vector<TColumn> cols;
    while (q.executeStep()) {
        cols.push_back(
            {q.getColumn("name").getString(), q.getColumn("type").getString(),
             q.getColumn("notnull").getInt() != 0,
             q.getColumn("dflt_value").isNull() ? "" : q.getColumn("dflt_value").getString(),
             q.getColumn("pk").getInt()});
    }
    return cols;
}

std::vector<std::string> Tables(SQLite::Database& _Db) {
    // Only real tables, sorted by name, so the list compares in a fixed order whatever order the
    // script created them in.
    SQLite::Statement q(_Db, "select name from sqlite_master where type = 'table' order by name");
    std::vector<std::string> names;
    while (q.executeStep()) {
        names.push_back(q.getColumn(0).getString());
    }
    return names;
}

} // namespace

TEST(TDM1Test, NewFileInMissingFoldersGetsTheFourEmptyTablesAtTheTargetVersion) {
    const TDataFolder d;
    // The data folder does not exist yet, so this test also proves the module creates the missing
    // folders.
    ASSERT_FALSE(QFileInfo::exists(d.Folder()));
    {
        TDM1 dm(d.Folder(), {.ExePath = d.ExePath()}); // the program's own resources
        EXPECT_EQ(dm.DatabaseFileName(), d.DbPath());
        EXPECT_TRUE(QFileInfo(d.DbPath()).isFile()) << "the file exists once the module is open";
        // -1 stands for a file with no schema yet.
        EXPECT_EQ(dm.StoredVersion(), -1);
        // An older program version string still brings the file to version 1, the highest in the
        // built-in map.
        dm.CheckVersion(QStringLiteral("0.9.8.0 BETA"));
        dm.OpenDataset();
        EXPECT_EQ(dm.StoredVersion(), 1);
    }
    auto db = d.Raw();
    EXPECT_THAT(Tables(*db),
                ElementsAre("PARAM", "RELAIS_ACTION", "RELAIS_CANAL", "RELAIS_MODULE"));
    EXPECT_THAT(Columns(*db, "PARAM"), ElementsAre(TColumn{"NAME", "VARCHAR(30)", true, "", 1},
                                                   TColumn{"VALUE", "VARCHAR(255)", false, "", 0}));
    EXPECT_THAT(Columns(*db, "RELAIS_MODULE"),
                ElementsAre(TColumn{"IdModule", "VARCHAR(30)", true, "", 1},
                            TColumn{"Libelle", "VARCHAR(50)", false, "", 0},
                            TColumn{"TypeModuleRelais", "INTEGER", true, "0", 0}));
    EXPECT_THAT(Columns(*db, "RELAIS_CANAL"),
                ElementsAre(TColumn{"IdModule", "VARCHAR(30)", true, "", 1},
                            TColumn{"NumCanal", "INTEGER", true, "", 2},
                            TColumn{"Libelle", "VARCHAR(50)", false, "", 0},
                            TColumn{"Actif", "INTEGER", true, "0", 0}));
    EXPECT_THAT(Columns(*db, "RELAIS_ACTION"),
                ElementsAre(TColumn{"IdModule", "VARCHAR(30)", true, "", 1},
                            TColumn{"NumCanal", "INTEGER", true, "", 2},
                            TColumn{"EtatCourse", "INTEGER", true, "", 3},
                            TColumn{"Action", "INTEGER", true, "", 0},
                            TColumn{"DureeS", "INTEGER", true, "0", 0},
                            TColumn{"PeriodeMs", "INTEGER", false, "", 0},
                            TColumn{"Inverse", "INTEGER", true, "0", 0}));
    EXPECT_EQ(RowCount(*db, "RELAIS_MODULE") + RowCount(*db, "RELAIS_CANAL") +
                  RowCount(*db, "RELAIS_ACTION"),
              0);
    EXPECT_EQ(RowCount(*db, "PARAM"), 1);
    // typeof proves the version is stored as text, not as an integer.
    EXPECT_EQ(QueryText(*db, "select VALUE || '/' || typeof(VALUE) from PARAM "
                             "where NAME = 'VersionDB'"),
              "1/text");
    // A normal locking mode means the module keeps no lasting exclusive lock, which the second
    // connections in these tests need.
    EXPECT_EQ(QueryText(*db, "pragma locking_mode"), "normal");
}

TEST(TDM1Test, DatabaseFileNameFollowsTheExecutableAndTheDataFolder) {
    // Captured because the relative-folder case expects a path made absolute against the working
    // directory.
    const QString cwd = QDir::currentPath();
    const struct {
        const char* Name;
        QString Folder, Exe, Expected;
    } cases[] = {
        {"windows name", "/d/Quorbeck/Marnox/", "C:/x/Marnox.exe", "/d/Quorbeck/Marnox/Marnox.rvx"},
        {"several dots lose the last only", "/d/", "/opt/a.b.exe", "/d/a.b.rvx"},
        {"no extension", "/d/", "/usr/bin/marnox", "/d/marnox.rvx"},
        {"copy under another name", "/d/", "/usr/bin/Marnox2.exe", "/d/Marnox2.rvx"},
        {"folder without separator", "/d/data", "/usr/bin/marnox", "/d/data/marnox.rvx"},
        {"relative folder", "rel/", "/usr/bin/marnox", cwd + "/rel/marnox.rvx"},
    };
    // Only the executable's base name counts: its last extension, if any, gives way to .rvx, and a
    // folder without a trailing separator gets one.
    for (const auto& c : cases) {
        EXPECT_EQ(TDM1::GetDatabaseFileName(c.Folder, c.Exe), c.Expected) << c.Name;
    }
}

TEST(TDM1Test, TwoExecutableNamesUseTwoFilesInTheSameFolder) {
    const TDataFolder d;
    TDM1 a(d.Folder(), {.ExePath = "/usr/bin/Marnox.exe"});
    TDM1 b(d.Folder(), {.ExePath = "/usr/bin/Copy.of.Marnox.exe"});
    // An empty program version string still builds the schema of each file.
    a.CheckVersion("");
    b.CheckVersion("");
    a.RelaisModuleAddorUpdate("ABCDE", "only in a");
    EXPECT_EQ(QFileInfo(b.DatabaseFileName()).fileName(), "Copy.of.Marnox.rvx");
    // The row written through a is absent from b's file, so the two names really mean two files.
    EXPECT_EQ(RowCount(b.FDConnection1(), "RELAIS_MODULE"), 0);
    EXPECT_EQ(RowCount(a.FDConnection1(), "RELAIS_MODULE"), 1);
}

TEST(TDM1Test, PathOf260CharactersOrMoreIsRefusedBeforeAnythingIsCreated) {
    const TDataFolder d;
    // Components below NAME_MAX so that the shorter path really opens.
    const auto folderFor = [&](qsizetype _Total) {
        // Builds a folder such that folder plus "Marnox.rvx" is exactly _Total characters. Each
        // step appends up to 100 'p' characters and a "/", using the room left. With 150 left, it
        // appends 100 + "/" and then 48 + "/", ending at 0. With 1 left, it appends a lone "/".
        QString folder = d.Root() + "/";
        const qsizetype fixed = QStringLiteral("Marnox.rvx").size();
        while (folder.size() + fixed < _Total) {
            const qsizetype room = _Total - fixed - folder.size();
            const qsizetype part = std::min<qsizetype>(room - 1, 100);
            folder += part > 0 ? QString(part, QLatin1Char('p')) + "/" : QStringLiteral("/");
        }
        return folder;
    };
    // 259 characters is the longest path accepted, and the file really appears there.
    const QString ok = folderFor(259);
    ASSERT_EQ((ok + "Marnox.rvx").size(), 259);
    EXPECT_NO_THROW(TDM1(ok, {.ExePath = d.ExePath()}));
    EXPECT_TRUE(QFileInfo::exists(ok + "Marnox.rvx"));

    // 120 'q' characters, then a 140-character 'r' component below: every component is short
    // enough, but the whole path is far beyond the limit.
    const QString tooLong = d.Root() + "/long/" + QString(259, QLatin1Char('q')).left(120) + "/";
    const QString folder260 = folderFor(260);
    ASSERT_EQ((folder260 + "Marnox.rvx").size(), 260);
    // Each path must throw TStorageError mentioning "too long". A constructor that returns instead
    // is recorded as a failure.
    for (const QString& f : {folder260, tooLong + QString(140, QLatin1Char('r')) + "/"}) {
        try {
            TDM1 dm(f, {.ExePath = d.ExePath()});
            ADD_FAILURE() << "no error for " << f.size();
        } catch (const TStorageError& e) {
            EXPECT_THAT(e.what(), HasSubstr("too long"));
        }
    }
    // The long case's top folder never appears, so the length is checked before any folder is
    // made.
    EXPECT_FALSE(QFileInfo::exists(d.Root() + "/long"));
}

TEST(TDM1Test, NulInThePathIsRefused) {
    const TDataFolder d;
    QString folder = d.Folder() + "a";
    // QString holds an embedded NUL, which would cut a C path short at "a".
    folder += QChar(u'\0');
    folder += "b/";
    EXPECT_THROW(TDM1(folder, {.ExePath = d.ExePath()}), TStorageError);
    // The refusal comes before any folder is created, even the valid part ahead of the NUL.
    EXPECT_FALSE(QFileInfo::exists(d.Folder()));
}

TEST(TDM1Test, FolderThatCannotBeCreatedIsAnError) {
    const TDataFolder d;
    // A regular file where a folder is needed makes creating "file/sub/" fail.
    QFile blocker(d.Root() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(TDM1(d.Root() + "/file/sub/", {.ExePath = d.ExePath()}), TStorageError);
}

class TDM1Saves : public ::testing::Test {
protected:
    // Each test gets a fresh file brought to the target schema, with the datasets open.
    void SetUp() override {
        FDM = FData.Open();
        FDM->CheckVersion(QStringLiteral("0.9.8.0 BETA"));
        FDM->OpenDataset();
    }
    // Rows as the relay classes will read them: named parameters on the module's connection.
    std::vector<std::string> Canal(const QString& _Id, int _Num) {
        // Parameter names keep the module's spelling, while the column is written idModule; SQLite
        // matches column names without regard to case.
        SQLite::Statement q(FDM->FDConnection1(),
                            "select * from RELAIS_CANAL\n"
                            "where idModule = :IdModule and NumCanal = :NumCanal");
        q.bind(":IdModule", ToSqlText(_Id));
        q.bind(":NumCanal", _Num);
        std::vector<std::string> rows;
        while (q.executeStep()) {
            rows.push_back(FromSqlText(q.getColumn("Libelle")).toStdString() + "|" +
                           q.getColumn("Actif").getString());
        }
        return rows;
    }
    TDataFolder FData;
    std::unique_ptr<TDM1> FDM;
};

TEST_F(TDM1Saves, ModuleReplaceKeepsOneRowWithTheLastLabelAndTypeBackToZero) {
    FDM->RelaisModuleAddorUpdate("ABCDE", "first");
    // Set behind the module's back, so the next save can show the type going back to its default.
    FDM->FDConnection1().exec("update RELAIS_MODULE set TypeModuleRelais = 3");
    FDM->RelaisModuleAddorUpdate("ABCDE", "second");
    FDM->RelaisModuleAddorUpdate("FGHIJ", "");
    auto db = FData.Raw(); // what another process sees: every write is committed
    EXPECT_EQ(RowCount(*db, "RELAIS_MODULE"), 2);
    EXPECT_EQ(QueryText(*db, "select Libelle || '/' || TypeModuleRelais from RELAIS_MODULE "
                             "where IdModule = 'ABCDE'"),
              "second/0");
    // An empty label is stored as empty text, not NULL, which QueryText would show as "<null>".
    EXPECT_EQ(QueryText(*db, "select Libelle from RELAIS_MODULE where IdModule = 'FGHIJ'"), "");
}

TEST_F(TDM1Saves, ChannelTakesTheLabelBeforeTheNumberAndStoresActifAsOneOrZero) {
    // The argument order is id, label, channel number, then the active flag.
    FDM->RelaisCanalUpdate("ABCDE", "Feu vert", 2, true);
    FDM->RelaisCanalUpdate("ABCDE", "Sirène", 1, false);
    EXPECT_THAT(Canal("ABCDE", 2), ElementsAre("Feu vert|1"));
    EXPECT_THAT(Canal("ABCDE", 1), ElementsAre("Sirène|0"));
    FDM->RelaisCanalUpdate("ABCDE", "Feu vert", 2, false);
    EXPECT_THAT(Canal("ABCDE", 2), ElementsAre("Feu vert|0"));
    EXPECT_EQ(RowCount(*FData.Raw(), "RELAIS_CANAL"), 2);
}

TEST_F(TDM1Saves, ActionReplaceKeepsOneRowWithTheSecondValues) {
    // The arguments are id, channel, state, action, seconds, period in ms and inverted. The second
    // save on the same key overwrites every value of the first.
    FDM->RelaisActionUpdate("ABCDE", 1, 3, 2, 5, 300, true);
    FDM->RelaisActionUpdate("ABCDE", 1, 3, 3, 9, 250, false);
    // Without period and inversion, the save stores 1000 and false, as row(4) shows.
    FDM->RelaisActionUpdate("ABCDE", 1, 4, 0, 0);
    FDM->RelaisActionUpdate("ABCDE", 1, 5, 3, 0, 400, true);
    auto db = FData.Raw();
    EXPECT_EQ(RowCount(*db, "RELAIS_ACTION"), 3);
    const auto row = [&](int _Etat) {
        // The || chain would give NULL if any column were NULL, so each expected string also
        // proves a non-NULL period.
        return QueryText(*db, "select Action || '/' || DureeS || '/' || PeriodeMs || '/' || "
                              "Inverse from RELAIS_ACTION where IdModule = 'ABCDE' and "
                              "NumCanal = 1 and EtatCourse = " +
                                  std::to_string(_Etat));
    };
    EXPECT_EQ(row(3), "3/9/250/0");
    EXPECT_EQ(row(4), "0/0/1000/0");
    EXPECT_EQ(row(5), "3/0/400/1");
}

TEST_F(TDM1Saves, TextOfAnyCharacterSurvivesASaveAndAReload) {
    // Accents, CJK, a character outside the BMP, both quote kinds, a semicolon and a comment
    // marker: the text must round-trip whole, as key, label and PARAM name alike.
    const QString label = QStringLiteral("Départ – 東京 🏁 \"q\" 'a'; --");
    FDM->RelaisModuleAddorUpdate(label, label);
    FDM->RelaisCanalUpdate(label, label, 1, true);
    FDM->SaveParam(label, label);
    // The module is closed first, so the reads below come from a fresh open of the same file.
    FDM.reset();
    FDM = FData.Open();
    FDM->CheckVersion("0.9.8.0 BETA");
    EXPECT_EQ(FDM->GetParam(label, "default"), label);
    EXPECT_THAT(Canal(label, 1), ElementsAre(label.toStdString() + "|1"));
    SQLite::Statement q(FDM->FDConnection1(),
                        "select * from RELAIS_MODULE\nwhere idModule = :IdModule");
    q.bind(":IdModule", ToSqlText(label));
    ASSERT_TRUE(q.executeStep());
    EXPECT_EQ(FromSqlText(q.getColumn("Libelle")), label);
}

TEST_F(TDM1Saves, GetParamGivesTheDefaultForAMissingNameAndEmptyForNull) {
    // Written directly, because the module's own save has no way to store NULL.
    FDM->FDConnection1().exec("insert into PARAM values ('Empty', NULL), ('Case', 'lower')");
    EXPECT_EQ(FDM->GetParam("Missing", "dflt"), "dflt");
    EXPECT_EQ(FDM->GetParam("Empty", "dflt"), "");
    EXPECT_EQ(FDM->GetParam("Case", "dflt"), "lower");
    EXPECT_EQ(FDM->GetParam("CASE", "dflt"), "dflt") << "names compare case-sensitively";
    EXPECT_EQ(FDM->GetParam("VersionDB", "dflt"), "1");
}

TEST_F(TDM1Saves, SaveParamAddsANewNameAndChangesOnlyTheValueOfAnExistingOne) {
    FDM->SaveParam("Theme", "dark");
    FDM->SaveParam("Other", "x");
    FDM->SaveParam("Theme", "light");
    const QString longName(40, QLatin1Char('n')), longValue(300, QLatin1Char('v'));
    // 40 and 300 characters exceed VARCHAR(30) and VARCHAR(255); SQLite does not enforce these
    // lengths.
    FDM->SaveParam(longName, longValue); // stored whole
    auto db = FData.Raw();
    // VersionDB, Theme, Other and the long name: the second Theme save added no row.
    EXPECT_EQ(RowCount(*db, "PARAM"), 4); // with VersionDB
    EXPECT_EQ(QueryText(*db, "select VALUE from PARAM where NAME = 'Theme'"), "light");
    EXPECT_EQ(QueryText(*db, "select VALUE from PARAM where NAME = 'Other'"), "x");
    EXPECT_EQ(FDM->GetParam(longName, ""), longValue);
}

TEST_F(TDM1Saves, ParamsWorkAgainAfterCloseAllDataset) {
    FDM->SaveParam("A", "1");
    // Params must still work after CloseAllDataset, even when it is called twice in a row.
    FDM->CloseAllDataset();
    EXPECT_EQ(FDM->GetParam("A", ""), "1");
    FDM->CloseAllDataset();
    FDM->SaveParam("A", "2");
    EXPECT_EQ(FDM->GetParam("A", ""), "2");
}

TEST_F(TDM1Saves, ASaveFailingOnALockedFilePropagatesAndTheStatementStillWorksAfterwards) {
    FDM.reset();
    // A busy timeout of 0 makes a locked write fail at once instead of waiting out the default
    // 5000 ms.
    FDM = FData.Open({}, /*BusyTimeoutMs*/ 0);
    FDM->CheckVersion("");
    // The first use prepares the statement, so the failure below hits an already prepared
    // statement.
    FDM->RelaisCanalUpdate("ABCDE", "before", 1, true); // statement prepared and used
    auto other = FData.Raw();
    // The other connection's exclusive transaction blocks every write from the module until the
    // rollback.
    other->exec("begin exclusive");
    EXPECT_THROW(FDM->RelaisCanalUpdate("ABCDE", "locked", 1, false), SQLite::Exception);
    EXPECT_THROW(FDM->RelaisActionUpdate("ABCDE", 1, 0, 1, 0), SQLite::Exception);
    EXPECT_THROW(FDM->SaveParam("A", "locked"), SQLite::Exception);
    other->exec("rollback");
    // The same statement must work after its failed step; the module has to have reset it after
    // the failure.
    FDM->RelaisCanalUpdate("ABCDE", "after", 1, false);
    FDM->SaveParam("A", "after");
    EXPECT_THAT(Canal("ABCDE", 1), ElementsAre("after|0"));
    EXPECT_EQ(FDM->GetParam("A", ""), "after");
}
