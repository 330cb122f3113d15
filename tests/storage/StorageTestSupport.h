#pragma once
// Shared helpers of the storage tests: a throw-away data folder, a data module on it with a
// chosen set of scripts, and direct looks into the file through a second connection.

#include <map>
#include <memory>
#include <string>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>

#include "storage/ResourceLoader.h"
#include "storage/TDM1.h"

// Scripts and version maps by resource name.
using TResourceMap = std::map<QString, QByteArray>;

TResourceLoader MapLoader(TResourceMap _Map);

// The program's own resource (through the real Qt resource system).
QByteArray BuiltInResource(const QString& _Name);

// The program's resources with the version map and scripts of _Extra added or replaced.
TResourceMap BuiltInResourcesWith(const TResourceMap& _Extra);

QByteArray ReadFileBytes(const QString& _Path);

class TDataFolder {
public:
    TDataFolder();
    // The data folder (ending with "/"), not created yet.
    QString Folder() const { return FDir.path() + QStringLiteral("/data/"); }
    // A made-up executable path: only its base name matters.
    QString ExePath() const { return FDir.path() + QStringLiteral("/bin/Marnox.exe"); }
    QString DbPath() const { return Folder() + QStringLiteral("Marnox.rvx"); }
    QString Root() const { return FDir.path(); }

    // A data module on this folder; resources default to the built-in ones.
    std::unique_ptr<TDM1> Open(TResourceMap _Resources = {}, int _BusyTimeoutMs = 5000) const;
    // A second connection on the file, for looking and for meddling.
    std::unique_ptr<SQLite::Database> Raw() const;

private:
    QTemporaryDir FDir;
};

// The first column of the first row as text; "<null>" for NULL, "<none>" without a row.
std::string QueryText(SQLite::Database& _Db, const std::string& _SQL);
int RowCount(SQLite::Database& _Db, const std::string& _Table);
// Fills the relay tables with one module, its two channels and twelve actions (15 rows).
void AddSampleRows(TDM1& _DM);
