/*
 * Reads what this build knows of its database schema through a resource loader. The constructor
 * loads the VERSIONS map once, MaxVersionDB parses the map's last line, and GetSQL fetches the
 * script whose name ScriptName builds. SplitLines cuts both kinds of text into lines. FVersionDB
 * is only kept for callers.
 */
#include "storage/TVersioning.h"

#include <cstdio>
#include <limits>

#include <QRegularExpression>

#include "storage/TStorageError.h"

TVersioning::TVersioning(TResourceLoader _Resources)
    : FResources(std::move(_Resources)), FVersion(GetVersionNumbers()), FCurrent(GetAppVersion()) {
    const std::optional<QByteArray> map = FResources(QStringLiteral("VERSIONS"));
    if (!map) {
        throw TStorageError(QStringLiteral("Resource VERSIONS not found"));
    }
    FListV = SplitLines(QString::fromUtf8(*map));
}

std::int32_t TVersioning::MaxVersionDB() const {
    if (FListV.isEmpty()) {
        return 0;
    }
    const QString& last = FListV.last();
    const qsizetype eq = last.indexOf(QLatin1Char('='));
    if (eq < 0) {
        return 0;
    }
    bool ok = false;
    const qlonglong n = last.mid(eq + 1).trimmed().toLongLong(&ok, 10);
    if (!ok || n < 0 || n > std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    return static_cast<std::int32_t>(n);
}

void TVersioning::GetSQL(std::int32_t _Version, QStringList& _SQL) const {
    const QString name = ScriptName(_Version);
    const std::optional<QByteArray> text = FResources(name);
    if (!text) {
        throw TStorageError(QStringLiteral("Resource %1 not found").arg(name));
    }
    _SQL = SplitLines(QString::fromUtf8(*text));
}

QString TVersioning::ScriptName(std::int32_t _Version) {
    char buf[24];
    // A precision of 3 pads with zeros, so 7 gives SQL_007 and 1234 gives SQL_1234.
    std::snprintf(buf, sizeof buf, "SQL_%-3.3d", static_cast<int>(_Version));
    return QString::fromLatin1(buf);
}

QStringList TVersioning::SplitLines(const QString& _Text) {
    // CRLF is listed first, so "a\r\nb" gives two lines and not three with an empty one between
    // them.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = _Text.split(lineEnd);
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast(); // the line end of the last line, or an empty text
    }
    return lines;
}
