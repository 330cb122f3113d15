#pragma once
// One program per data folder. Two programs on one folder undo each other (each one's shutdown
// saves every row it loaded), so the program holds a lock file, "marnox.lock" (QLockFile), in
// its data folder for the whole run. A lock left by a process that is gone (killed, crashed,
// the machine restarted) is taken over; one held by a live process is not, whatever its age.

#include <memory>

#include <QString>
#include <QStringList>

class QLockFile;

class TDataFolderLock {
public:
    enum class TOutcome {
        dlLocked, // the lock is ours
        dlHeld,   // another live process holds it: HolderPid, HolderHost
        dlFailed, // the folder or the lock file cannot be made: ErrorText
    };

    // _Folder: the data folder (a final separator or not).
    explicit TDataFolderLock(const QString& _Folder);
    // Releases the lock (the lock file goes).
    ~TDataFolderLock();
    TDataFolderLock(const TDataFolderLock&) = delete;
    TDataFolderLock& operator=(const TDataFolderLock&) = delete;

    // Creates the folder with every missing level, then takes the lock. Unless the outcome is
    // dlLocked, the levels it created are removed again.
    TOutcome Lock();
    // After a start that failed later on: releases the lock and removes the folder levels
    // Lock created, those that are empty again.
    void Abandon();

    const QString& LockFilePath() const { return FLockFilePath; }
    // The holder as its lock file names it (dlHeld); 0 and "" when it cannot be read.
    qint64 HolderPid() const { return FHolderPid; }
    const QString& HolderHost() const { return FHolderHost; }
    // Why the lock could not be taken (dlFailed).
    const QString& ErrorText() const { return FErrorText; }

    static inline const QString FileName = QStringLiteral("marnox.lock");

private:
    bool CreateFolder();
    void RemoveCreatedFolders();

    QString FFolder;
    QString FLockFilePath;
    QStringList FCreated; // folder levels Lock made, outermost first
    std::unique_ptr<QLockFile> FLock;
    qint64 FHolderPid = 0;
    QString FHolderHost;
    QString FErrorText;
};
