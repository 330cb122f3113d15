#include "storage/TDM1.h"

#include <limits>
#include <string>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

#include "storage/SqlText.h"
#include "storage/TStorageError.h"

TDM1* DM1 = nullptr;

namespace {

// Windows' MAX_PATH: a full path must stay below it.
constexpr qsizetype MaxPathLength = 260;

// Resets a statement when the call that used it ends, also by an exception, so it can be
// bound again and holds no lock. tryReset: after an error reset() would throw that error again.
class TResetOnExit {
public:
    explicit TResetOnExit(SQLite::Statement& _Stmt) : FStmt(_Stmt) {}
    ~TResetOnExit() { FStmt.tryReset(); }
    TResetOnExit(const TResetOnExit&) = delete;
    TResetOnExit& operator=(const TResetOnExit&) = delete;

private:
    SQLite::Statement& FStmt;
};

// Creates the folder of the database file (SQLite creates the file, not its folder) and gives
// the path as SQLite takes it: UTF-8 on every platform.
std::string CreateFolderOf(const QString& _Path) {
    const QString folder = QFileInfo(_Path).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw TStorageError(QStringLiteral("Cannot create the data folder %1").arg(folder));
    }
    return _Path.toStdString();
}

// A stored version: decimal digits that fit a non-negative 32-bit integer. Spaces around them
// and a ".0" after them are harmless (hand edits, other tools) and accepted; so is a real
// without a fraction.
std::int32_t ParseStoredVersion(const SQLite::Column& _Value) {
    constexpr auto Max = std::numeric_limits<std::int32_t>::max();
    if (_Value.getType() == SQLITE_INTEGER) {
        const long long n = _Value.getInt64();
        return (n >= 0 && n <= Max) ? static_cast<std::int32_t>(n) : -1;
    }
    if (_Value.getType() == SQLITE_FLOAT) {
        const double d = _Value.getDouble();
        return (d >= 0 && d <= Max && d == static_cast<double>(static_cast<std::int32_t>(d)))
                   ? static_cast<std::int32_t>(d)
                   : -1;
    }
    if (_Value.getType() != SQLITE_TEXT) {
        return -1; // NULL or a blob
    }
    const std::string raw = _Value.getString();
    const std::size_t first = raw.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return -1;
    }
    std::string text = raw.substr(first, raw.find_last_not_of(" \t\r\n") - first + 1);
    if (const std::size_t dot = text.find('.');
        dot != std::string::npos && dot + 1 < text.size() &&
        text.find_first_not_of('0', dot + 1) == std::string::npos) {
        text.resize(dot);
    }
    if (text.empty() || text.size() > 10) {
        return -1;
    }
    long long n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        n = n * 10 + (c - '0');
    }
    return n <= Max ? static_cast<std::int32_t>(n) : -1;
}

const char* const ParamTableSQL = "drop table if exists \"PARAM\";\n"
                                  "create table if not exists \"PARAM\" (\n"
                                  "  \"NAME\" VARCHAR(30) NOT NULL,\n"
                                  "  \"VALUE\" VARCHAR(255),\n"
                                  "  PRIMARY KEY (\"NAME\")\n"
                                  ");";

} // namespace

TDM1::TDM1(const QString& _RepAppData, TDM1Options _Options)
    : FDatabaseFileName(GetDatabaseFileName(
          _RepAppData,
          _Options.ExePath.isEmpty() ? QCoreApplication::applicationFilePath() : _Options.ExePath)),
      FFDConnection1(CreateFolderOf(FDatabaseFileName),
                     SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, _Options.BusyTimeoutMs) {
    // Normal file locking: other processes may open the file while the program runs.
    FFDConnection1.exec("PRAGMA locking_mode = NORMAL;");
#ifdef SQLITE_DBCONFIG_DQS_DML
    // The creation script writes its values as double-quoted tokens; keep them string
    // literals even where SQLite is built without that leniency.
    sqlite3_db_config(FFDConnection1.getHandle(), SQLITE_DBCONFIG_DQS_DML, 1, nullptr);
#endif
    FVersioning = std::make_unique<TVersioning>(_Options.Resources ? std::move(_Options.Resources)
                                                                   : QtResourceLoader());
    FVersion = ReadVersionDB();
}

TDM1::~TDM1() = default;

