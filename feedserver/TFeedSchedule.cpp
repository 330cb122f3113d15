/*
 * Opens the file, reads it whole and hands the bytes to the given parser. An open failure or a
 * parse failure comes back with the path in front of the message.
 */
#include "feedserver/TFeedSchedule.h"

#include <QFile>

std::optional<TFeedSchedule> LoadFeedFile(const QString& _Path, const TFeedParser& _Parse,
                                          QString* _Error) {
    QFile f(_Path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (_Error != nullptr) {
            *_Error = QStringLiteral("%1: %2").arg(_Path, f.errorString());
        }
        return std::nullopt;
    }
    QString error;
    auto schedule = _Parse(f.readAll(), &error);
    if (!schedule && _Error != nullptr) {
        *_Error = QStringLiteral("%1: %2").arg(_Path, error);
    }
    return schedule;
}
