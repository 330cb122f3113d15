/*
 * Helpers for the storage tests: resource loaders over a map or over the Qt resource system, raw
 * file reads, a temporary data folder that opens either a data module or a second SQLite
 * connection on the same file, and small query helpers. TDataFolder::Open hands the module a map
 * loader only for a non-empty map; otherwise it leaves the options' resources as they are, which
 * the header says means the built-in ones. Failures are reported through non-fatal gtest checks
 * and give back empty values, so a test goes on and fails at its own comparison.
 */
#include "tests/storage/StorageTestSupport.h"

#include <QFile>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

TResourceLoader MapLoader(TResourceMap _Map) {
    // The map is moved into the lambda, so the loader owns its copy. A missing name gives nullopt
    // rather than an empty array, so a loader can tell an absent script from an empty one.
    return [map = std::move(_Map)](const QString& _Name) -> std::optional<QByteArray> {
        const auto it = map.find(_Name);
        if (it == map.end()) {
            return std::nullopt;
        }
        return it->second;
    };
}

QByteArray BuiltInResource(const QString& _Name) {
    // A missing built-in resource records a failure naming the resource and then yields an empty
    // array. A test such as the ASCII check therefore stops at its own isEmpty assertion.
    const std::optional<QByteArray> r = QtResourceLoader()(_Name);
    EXPECT_TRUE(r.has_value()) << _Name.toStdString();
    return r.value_or(QByteArray());
}

TResourceMap BuiltInResourcesWith(const TResourceMap& _Extra) {
    // The three built-in resources form the base. An entry of _Extra with the same name replaces
    // one through operator[], and any other name is added.
    TResourceMap map{{QStringLiteral("VERSIONS"), BuiltInResource(QStringLiteral("VERSIONS"))},
                     {QStringLiteral("SQL_000"), BuiltInResource(QStringLiteral("SQL_000"))},
                     {QStringLiteral("SQL_001"), BuiltInResource(QStringLiteral("SQL_001"))}};
    for (const auto& [name, text] : _Extra) {
        map[name] = text;
    }
    return map;
}

QByteArray ReadFileBytes(const QString& _Path) {
    QFile f(_Path);
    // An unreadable file records a failure and returns an empty array, so a byte comparison then
    // fails instead of passing by accident.
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << _Path.toStdString();
        return {};
    }
    return f.readAll();
}

TDataFolder::TDataFolder() {
    // QTemporaryDir can fail to create its folder; every path below depends on it, so this is
    // checked at once.
    EXPECT_TRUE(FDir.isValid());
}

std::unique_ptr<TDM1> TDataFolder::Open(TResourceMap _Resources, int _BusyTimeoutMs) const {
    TDM1Options o;
    o.ExePath = ExePath();
    o.BusyTimeoutMs = _BusyTimeoutMs;
    // An empty map keeps the default loader, so Open() can never give a module without any
    // resources.
    if (!_Resources.empty()) {
        o.Resources = MapLoader(std::move(_Resources));
    }
    return std::make_unique<TDM1>(Folder(), std::move(o));
}

std::unique_ptr<SQLite::Database> TDataFolder::Raw() const {
    return std::make_unique<SQLite::Database>(DbPath().toStdString(),
                                              SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
}

std::string QueryText(SQLite::Database& _Db, const std::string& _SQL) {
    SQLite::Statement q(_Db, _SQL);
    if (!q.executeStep()) {
        return "<none>";
    }
    return q.getColumn(0).isNull() ? "<null>" : q.getColumn(0).getString();
}

int RowCount(SQLite::Database& _Db, const std::string& _Table) {
    // The table name goes into the SQL unquoted, as it stands.
    return _Db.execAndGet("select count(*) from " + _Table).getInt();
}

void AddSampleRows(TDM1& _DM) {
    // One transaction: the rows are the setting, not what is tested, and a commit per row
    // costs a disk flush each.
    SQLite::Database& db = _DM.FDConnection1();
    db.exec("begin");
    db.exec("insert into RELAIS_MODULE (IdModule, Libelle) values ('ABCDE', 'Pit lane')");
    for (int canal = 1; canal <= 2; ++canal) {
        db.exec("insert into RELAIS_CANAL values ('ABCDE', " + std::to_string(canal) +
                ", 'Light', 1)");
        // The action is etat % 3 and the seconds are etat. For example, channel 2, state 4 gives
        // action 1 for 4 seconds, so each channel has actions 0,1,2,0,1,2.
        for (int etat = 0; etat < 6; ++etat) {
            // Named columns: the same rows on every schema version.
            db.exec("insert into RELAIS_ACTION (IdModule, NumCanal, EtatCourse, Action, DureeS) "
                    "values ('ABCDE', " +
                    std::to_string(canal) + ", " + std::to_string(etat) + ", " +
                    std::to_string(etat % 3) + ", " + std::to_string(etat) + ")");
        }
    }
    db.exec("commit");
}
