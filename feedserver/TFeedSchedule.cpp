#include "feedserver/TFeedSchedule.h"

#include <QFile>

std::optional<TFeedSchedule> LoadFeedFile(const QString& _path, const TFeedParser& _parse,
                                          QString* _error) {
    QFile f(_path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (_error != nullptr) {
            *_error = QStringLiteral("%1: %2").arg(_path, f.errorString());
        }
        return std::nullopt;
    }
    QString error;
    auto schedule = _parse(f.readAll(), &error);
    if (!schedule && _error != nullptr) {
        *_error = QStringLiteral("%1: %2").arg(_path, error);
    }
    return schedule;
}
