/*
 * Reads the named file under the Qt resource folder ":/db/" whole; a file that cannot be opened
 * gives nothing.
 */
#include "storage/ResourceLoader.h"

#include <QFile>

TResourceLoader QtResourceLoader() {
    return [](const QString& _Name) -> std::optional<QByteArray> {
        QFile f(QStringLiteral(":/db/") + _Name);
        if (!f.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        return f.readAll();
    };
}
