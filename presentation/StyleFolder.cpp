/*
 * Creates a user's style folder on first use and fills it with the style files read from the
 * ":/styles/" resources. EnsureStyleFolder decides whether there is anything to do, creates the
 * path, then writes each name from ShippedStyleFiles through CopyShipped. The first failure stops
 * the loop and its text is returned.
 */
#include "presentation/StyleFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

const QStringList& ShippedStyleFiles() {
    static const QStringList files{QStringLiteral("GrayLite.style"),
                                   QStringLiteral("GrayDark.style"),
                                   QStringLiteral("RedLite.style")};
    return files;
}

namespace {

QString CopyShipped(const QString& _Name, const QDir& _Folder) {
    QFile source(QStringLiteral(":/styles/") + _Name);
    if (!source.open(QIODevice::ReadOnly)) {
        return QStringLiteral("Missing built-in style %1").arg(_Name);
    }
    // Written afresh rather than copied: a copy would keep the resource's read-only mode.
    QSaveFile target(_Folder.filePath(_Name));
    // QSaveFile writes to a temporary file and replaces the target only at commit, so a failed
    // write leaves no half-written style file behind.
    if (!target.open(QIODevice::WriteOnly) || target.write(source.readAll()) < 0 ||
        !target.commit()) {
        return QStringLiteral("Cannot write style file %1: %2")
            .arg(_Folder.filePath(_Name), target.errorString());
    }
    return {};
}

} // namespace

QString EnsureStyleFolder(const QString& _StyleFolder) {
    const QFileInfo info(_StyleFolder);
    // A symbolic link counts as present even when its target is missing, so a dangling link is
    // left alone instead of having a folder created through it.
    if (info.exists() || info.isSymLink()) {
        return {};
    }
    QDir folder(_StyleFolder);
    if (!QDir().mkpath(folder.absolutePath())) {
        return QStringLiteral("Cannot create the style folder %1").arg(_StyleFolder);
    }
    for (const QString& name : ShippedStyleFiles()) {
        if (QString error = CopyShipped(name, folder); !error.isEmpty()) {
            // This also deletes the files already written, so the folder is gone and the next call
            // starts over.
            folder.removeRecursively();
            return error;
        }
    }
    return {};
}