QString TDM1::GetDatabaseFileName(const QString& _RepAppData, const QString& _ExePath) {
    const QString base = QFileInfo(_ExePath).completeBaseName();
    if (base.isEmpty()) {
        throw TStorageError(
            QStringLiteral("Cannot name the database after the executable \"%1\"").arg(_ExePath));
    }
    QString folder = _RepAppData;
    if (QDir::isRelativePath(folder)) {
        folder = QDir::currentPath() + QLatin1Char('/') + folder;
    }
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QDir::separator())) {
        folder += QDir::separator();
    }
    const QString path = folder + base + QStringLiteral(".rvx");
    if (path.contains(QChar(u'\0'))) {
        throw TStorageError(QStringLiteral("Invalid character in the database path"));
    }
    if (path.size() >= MaxPathLength) {
        throw TStorageError(QStringLiteral("Database path too long (%1 characters, at most %2): %3")
                                .arg(path.size())
                                .arg(MaxPathLength - 1)
                                .arg(path));
    }
    return path;
}

// --- Version check ---------------------------------------------------------------------------

std::int32_t TDM1::ReadVersionDB() {
    // Only a missing PARAM table, a missing row or a value that is no version make the file
    // "unreadable", which leads to a rebuild. Anything else (busy, locked, I/O error, not a
    // database, out of memory) propagates: a passing fault must never wipe the configuration.
    if (!TableExists("PARAM")) {
        FVersionProblem = QStringLiteral("it has no PARAM table");
        return -1;
    }
    SQLite::Statement q(FFDConnection1, "select VALUE from PARAM where NAME='VersionDB'");
    std::int32_t result = -1;
    int rows = 0;
    while (q.executeStep()) {
        if (++rows == 1) {
            result = ParseStoredVersion(q.getColumn(0));
            if (result < 0) {
                FVersionProblem =
                    q.getColumn(0).isNull()
                        ? QStringLiteral("its stored version is NULL")
                        : QStringLiteral("its stored version \"%1\" is not a version number")
                              .arg(FromSqlText(q.getColumn(0)).left(40));
            }
        }
    }
    if (rows != 1) {
        FVersionProblem = rows == 0 ? QStringLiteral("it has no version row")
                                    : QStringLiteral("it has %1 version rows").arg(rows);
        return -1;
    }
    return result;
}

bool TDM1::TableExists(const char* _Name) {
    SQLite::Statement table(FFDConnection1, "select count(*) from sqlite_master "
                                            "where type = 'table' and name = ? collate nocase");
    table.bind(1, _Name);
    return table.executeStep() && table.getColumn(0).getInt() > 0;
}

bool TDM1::HoldsConfiguration() {
    // The tables the rebuild drops; the version row alone is nothing to keep.
    try {
        for (const char* name : {"RELAIS_MODULE", "RELAIS_CANAL", "RELAIS_ACTION"}) {
            if (TableExists(name) &&
                FFDConnection1.execAndGet(std::string("select exists (select 1 from ") + name + ")")
                        .getInt() != 0) {
                return true;
            }
        }
        return TableExists("PARAM") &&
               FFDConnection1
                       .execAndGet("select exists (select 1 from PARAM where NAME <> 'VersionDB')")
                       .getInt() != 0;
    } catch (const SQLite::Exception&) {
        return true; // cannot tell: keep a copy
    }
}

