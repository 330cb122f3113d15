// The data folder's lock: one holder at a time, locks of processes that are gone taken over,
// and the folder levels a lock made removed again when the start does not go on.
#include <functional>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "storage/TDataFolderLock.h"

namespace {

using TOutcome = TDataFolderLock::TOutcome;

// A lock file as QLockFile writes it: process id, its executable's name, host.
void WriteLockFile(const QString& _Folder, qint64 _Pid, const QString& _Host,
                   const QByteArray& _App = "marnox") {
    // The folder is created first because the lock file is written into it directly.
    ASSERT_TRUE(QDir().mkpath(_Folder));
    QFile f(_Folder + u'/' + TDataFolderLock::FileName);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The host line lets a test fake a lock taken on another machine.
    f.write(QByteArray::number(_Pid) + '\n' + _App + '\n' + _Host.toUtf8() + '\n');
}

// The id of a process that has ended.
qint64 GonePid() {
    // Running "true" to the end gives the id of a process that has ended. 999999 is used when no
    // id was reported.
    QProcess p;
    p.start(QStringLiteral("true"), {});
    EXPECT_TRUE(p.waitForFinished(5000));
    return p.processId() > 0 ? p.processId() : 999999;
}

TEST(DataFolderLockTest, OneHolderAtATimeAndLeftoversOfGoneProcessesTakenOver) {
    const QString host = QSysInfo::machineHostName();
    // This is the test executable's own file name, so a lock file can name this process exactly.
    const QByteArray self = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8();
    QProcess live; // a process that runs all along, under its own name
    live.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(live.waitForStarted(5000));
    const struct {
        const char* Name;
        std::function<void(const QString&)> Before; // what is in the folder already
        TOutcome Expected;
    } cases[] = {
        {"nothing", [](const QString&) {}, TOutcome::dlLocked},
        {"a lock of a process that has ended",
         [&](const QString& _F) { WriteLockFile(_F, GonePid(), host); }, TOutcome::dlLocked},
        {"a lock naming this process, which does not hold it (an earlier life with its number)",
         [&](const QString& _F) {
             // A lock file that names this process, which does not hold it through any lock
             // object, is taken over as a leftover.
             WriteLockFile(_F, QCoreApplication::applicationPid(), host, self);
         },
         TOutcome::dlLocked},
        {"a lock of a live process",
         [&](const QString& _F) { WriteLockFile(_F, live.processId(), host, "sleep"); },
         TOutcome::dlHeld},
        {"a lock whose number another program has now (the holder is gone)",
         [&](const QString& _F) { WriteLockFile(_F, live.processId(), host, "marnox"); },
         TOutcome::dlLocked},
        {"a lock from another machine",
         [&](const QString& _F) { WriteLockFile(_F, 1, "elsewhere"); }, TOutcome::dlHeld},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir tmp;
        const QString folder = tmp.path() + QStringLiteral("/data/");
        c.Before(folder);
        TDataFolderLock lock(folder);
        EXPECT_EQ(lock.Lock(), c.Expected);
        // The lock file exists in both outcomes: either this lock wrote it, or it was the holder's
        // already.
        EXPECT_TRUE(QFileInfo::exists(folder + TDataFolderLock::FileName));
        if (c.Expected == TOutcome::dlHeld) {
            // HolderPid comes from the existing file, so it is the other process and not this one.
            EXPECT_GT(lock.HolderPid(), 0);
            EXPECT_NE(lock.HolderPid(), QCoreApplication::applicationPid());
            continue;
        }
        // Held now: a second one is refused (another process is refused the same way).
        TDataFolderLock second(folder);
        EXPECT_EQ(second.Lock(), TOutcome::dlHeld);
        // The refused lock reports this process and host, read from the file the first lock wrote.
        EXPECT_EQ(second.HolderPid(), QCoreApplication::applicationPid());
        EXPECT_EQ(second.HolderHost(), host);
    }
    // The sleeping process is killed so it does not outlive the test.
    live.kill();
    live.waitForFinished(5000);
}

// The folder is given without a trailing slash here. Destroying the lock removes its file, and a
// new lock then succeeds.
TEST(DataFolderLockTest, ReleasedWithItsHolder) {
    QTemporaryDir tmp;
    const QString folder = tmp.path() + QStringLiteral("/data");
    {
        TDataFolderLock lock(folder);
        ASSERT_EQ(lock.Lock(), TOutcome::dlLocked);
    }
    EXPECT_FALSE(QFileInfo::exists(folder + u'/' + TDataFolderLock::FileName));
    TDataFolderLock again(folder);
    EXPECT_EQ(again.Lock(), TOutcome::dlLocked);
}

// Abandon removes only the levels this lock created. A failed Lock also removes any levels it made
// before failing, for example "kept/a" when the 300-character name cannot be created.
TEST(DataFolderLockTest, FoldersItMadeGoAgainWhenTheStartDoesNotGoOn) {
    QTemporaryDir tmp;
    const QString root = tmp.path();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/kept")));
    {
        QFile blocker(root + QStringLiteral("/plain-file"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const struct {
        const char* Name;
        QString Folder;
        TOutcome Expected;
    } cases[] = {
        {"three new levels, abandoned", root + QStringLiteral("/kept/a/b/c"), TOutcome::dlLocked},
        {"a level too long to create", root + QStringLiteral("/kept/a/") + QString(300, u'x'),
         TOutcome::dlFailed},
        {"under a plain file", root + QStringLiteral("/plain-file/data"), TOutcome::dlFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TDataFolderLock lock(c.Folder);
        EXPECT_EQ(lock.Lock(), c.Expected);
        if (c.Expected == TOutcome::dlLocked) {
            EXPECT_TRUE(QFileInfo(c.Folder).isDir());
            lock.Abandon();
        } else {
            EXPECT_FALSE(lock.ErrorText().isEmpty());
        }
        // After every case, the root holds only what was there before, hidden entries included.
        EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList({"kept", "plain-file"}));
        EXPECT_TRUE(QDir(root + QStringLiteral("/kept")).isEmpty())
            << "a level it did not make stays";
    }
    // A folder that was there stays, whatever the start does.
    TDataFolderLock lock(root + QStringLiteral("/kept"));
    ASSERT_EQ(lock.Lock(), TOutcome::dlLocked);
    lock.Abandon();
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/kept")).isDir());
    EXPECT_TRUE(QDir(root + QStringLiteral("/kept")).isEmpty());
}

} // namespace
