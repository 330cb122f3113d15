// Faults that need a process of their own: kill -9 in the middle of a burst of saves, and the
// headless program started on a data folder it cannot write.
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "app/TMainController.h"
#include "storage/AppVersion.h"
#include "storage/TDM1.h"

namespace {

// Bounds every wait on a child process (start, output, finish and the qWaitFor polls), so a hung
// child fails an assertion instead of stalling the suite.
constexpr int WaitMs = 15000; // bounded; a healthy run needs a fraction of it
// The parent sets this to its data folder before re-running this binary; in a plain run of the
// suite it is unset and the child test skips.
constexpr const char* SaveLoopVariable = "MARNOX_SAVE_LOOP_DIR";

TDM1Options Options() {
    return TDM1Options{.ExePath = QStringLiteral("/opt/marnox/Marnox")};
}

// Not a test on its own: the child of KillDuringSavesKeepsEveryCommittedRow. It saves boards
// one after the other, each in one transaction as the relay objects do, and prints the count
// after each save has returned.
TEST(FaultChild, SavesUntilKilled) {
    const char* dir = std::getenv(SaveLoopVariable);
    if (dir == nullptr) {
        GTEST_SKIP() << "runs only as the child of the kill -9 test";
    }
    // The version check and dataset open happen before "ready", so every save in the loop runs on
    // an opened dataset.
    TDM1 dm(QString::fromLocal8Bit(dir), Options());
    dm.CheckVersion(VersionTextOf(GetAppVersion()));
    dm.OpenDataset();
    std::printf("ready\n");
    std::fflush(stdout);
    // The bound is far above the 100 saves the parent waits for; in practice the SIGKILL ends the
    // loop.
    for (int i = 1; i <= 1000000; ++i) {
        const QString id = QStringLiteral("M%1").arg(i);
        // Both writes share one transaction, which lets the parent check that a board row never
        // exists without its channel row.
        dm.Transaction([&] {
            dm.RelaisModuleAddorUpdate(id, QStringLiteral("board %1").arg(i));
            dm.RelaisCanalUpdate(id, QStringLiteral("C1"), 1, true);
        });
        // Printed only after Transaction has returned, then flushed because stdout to a pipe is
        // buffered and unflushed lines die with the process.
        std::printf("saved %d\n", i);
        std::fflush(stdout);
    }
}

TEST(FaultProcessTest, KillDuringSavesKeepsEveryCommittedRow) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Ends in a slash because the database file name is appended directly below.
    const QString data = tmp.path() + QStringLiteral("/data/");

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(SaveLoopVariable), data);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    int saved = 0;
    // Keeps only the latest count: "saved 57" sets saved to 57, since mid(6) drops the six
    // characters of "saved ".
    const auto read = [&] {
        while (child.canReadLine()) {
            const QByteArray line = child.readLine().trimmed();
            if (line.startsWith("saved ")) {
                saved = line.mid(6).toInt();
            }
        }
    };
    QObject::connect(&child, &QProcess::readyReadStandardOutput, read);
    // Re-runs this same test binary, filtered to the child test above.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=FaultChild.SavesUntilKilled")});
    ASSERT_TRUE(child.waitForStarted(WaitMs));
    // Waiting for 100 commits makes the kill land in a loop that is already busy; the child's
    // stderr is shown if it never gets there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved >= 100; }, WaitMs))
        << child.readAllStandardError().toStdString();

    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    // SIGKILL gives the child no chance to finish a transaction or clean up.
    ASSERT_TRUE(child.waitForFinished(WaitMs));
    read(); // what was printed before the kill: each count was committed before it was printed
    // QProcess reports an end by signal as CrashExit.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    ASSERT_GE(saved, 100);

    {
        // Read-write: a kill inside a transaction leaves a hot journal, which only a writer
        // may roll back (a read-only connection fails with "readonly database").
        SQLite::Database db((data + QStringLiteral("Marnox.rvx")).toStdString(),
                            SQLite::OPEN_READWRITE);
        EXPECT_EQ(db.execAndGet("pragma integrity_check").getString(), "ok");
        // At least, not equal: the kill can fall between a commit and its print, leaving one more
        // row than the last count read.
        EXPECT_GE(db.execAndGet("select count(*) from RELAIS_MODULE").getInt(), saved);
        EXPECT_GE(db.execAndGet("select count(*) from RELAIS_CANAL").getInt(), saved);
        // A save the kill cut short left nothing: every board has its channel row.
        EXPECT_EQ(db.execAndGet("select count(*) from RELAIS_MODULE").getInt(),
                  db.execAndGet("select count(*) from RELAIS_CANAL").getInt());
        // The last board the child reported must exist exactly once, e.g. saved 137 looks up
        // IdModule "M137".
        SQLite::Statement last(db, "select count(*) from RELAIS_MODULE where IdModule = ?");
        last.bind(1, QStringLiteral("M%1").arg(saved).toStdString());
        ASSERT_TRUE(last.executeStep());
        EXPECT_EQ(last.getColumn(0).getInt(), 1);
    }
    // And the program's own start accepts it.
    TDM1 dm(data, Options());
    EXPECT_NO_THROW(dm.CheckVersion(VersionTextOf(GetAppVersion())));
    EXPECT_NO_THROW(dm.OpenDataset());
}

