#pragma once
// The schema versions this build knows: the version map (resource VERSIONS, lines
// "program version=schema version", the last line's schema version is the target) and the
// numbered scripts SQL_000, SQL_001 ... that create and upgrade the database.

#include <cstdint>

#include <QString>
#include <QStringList>

#include "storage/AppVersion.h"
#include "storage/ResourceLoader.h"

class TVersioning {
public:
    // Loads VERSIONS; a build without it is broken, so its absence raises TStorageError.
    explicit TVersioning(TResourceLoader _Resources);

    // The program's version as text, captured at creation (unused by the program itself).
    const QString& CurrentVersionSoft() const { return FCurrent; }

    std::int32_t VersionDB() const { return FVersionDB; }
    void SetVersionDB(std::int32_t _Value) { FVersionDB = _Value; }

    // The target schema version: the number after the first "=" of the last line of the map;
    // 0 for anything unusable (no line, no "=", not a number, negative, out of range).
    std::int32_t MaxVersionDB() const;

    // Replaces _SQL with the lines of the script of version _Version. A missing script raises
    // TStorageError naming it.
    void GetSQL(std::int32_t _Version, QStringList& _SQL) const;

    // The resource name of a script: "SQL_" + the version formatted with "%-3.3d".
    static QString ScriptName(std::int32_t _Version);

    // Text lines as a line-based list reads them: CRLF, LF and CR all end a line, and a line
    // end after the last line adds no empty line.
    static QStringList SplitLines(const QString& _Text);

private:
    TResourceLoader FResources;
    TVersion FVersion;
    QString FCurrent;
    QStringList FListV;
    std::int32_t FVersionDB = 0;
};
