/*
 * Lock first creates each missing level of the data folder, recording it in FCreated, then tries
 * the lock file once without waiting. Every path that ends without the lock drops the QLockFile
 * and removes the levels it made, so a refused or failed start leaves the disk as it found it;
 * Abandon does the same later.
 */
#include "storage/TDataFolderLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>

TDataFolderLock::TDataFolderLock(const QString& _Folder)
    : FFolder(QDir(_Folder).absolutePath()), FLockFilePath(FFolder + u'/' + FileName) {}

TDataFolderLock::~TDataFolderLock() = default;

bool TDataFolderLock::CreateFolder() {
    QStringList missing; // outermost first
    // Walks up from the folder until a level exists (a dangling link counts as existing),
    // prepending each one, so /a/b/c with only /a present gives [/a/b, /a/b/c].
    for (QString level = FFolder; !QFileInfo::exists(level) && !QFileInfo(level).isSymLink();) {
        missing.prepend(level);
        const QString parent = QFileInfo(level).path();
        // At the root, path() gives the level itself, so the walk stops there.
        if (parent == level) {
            break;
        }
        level = parent;
    }
    for (const QString& level : missing) {
        if (!QDir().mkdir(level)) {
            FErrorText = QStringLiteral("Cannot create the data folder %1").arg(FFolder);
            RemoveCreatedFolders();
            return false;
        }
        FCreated << level;
    }
    return true;
}

void TDataFolderLock::RemoveCreatedFolders() {
    // Removes the innermost level first and stops at the first one that will not go (for instance,
    // one that is not empty); the levels above it are forgotten and stay.
    while (!FCreated.isEmpty() && QDir().rmdir(FCreated.last())) {
        FCreated.removeLast();
    }
    FCreated.clear();
}

TDataFolderLock::TOutcome TDataFolderLock::Lock() {
    if (!CreateFolder()) {
        return TOutcome::dlFailed;
    }
    FLock = std::make_unique<QLockFile>(FLockFilePath);
    FLock->setStaleLockTime(0); // a live holder keeps it, however long it has run
    if (FLock->tryLock(0)) {
        return TOutcome::dlLocked;
    }
    // LockFailedError means a lock file is already there; any other error means the file could not
    // be written.
    if (FLock->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host;
        QString app;
        FLock->getLockInfo(&pid, &host, &app);
        // A lock naming this very process was left by an earlier one that had its number (a
        // restarted container); were it this process's own, its native lock would make the
        // removal fail.
        if (pid == QCoreApplication::applicationPid() &&
            (host.isEmpty() || host == QSysInfo::machineHostName()) &&
            FLock->removeStaleLockFile() && FLock->tryLock(0)) {
            return TOutcome::dlLocked;
        }
        FHolderPid = pid;
        FHolderHost = host;
        FLock.reset();
        RemoveCreatedFolders();
        return TOutcome::dlHeld;
    }
    FErrorText =
        FLock->error() == QLockFile::PermissionError
            ? QStringLiteral("Cannot create the lock file %1: permission denied").arg(FLockFilePath)
            : QStringLiteral("Cannot create the lock file %1").arg(FLockFilePath);
    FLock.reset();
    RemoveCreatedFolders();
    return TOutcome::dlFailed;
}

void TDataFolderLock::Abandon() {
    FLock.reset();
    RemoveCreatedFolders();
}