struct TRun {
    // Stays -1 if the program did not end within WaitMs and was killed; set to -2 if it ended by a
    // signal.
    int ExitCode = -1;
    QStringList Lines;
};

// A fresh HOME and XDG folders keep the machine's own settings out of the run; port 1 is passed as
// the port.
TRun RunHeadless(const QString& _Home, const QString& _DataDir) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), _Home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), _Home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), _Home + QStringLiteral("/.local/share"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(MARNOX_EXE), {QStringLiteral("--headless"), QStringLiteral("--data-dir"),
                                         _DataDir, QStringLiteral("--port"), QStringLiteral("1")});
    TRun run;
    // On timeout the run is killed and returned with ExitCode -1 and no lines.
    if (!p.waitForFinished(WaitMs)) {
        p.kill();
        p.waitForFinished(WaitMs);
        return run;
    }
    run.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    run.Lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    return run;
}

// Output lines are tab-separated; the second field is the level and the rest the message. Exactly
// one error line must appear, e.g. "t\terror\tError Create Database …".
void ExpectDatabaseError(const TRun& _Run) {
    EXPECT_NE(_Run.ExitCode, 0);
    EXPECT_NE(_Run.ExitCode, -1) << "the program did not end by itself";
    QStringList errors;
    for (const QString& line : _Run.Lines) {
        // section(u'\t', 2) with no end keeps every field from the third on, so tabs inside a
        // message stay in it.
        if (line.section(u'\t', 1, 1) == QStringLiteral("error")) {
            errors << line.section(u'\t', 2);
        }
    }
    ASSERT_EQ(errors.size(), 1) << _Run.Lines.join(u'\n').toStdString();
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Error Create Database")))
        << errors[0].toStdString();
}

TEST(FaultProcessTest, DataFolderUnderAFileEndsTheHeadlessRunWithAnError) {
    // A folder that cannot be created, even by root: its parent is a plain file.
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // A plain file used as a parent folder makes the data folder impossible to create regardless
    // of permissions.
    const QString blocker = tmp.path() + QStringLiteral("/plain-file");
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    const TRun run =
        RunHeadless(tmp.path() + QStringLiteral("/home"), blocker + QStringLiteral("/data/"));
    ExpectDatabaseError(run);
    // The failed run must not have replaced or truncated the file in the way.
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "keep me");
}

