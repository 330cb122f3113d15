/*
 * Builds the throw-away home's environment, with HOME and each XDG folder under the temporary
 * folder, and copies it into this process's own variables.
 */
#include "tests/support/TBenchHome.h"

#include <QDir>

// QTemporaryDir replaces the trailing XXXXXX with a unique suffix and creates the folder.
TBenchHome::TBenchHome() : FDir(QDir::tempPath() + QStringLiteral("/marnox-bench-XXXXXX")) {}

void TBenchHome::Apply() const {
    const QProcessEnvironment env = Environment();
    for (const QString& key : env.keys()) {
        // Only this process and children started afterwards see the new values.
        qputenv(key.toLocal8Bit().constData(), env.value(key).toLocal8Bit());
    }
}

QProcessEnvironment TBenchHome::Environment() const {
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), Path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), Path() + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), Path() + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path());
    return env;
}