void TDM1::BackUpBeforeRebuild(const QString& _Reason) {
    if (!HoldsConfiguration()) {
        return;
    }
    const QString stem = FDatabaseFileName + QStringLiteral(".bak-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString backup = stem;
    for (int n = 2; QFileInfo::exists(backup) || QFileInfo(backup).isSymLink(); ++n) {
        backup = stem + QStringLiteral("-%1").arg(n); // never over an earlier copy
    }
    // A read transaction holds the file still while it is copied.
    FFDConnection1.exec("BEGIN");
    bool copied = false;
    QString error;
    try {
        FFDConnection1.execAndGet("select count(*) from sqlite_master");
        QFile source(FDatabaseFileName);
        copied =
            source.copy(backup) && QFileInfo(backup).size() == QFileInfo(FDatabaseFileName).size();
        error = source.errorString();
    } catch (const SQLite::Exception& e) {
        error = QString::fromUtf8(e.what());
    }
    FFDConnection1.tryExec("COMMIT");
    if (!copied) {
        QFile::remove(backup);
        throw TStorageError(
            QStringLiteral("Cannot copy the database to %1 before rebuilding it (%2): %3")
                .arg(backup, _Reason, error));
    }
    FRebuildBackup = backup;
    FRebuildReason = _Reason;
}

void TDM1::SaveVersionDB(std::int32_t _Version) {
    FVersion = _Version;
    SaveParam(QStringLiteral("VersionDB"), QString::number(_Version));
}

void TDM1::CreateParamTable() {
    CloseAllDataset(); // the table goes away under the dataset
    FFDConnection1.exec(ParamTableSQL);
}

void TDM1::CreateDatabase() {
    CloseAllDataset();
    QStringList sql;
    FVersioning->GetSQL(0, sql);
    ExecScript(sql);
}

void TDM1::ExecScript(const QStringList& _SQL) {
    sqlite3* db = FFDConnection1.getHandle();
    try {
        FFDConnection1.exec(_SQL.join(QLatin1Char('\n')).toStdString());
    } catch (...) {
        // A script that fails inside its own transaction would leave it open, holding the file
        // and swallowing every later write; undo it so the file keeps its state before the
        // script.
        if (sqlite3_get_autocommit(db) == 0) {
            FFDConnection1.tryExec("ROLLBACK;");
        }
        throw;
    }
    if (sqlite3_get_autocommit(db) == 0) {
        FFDConnection1.tryExec("ROLLBACK;");
        throw TStorageError(QStringLiteral("Database script left a transaction open"));
    }
}

void TDM1::CheckVersion(const QString& _VersionSoftware) {
    const std::int32_t target = FVersioning->MaxVersionDB();
    if (FVersion == -1) {
        // Nothing readable stored: a new file, or one to rebuild. Script 0 writes version "0".
        BackUpBeforeRebuild(FVersionProblem);
        CreateParamTable();
        CreateDatabase();
        FVersion = 0;
    }
    if (_VersionSoftware == QLatin1String("0.0.0.0")) {
        BackUpBeforeRebuild(QStringLiteral("the program's version 0.0.0.0 asks for it"));
        CreateDatabase();
        FVersion = 0;
        return;
    }
    if (FVersion < target) {
        // One script a step, its version recorded (and committed) after it: an upgrade that
        // stops part-way resumes at the first step that did not complete.
        QStringList sql;
        for (std::int64_t v = std::int64_t{FVersion} + 1; v <= target; ++v) {
            const auto version = static_cast<std::int32_t>(v);
            FVersioning->GetSQL(version, sql);
            ExecScript(sql);
            SaveVersionDB(version);
        }
    }
    // A newer schema than the program knows is used as it is.
}

// --- PARAM -----------------------------------------------------------------------------------

void TDM1::OpenDataset() {
    if (!FParamSelect) {
        FParamSelect = std::make_unique<SQLite::Statement>(
            FFDConnection1, "select VALUE from PARAM where NAME = :Name");
    }
    if (!FParamUpsert) {
        FParamUpsert = std::make_unique<SQLite::Statement>(
            FFDConnection1, "insert into PARAM (NAME, VALUE) values (:Name, :Value)\n"
                            "  on conflict (NAME) do update set VALUE = excluded.VALUE");
    }
}

void TDM1::CloseAllDataset() {
    FParamSelect.reset();
    FParamUpsert.reset();
}

QString TDM1::GetParam(const QString& _Name, const QString& _Default) {
    OpenDataset();
    SQLite::Statement& q = *FParamSelect;
    TResetOnExit reset(q);
    q.bind(1, ToSqlText(_Name));
    if (!q.executeStep()) {
        return _Default;
    }
    return FromSqlText(q.getColumn(0));
}

void TDM1::SaveParam(const QString& _Name, const QString& _Value) {
    OpenDataset();
    SQLite::Statement& q = *FParamUpsert;
    TResetOnExit reset(q);
    q.bind(1, ToSqlText(_Name));
    q.bind(2, ToSqlText(_Value));
    q.exec();
}

// --- Transactions ----------------------------------------------------------------------------

void TDM1::Transaction(const std::function<void()>& _Save) {
    if (FTransactionDepth > 0) {
        ++FTransactionDepth;
        try {
            _Save();
        } catch (...) {
            --FTransactionDepth;
            throw;
        }
        --FTransactionDepth;
        return;
    }
    // IMMEDIATE: the write lock is taken (waiting out the busy time-out) before the first
    // statement, so no statement of the save meets another writer half-way.
    FFDConnection1.exec("BEGIN IMMEDIATE");
    FTransactionDepth = 1;
    try {
        _Save();
        FFDConnection1.exec("COMMIT");
    } catch (...) {
        FTransactionDepth = 0;
        // A failed statement may have ended the transaction already (SQLite rolls back by
        // itself after some errors); whatever is still open goes.
        if (sqlite3_get_autocommit(FFDConnection1.getHandle()) == 0) {
            FFDConnection1.tryExec("ROLLBACK");
        }
        throw;
    }
    FTransactionDepth = 0;
}

// --- Replace statements ----------------------------------------------------------------------

SQLite::Statement& TDM1::Prepared(std::unique_ptr<SQLite::Statement>& _Stmt, const char* _SQL) {
    // Prepared at first use, not at creation: on a new file the tables only exist after
    // CheckVersion. Then kept and reused; each call only binds and executes.
    if (!_Stmt) {
        _Stmt = std::make_unique<SQLite::Statement>(FFDConnection1, _SQL);
    }
    return *_Stmt;
}

void TDM1::RelaisModuleAddorUpdate(const QString& _IdModule, const QString& _Libelle) {
    SQLite::Statement& q =
        Prepared(qryModuleRelaisReplace, "replace into RELAIS_MODULE (IdModule, Libelle)\n"
                                         "  values(:IdModule, :Libelle)");
    TResetOnExit reset(q);
    q.bind(1, ToSqlText(_IdModule));
    q.bind(2, ToSqlText(_Libelle));
    q.exec();
}

void TDM1::RelaisModuleAddorUpdate(const QString& _IdModule, const QString& _Libelle,
                                   std::int32_t _TypeModuleRelais) {
    SQLite::Statement& q =
        Prepared(qryModuleRelaisTypedReplace, "replace into RELAIS_MODULE (IdModule, Libelle, "
                                              "TypeModuleRelais)\n"
                                              "  values(:IdModule, :Libelle, :TypeModuleRelais)");
    TResetOnExit reset(q);
    q.bind(1, ToSqlText(_IdModule));
    q.bind(2, ToSqlText(_Libelle));
    q.bind(3, _TypeModuleRelais);
    q.exec();
}

bool TDM1::HasRelaisModule(const QString& _IdModule) {
    SQLite::Statement q(FFDConnection1,
                        "select exists(select 1 from RELAIS_MODULE where IdModule = :Id)\n"
                        "    or exists(select 1 from RELAIS_CANAL where IdModule = :Id)\n"
                        "    or exists(select 1 from RELAIS_ACTION where IdModule = :Id)");
    q.bind(":Id", ToSqlText(_IdModule));
    return q.executeStep() && q.getColumn(0).getInt() != 0;
}

void TDM1::RelaisModuleMove(const QString& _Old, const QString& _New) {
    const std::string oldId = ToSqlText(_Old);
    const std::string newId = ToSqlText(_New);
    for (const char* sql : {"update RELAIS_CANAL set IdModule = :New where IdModule = :Old",
                            "update RELAIS_ACTION set IdModule = :New where IdModule = :Old"}) {
        SQLite::Statement q(FFDConnection1, sql);
        q.bind(":New", newId);
        q.bind(":Old", oldId);
        q.exec();
    }
    SQLite::Statement q(FFDConnection1, "delete from RELAIS_MODULE where IdModule = :Old");
    q.bind(":Old", oldId);
    q.exec();
}

void TDM1::RelaisCanalUpdate(const QString& _IdModule, const QString& _Libelle,
                             std::int32_t _NumCanal, bool _Actif) {
    SQLite::Statement& q = Prepared(
        qryCanalRelaisReplace, "replace into RELAIS_CANAL (IdModule, NumCanal, Libelle, Actif)\n"
                               "  values(:IdModule, :NumCanal, :Libelle, :Actif)");
    TResetOnExit reset(q);
    q.bind(1, ToSqlText(_IdModule));
    q.bind(2, _NumCanal);
    q.bind(3, ToSqlText(_Libelle));
    q.bind(4, _Actif ? 1 : 0);
    q.exec();
}

void TDM1::RelaisActionUpdate(const QString& _IdModule, std::int32_t _NumCanal,
                              std::int32_t _EtatCourse, std::int32_t _Action, std::int32_t _DureeS,
                              std::int32_t _PeriodeMs, bool _Inverse) {
    SQLite::Statement& q = Prepared(qryActionRelaisReplace,
                                    "replace into RELAIS_ACTION (IdModule, NumCanal, EtatCourse, "
                                    "Action, DureeS, PeriodeMs, Inverse)\n"
                                    "  values(:IdModule, :NumCanal, :EtatCourse, :Action, "
                                    ":DureeS, :PeriodeMs, :Inverse)");
    TResetOnExit reset(q);
    q.bind(1, ToSqlText(_IdModule));
    q.bind(2, _NumCanal);
    q.bind(3, _EtatCourse);
    q.bind(4, _Action);
    q.bind(5, _DureeS);
    q.bind(6, _PeriodeMs);
    q.bind(7, _Inverse ? 1 : 0);
    q.exec();
}