TEST(FaultProcessTest, ReadOnlyDataFolderEndsTheHeadlessRunWithAnError) {
    // Root ignores the permission bits, so the read-only folder would not fail for it.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root writes into a read-only folder; the folder-under-a-file case "
                        "covers this path for root";
    }
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString data = tmp.path() + QStringLiteral("/data");
    ASSERT_TRUE(QDir().mkpath(data));
    {
        QFile f(data + QStringLiteral("/notes.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    // 0555 removes write for everyone; the mode is restored right after the run and before any
    // check, so the temporary folder can still be deleted.
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0555), 0);
    const TRun run = RunHeadless(tmp.path() + QStringLiteral("/home"), data + u'/');
    ::chmod(QFile::encodeName(data).constData(), 0755);
    ExpectDatabaseError(run);
    // Hidden files are listed too, so neither a database nor a lock file may have been left beside
    // notes.txt.
    EXPECT_EQ(QDir(data).entryList(QDir::Files | QDir::Hidden), QStringList{"notes.txt"});
}

// Two programs on one data folder: the second stops at once and touches nothing; once the
// first is killed, the next start takes its lock over.
TEST(FaultProcessTest, OneProgramPerDataFolderAndAKilledOnesLockTakenOver) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString home = tmp.path() + QStringLiteral("/home");
    const QString data = tmp.path() + QStringLiteral("/data/");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    const QStringList args{QStringLiteral("--headless"), QStringLiteral("--data-dir"), data,
                           QStringLiteral("--port"), QStringLiteral("1")};
    // The first and third programs get identical environment and arguments, so the third starts
    // exactly as the killed one did.
    const auto start = [&](QProcess& _P) {
        _P.setProcessEnvironment(env);
        _P.start(QStringLiteral(MARNOX_EXE), args);
        return _P.waitForStarted(WaitMs);
    };
    // Running: its first attempt (port 1 refuses) is logged once start-up is through.
    const auto running = [](QProcess& _P, QByteArray& _Out) {
        return QTest::qWaitFor(
            [&] {
                _Out += _P.readAllStandardOutput();
                return _Out.contains("\tlink\tfailed\t");
            },
            WaitMs);
    };

    QProcess first;
    ASSERT_TRUE(start(first));
    QByteArray firstOut;
    ASSERT_TRUE(running(first, firstOut)) << firstOut.toStdString();
    const QString settings = home + QStringLiteral("/.config/Quorbeck/Marnox.conf");
    const QByteArray settingsBefore = [&] {
        QFile f(settings);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }();

    // The second program gets the same home and data folder as the still-running first one.
    const TRun second = RunHeadless(home, data);
    EXPECT_EQ(second.ExitCode, 1);
    // Exactly one line: the refusal must be the only output.
    ASSERT_EQ(second.Lines.size(), 1) << second.Lines.join(u'\n').toStdString();
    EXPECT_EQ(second.Lines[0].section(u'\t', 1, 1), "error");
    EXPECT_TRUE(second.Lines[0].section(u'\t', 2).startsWith(
        QStringLiteral("Marnox is already running on the data folder %1 (process %2)")
            .arg(data)
            .arg(first.processId())))
        << second.Lines[0].toStdString();
    {
        QFile f(settings);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), settingsBefore) << "the second one wrote nothing";
    }

    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(WaitMs));
    // A SIGKILL gives the first program no chance to remove its lock file.
    ASSERT_TRUE(QFile::exists(data + QStringLiteral("marnox.lock"))) << "left behind";

    QProcess third;
    ASSERT_TRUE(start(third));
    QByteArray thirdOut;
    // The third start must reach the failed link attempt despite the stale lock.
    EXPECT_TRUE(running(third, thirdOut)) << thirdOut.toStdString();
    ::kill(static_cast<pid_t>(third.processId()), SIGTERM);
    ASSERT_TRUE(third.waitForFinished(WaitMs));
    EXPECT_EQ(third.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_FALSE(QFile::exists(data + QStringLiteral("marnox.lock"))) << "released at the end";
}

} // namespace
