#pragma once
// The data module: the configuration database (one SQLite file in the data folder, named
// after the executable with the extension ".rvx"), its version check, the name/value table
// PARAM and the three replace statements through which the relay objects save themselves.
//
// Calling order: construct (opens or creates the file, reads the stored schema version);
// CheckVersion; OpenDataset; then any number of saves and SELECTs on FDConnection1().
// A write commits on its own, unless it runs inside Transaction: the relay objects' saves do,
// so each save is one commit and all or nothing. Errors propagate as std::exception
// subclasses (SQLite::Exception from SQLite, TStorageError for the rest).

#include <cstdint>
#include <functional>
#include <memory>

#include <QString>
#include <QStringList>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include "common/RaceTypes.h"
#include "storage/ResourceLoader.h"
#include "storage/TVersioning.h"

struct TDM1Options {
    // The executable whose base name names the file; empty: the running executable.
    QString ExePath{};
    // Source of VERSIONS and the SQL_ scripts; empty: the program's Qt resources.
    TResourceLoader Resources{};
    // How long a statement waits for another process's lock before failing.
    int BusyTimeoutMs = 5000;
};

class TDM1 {
public:
    // Opens (creating when missing) the database file in the data folder _RepAppData, creating
    // the folder with every missing level, and reads the stored schema version.
    explicit TDM1(const QString& _RepAppData, TDM1Options _Options = {});
    ~TDM1();
    TDM1(const TDM1&) = delete;
    TDM1& operator=(const TDM1&) = delete;

    // The connection, for the relay classes' SELECTs, e.g.
    //   SQLite::Statement q(DM1->FDConnection1(),
    //       "select * from RELAIS_CANAL where idModule = :IdModule and NumCanal = :NumCanal");
    //   q.bind(":IdModule", ToSqlText(id)); q.bind(":NumCanal", num);
    // Text columns are UTF-8 (storage/SqlText.h converts).
    SQLite::Database& FDConnection1() { return FFDConnection1; }

    // The file this module works on: data folder + executable base name + ".rvx".
    const QString& DatabaseFileName() const { return FDatabaseFileName; }
    // data folder + base name of _ExePath without its last extension + ".rvx"; a data folder
    // without a trailing separator gets one, a relative one is taken from the current folder.
    // Raises TStorageError for a path of 260 characters or more or one holding a NUL.
    static QString GetDatabaseFileName(const QString& _RepAppData, const QString& _ExePath);

    // Creates, rebuilds ("0.0.0.0") or upgrades the schema to the version map's target.
    void CheckVersion(const QString& _VersionSoftware);

    // Opens the PARAM dataset. GetParam and SaveParam also open it when it is closed.
    void OpenDataset();
    // Closes every dataset of the module (the PARAM one).
    void CloseAllDataset();

    // VALUE of the PARAM row named _Name (exact, case-sensitive), "" for a NULL VALUE, else
    // _Default.
    QString GetParam(const QString& _Name, const QString& _Default);
    // Inserts the PARAM row named _Name or changes its VALUE. Names and values are stored
    // whole, whatever their length.
    void SaveParam(const QString& _Name, const QString& _Value);

    // Runs _Save in one transaction: its writes are committed together, by one commit, or not
    // at all. An exception from _Save (or from the commit) rolls every write of it back, so the
    // file keeps what it held before, and propagates. Called inside _Save, it joins the
    // transaction already open: the outermost call commits.
    void Transaction(const std::function<void()>& _Save);
    bool InTransaction() const { return FTransactionDepth > 0; }

    // Replace one RELAIS_MODULE row (TypeModuleRelais goes back to its default, 0).
    void RelaisModuleAddorUpdate(const QString& _IdModule, const QString& _Libelle);
    // The same with TypeModuleRelais given (relay/BoardTypes.h says what it holds).
    void RelaisModuleAddorUpdate(const QString& _IdModule, const QString& _Libelle,
                                 std::int32_t _TypeModuleRelais);
    // Whether any of the three relay tables holds a row of _IdModule.
    bool HasRelaisModule(const QString& _IdModule);
    // Gives _Old's channel and action rows to _New and deletes _Old's module row. No
    // transaction of its own: the caller's holds it together with the new module row.
    void RelaisModuleMove(const QString& _Old, const QString& _New);
    // Replace one RELAIS_CANAL row. The label comes before the channel number here; the
    // statement binds the number first. _Actif is stored as 1 or 0.
    void RelaisCanalUpdate(const QString& _IdModule, const QString& _Libelle,
                           std::int32_t _NumCanal, bool _Actif);
    // Replace one RELAIS_ACTION row; _EtatCourse and _Action are ordinals, not range-checked.
    // _PeriodeMs and _Inverse are the flash's (stored whatever the kind; _Inverse as 1 or 0).
    void RelaisActionUpdate(const QString& _IdModule, std::int32_t _NumCanal,
                            std::int32_t _EtatCourse, std::int32_t _Action, std::int32_t _DureeS,
                            std::int32_t _PeriodeMs = FlashDefaultPeriodMs, bool _Inverse = false);

    // A free integer for the caller; nothing reads it.
    std::int32_t VersionDB() const { return FVersionDB; }
    void SetVersionDB(std::int32_t _Value) { FVersionDB = _Value; }

    // The file's schema version as read at creation and moved by CheckVersion; -1 when none
    // could be read.
    std::int32_t StoredVersion() const { return FVersion; }

    // A rebuild that would drop rows (modules, channels, actions, PARAM rows besides the
    // version) first copies the file beside itself, as <file>.bak-YYYYMMDD-HHMMSS (local
    // time); a copy that fails raises TStorageError and nothing is dropped. After
    // CheckVersion: that copy's path and why the file was rebuilt, both empty when no copy
    // was made.
    const QString& RebuildBackup() const { return FRebuildBackup; }
    const QString& RebuildReason() const { return FRebuildReason; }

    TVersioning& Versioning() { return *FVersioning; }

private:
    std::int32_t ReadVersionDB();
    bool TableExists(const char* _Name);
    bool HoldsConfiguration();
    void BackUpBeforeRebuild(const QString& _Reason);
    void SaveVersionDB(std::int32_t _Version);
    void CreateParamTable();
    void CreateDatabase();
    void ExecScript(const QStringList& _SQL);
    SQLite::Statement& Prepared(std::unique_ptr<SQLite::Statement>& _Stmt, const char* _SQL);

    // Declaration order is destruction order in reverse: statements go before the connection.
    QString FDatabaseFileName;
    SQLite::Database FFDConnection1;
    std::unique_ptr<SQLite::Statement> qryModuleRelaisReplace;
    std::unique_ptr<SQLite::Statement> qryModuleRelaisTypedReplace;
    std::unique_ptr<SQLite::Statement> qryCanalRelaisReplace;
    std::unique_ptr<SQLite::Statement> qryActionRelaisReplace;
    // The PARAM dataset: open while these two are prepared.
    std::unique_ptr<SQLite::Statement> FParamSelect;
    std::unique_ptr<SQLite::Statement> FParamUpsert;
    std::int32_t FVersion = -1;
    std::int32_t FVersionDB = 0;
    int FTransactionDepth = 0; // Transaction calls running
    QString FVersionProblem;   // why ReadVersionDB gave -1
    QString FRebuildBackup;
    QString FRebuildReason;
    std::unique_ptr<TVersioning> FVersioning;
};

// The single data module of the program, set by the main controller that owns it.
extern TDM1* DM1;
