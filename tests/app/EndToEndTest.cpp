// The whole program: marnox --headless with a simulated board and a prepared database,
// against marnox-feed playing a scripted race on 127.0.0.1. Checks the event log (the exact
// report bytes), the recording, and that SIGTERM shuts down the normal way. Race control: the
// operator's flags on standard input, the feed killed mid-race and the failsafe's flag.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include "app/TMainController.h"
#include "storage/AppVersion.h"
#include "storage/TDM1.h"
#include "tests/support/ReportBytes.h"
#include "tests/support/TLoopbackServer.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// The one bound for every wait below: start, each log condition, finishing, and the kill in the
// destructor. A condition that is met early ends its wait at once.
constexpr int WaitMs = 15000; // only a broken build gets near it

// Starts a program with its own HOME and collects its standard output line by line.
class TProgram {
public:
    // _InChild runs in the child before the program starts (standard streams, limits).
    TProgram(const QString& _Exe, const QStringList& _Args, const QString& _Home,
             const std::function<void()>& _InChild = {}) {
        // The child's HOME and XDG folders point into the test's folder. The settings therefore
        // land in home/.config/Quorbeck/Marnox.conf and the default data folder under
        // home/.local/share, which the checks below read back.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), _Home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), _Home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), _Home + QStringLiteral("/.local/share"));
        // The child gets no display. What the program does without one and without --headless is
        // what WithoutADisplayTheWindowFrontSaysSo checks.
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        FProcess.setProcessEnvironment(env);
        // Standard error is kept apart and is not read here, so Lines holds standard output only.
        FProcess.setProcessChannelMode(QProcess::SeparateChannels);
        // Read runs only while an event loop turns, which here means inside qWaitFor or qWait, so
        // Lines grows during the waits and never between them. The lambda holds this; TProgram
        // cannot be copied or moved because QProcess is a QObject, which keeps that pointer valid.
        QObject::connect(&FProcess, &QProcess::readyReadStandardOutput, [this] { Read(); });
        // The modifier runs in the forked child just before exec, so what it changes (descriptors,
        // signals, limits) holds only for the program that is started.
        if (_InChild) {
            FProcess.setChildProcessModifier(_InChild);
        }
        // Starting is asynchronous; Started() is what waits for it.
        FProcess.start(_Exe, _Args);
    }
    // A failed ASSERT that returns early still ends the child here, with SIGKILL. Each test
    // declares its QTemporaryDir before its programs, so the children are gone before the folder
    // is removed.
    ~TProgram() {
        if (FProcess.state() != QProcess::NotRunning) {
            FProcess.kill();
            FProcess.waitForFinished(WaitMs);
        }
    }

    bool Started() { return FProcess.waitForStarted(WaitMs); }
    // Waits for a line starting with _Prefix (after the time field for marnox's log).
    bool WaitFor(const std::function<bool(const QStringList&)>& _Done) {
        // _Done sees every line collected so far, not only the new ones. Callers that care about
        // what came after some point slice the list with mid.
        return QTest::qWaitFor([&] { return _Done(Lines); }, WaitMs);
    }
    // SIGTERM is how a service manager stops a service; after it, the tests expect a normal exit
    // with code 0.
    void Terminate() { ::kill(static_cast<pid_t>(FProcess.processId()), SIGTERM); }
    // Polls the state while processing events, so output that arrives before the exit is still
    // collected. What is left in the buffer at the end is read by the callers themselves.
    bool WaitFinished() {
        return QTest::qWaitFor([&] { return FProcess.state() == QProcess::NotRunning; }, WaitMs);
    }
    QProcess& Process() { return FProcess; }

    QStringList Lines;

private:
    void Read() {
        while (FProcess.canReadLine()) {
            // Only whole lines are taken, and chopped(1) drops the '\n'. A line whose end has not
            // arrived yet stays in the QProcess buffer until the next call.
            Lines << QString::fromUtf8(FProcess.readLine()).chopped(1);
        }
    }

    QProcess FProcess;
};

// The log lines of one kind, without their time field.
QStringList OfKind(const QStringList& _Lines, const QString& _Kind) {
    // For example, "12:00:01.234\tstate\tecNull\tecVert" becomes "state\tecNull\tecVert" and
    // matches the kind "state". A line without a tab has an empty rest and matches none of the
    // kinds asked for here. The kind stays in the result, which is why the expected lists start
    // with it.
    QStringList out;
    for (const QString& line : _Lines) {
        const QString rest = line.section(u'\t', 1);
        if (rest.section(u'\t', 0, 0) == _Kind) {
            out << rest;
        }
    }
    return out;
}

// One run of the whole chain. The relay rows are written first, the feed is started on a free
// port, and marnox is pointed at it. The checks wait until the log is complete before reading it.
TEST(EndToEndTest, ScriptedRaceSwitchesTheSimulatedBoard) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString home = tmp.path() + QStringLiteral("/home");
    const QString data = tmp.path() + QStringLiteral("/data/");
    const QString record = tmp.path() + QStringLiteral("/race.rec");

    // The board's configuration: channel 1 on under the green flag, channel 2 on under the
    // safety car and pulsing (long enough to outlast the test) under the red flag.
    {
        // The block ends dm before marnox starts, so the database object is gone before the
        // program opens the same folder.
        TDM1 dm(data, TDM1Options{.ExePath = QStringLiteral(MARNOX_EXE)});
        dm.CheckVersion(VersionTextOf(GetAppVersion()));
        dm.OpenDataset();
        // One row per channel, taken as actions[num - 1], and one column per state index etat 0 to
        // 5. All twelve pairs are written, so every state has an explicit action for both
        // channels.
        const int actions[2][6] = {{0, 1, 0, 0, 0, 0}, {0, 0, 1, 2, 0, 0}};
        for (int num = 1; num <= 2; ++num) {
            // The module identifier is the same one given to --simulate-board below.
            dm.RelaisCanalUpdate(QStringLiteral("ABCDE"), QStringLiteral("C%1").arg(num), num,
                                 true);
            for (int etat = 0; etat < 6; ++etat) {
                dm.RelaisActionUpdate(QStringLiteral("ABCDE"), num, etat, actions[num - 1][etat],
                                      600);
            }
        }
    }

    // Port 0 lets the system pick a free port. The feed names that port in its first output line,
    // which is read next.
    TProgram feed(QStringLiteral(MARNOX_FEED_EXE),
                  {QStringLiteral("--script"),
                   QStringLiteral(MARNOX_TEST_DATA) + QStringLiteral("/feeds/e2e-race.script"),
                   QStringLiteral("--port"), QStringLiteral("0")},
                  home);
    ASSERT_TRUE(feed.Started());
    ASSERT_TRUE(feed.WaitFor([](const QStringList& _L) { return !_L.isEmpty(); }));
    ASSERT_TRUE(feed.Lines[0].startsWith(QStringLiteral("listening 127.0.0.1:")));
    const QString port = feed.Lines[0].section(u':', 1);

    TProgram marnox(QStringLiteral(MARNOX_EXE),
                    {QStringLiteral("--headless"), QStringLiteral("--simulate-board"),
                     QStringLiteral("ABCDE"), QStringLiteral("--data-dir"), data,
                     QStringLiteral("--port"), port, QStringLiteral("--record"), record},
                    home);
    ASSERT_TRUE(marnox.Started());
    // Each line gives the old state, then the new one, so each new state is the next line's old
    // state: ecNull to ecVert, then ecJaune, ecRouge and ecStop.
    const QStringList expectedStates{
        QStringLiteral("state\tecNull\tecVert"), QStringLiteral("state\tecVert\tecJaune"),
        QStringLiteral("state\tecJaune\tecRouge"), QStringLiteral("state\tecRouge\tecStop")};
    // Both counts must be reached, so the checks below see a complete log. On a timeout, the whole
    // log is printed with the failure.
    ASSERT_TRUE(marnox.WaitFor([&](const QStringList& _L) {
        return OfKind(_L, QStringLiteral("state")).size() == expectedStates.size() &&
               OfKind(_L, QStringLiteral("report")).size() == 10;
    })) << marnox.Lines.join(u'\n').toStdString();

    const QStringList log = marnox.Lines;
    // The number after the identifier follows the :n suffix of --simulate-board, and a bare
    // identifier gives 2, as the listing test shows for "A".
    EXPECT_EQ(OfKind(log, QStringLiteral("board")), QStringList({"board\tarrived\tABCDE\t2"}));
    EXPECT_EQ(OfKind(log, QStringLiteral("link")),
              QStringList({QStringLiteral("link\tconnected\t127.0.0.1:") + port}));
    EXPECT_EQ(OfKind(log, QStringLiteral("state")), expectedStates);
    const auto report = [](const std::string& _Bytes) {
        return QStringLiteral("report\tABCDE\t") + QString::fromStdString(_Bytes);
    };
    // Two reports per change, one per channel: the arrival and four state changes make the ten
    // reports the wait asked for.
    EXPECT_EQ(OfKind(log, QStringLiteral("report")),
              QStringList({
                  report(OFF1), // arrival: READY's actions
                  report(OFF2),
                  report(ON1), // GREEN FLAG
                  report(OFF2),
                  report(OFF1), // SAFETY CAR
                  report(ON2),
                  report(OFF1), // RED FLAG: channel 2 pulses
                  report(ON2),
                  report(OFF1), // STOP
                  report(OFF2),
              }));
    // The count is asserted before indexing. races[1] is then compared in full: event, session,
    // flag text and the state it gave.
    const QStringList races = OfKind(log, QStringLiteral("race"));
    ASSERT_EQ(races.size(), 5);
    EXPECT_EQ(races[1], "race\tESSAIS E2E\tMANCHE 1\tGREEN FLAG\tecVert");
    EXPECT_TRUE(OfKind(log, QStringLiteral("error")).isEmpty());
    // The field that OfKind drops must be a time in the form HH:mm:ss.zzz on every line, the late
    // lines included.
    for (const QString& line : log) {
        EXPECT_TRUE(
            QTime::fromString(line.section(u'\t', 0, 0), QStringLiteral("HH:mm:ss.zzz")).isValid())
            << line.toStdString();
    }
    // The greeting reached the timing software.
    EXPECT_TRUE(feed.WaitFor([](const QStringList& _L) {
        // The feed logs each line it gets from marnox with "\treceived\t". This wait makes sure
        // two such lines exist before they are indexed.
        return _L.filter(QStringLiteral("\treceived\t")).size() >= 2;
    }));
    const QStringList received = feed.Lines.filter(QStringLiteral("\treceived\t"));
    EXPECT_TRUE(received[0].endsWith(QStringLiteral("\t$3")));
    EXPECT_TRUE(received[1].endsWith(QStringLiteral("\t$6")));

    // SIGTERM: the normal shutdown, exit code 0.
    marnox.Terminate();
    ASSERT_TRUE(marnox.WaitFinished());
    EXPECT_EQ(marnox.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(marnox.Process().exitCode(), 0);
    // Output still buffered when the process ended is appended here. A trailing '\n' adds an empty
    // element, which OfKind ignores, so the disconnect is the last link line.
    marnox.Lines << QString::fromUtf8(marnox.Process().readAllStandardOutput()).split(u'\n');
    EXPECT_EQ(OfKind(marnox.Lines, QStringLiteral("link")).constLast(),
              QStringLiteral("link\tdisconnected\t127.0.0.1:") + port);

    // Settings written, the run's overrides not among them.
    QSettings settings(home + QStringLiteral("/.config/Quorbeck/Marnox.conf"),
                       QSettings::IniFormat);
    // Path is the default data folder of this HOME and not the --data-dir that was given, and
    // KorvanPort is 14000 and not the feed's port.
    EXPECT_EQ(settings.value(QStringLiteral("Path")).toString(),
              home + QStringLiteral("/.local/share/Quorbeck/Marnox/"));
    EXPECT_EQ(settings.value(QStringLiteral("KorvanIP")).toString(), "127.0.0.1");
    EXPECT_EQ(settings.value(QStringLiteral("KorvanPort")).toString(), "14000");
    EXPECT_EQ(settings.value(QStringLiteral("ReconnexionAuto")).toString(), "-1");
    EXPECT_EQ(settings.value(QStringLiteral("Lang")).toString(), "en");
    EXPECT_EQ(settings.value(QStringLiteral("LancerAuDemarrage")).toString(), "-1");
    // A service never makes the desktop start a window at login, whatever the setting says.
    EXPECT_FALSE(QFile::exists(home + QStringLiteral("/.config/autostart/marnox.desktop")));

    // The relay configuration was saved: the module row exists now.
    {
        // Opened after marnox exited, so the count sees what the program wrote. Before the run,
        // the test itself wrote only channel and action rows.
        TDM1 dm(data, TDM1Options{.ExePath = QStringLiteral(MARNOX_EXE)});
        SQLite::Statement q(dm.FDConnection1(),
                            "select count(*) from RELAIS_MODULE where IdModule = 'ABCDE'");
        ASSERT_TRUE(q.executeStep());
        EXPECT_EQ(q.getColumn(0).getInt(), 1);
    }

    // The recording holds every line received, the other block kinds included.
    QFile rec(record);
    ASSERT_TRUE(rec.open(QIODevice::ReadOnly));
    const QString recorded = QString::fromUtf8(rec.readAll());
    // The header comes first. Each recorded line follows a tab and ends with "\n" alone, whatever
    // line end it was sent with.
    EXPECT_TRUE(recorded.startsWith(QStringLiteral("# marnox-feed recording ")));
    EXPECT_TRUE(recorded.contains(QStringLiteral("\t*** PASSINGS BEGIN ***\n")));
    EXPECT_TRUE(recorded.contains(QStringLiteral("\tEssais e2e;Manche 1;4;0;0;0;STOP;\n")));
}

// Declared here because the next test uses it before its definition further down.
QByteArray FileBytes(const QString& _Path);

// The same chain with the RMonitor protocol. The feed replays a recording instead of a script, and
// the board must follow the flags it carries, past the records that cannot be read.
TEST(EndToEndTest, AnRMonitorRecordingReplayedSwitchesTheSimulatedBoard) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString home = tmp.path() + QStringLiteral("/home");
    const QString data = tmp.path() + QStringLiteral("/data/");
    const QString record = tmp.path() + QStringLiteral("/session.rec");

    // Channel 1 on under the green flag, channel 2 on under the safety car and the red flag.
    {
        TDM1 dm(data, TDM1Options{.ExePath = QStringLiteral(MARNOX_EXE)});
        dm.CheckVersion(VersionTextOf(GetAppVersion()));
        dm.OpenDataset();
        // Channel 2 has 1 in both of its columns here, so the red flag's reports match the safety
        // car's: OFF1 then ON2 for both, as the expected list shows.
        const int actions[2][6] = {{0, 1, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0}};
        for (int num = 1; num <= 2; ++num) {
            dm.RelaisCanalUpdate(QStringLiteral("ABCDE"), QStringLiteral("C%1").arg(num), num,
                                 true);
            for (int etat = 0; etat < 6; ++etat) {
                dm.RelaisActionUpdate(QStringLiteral("ABCDE"), num, etat, actions[num - 1][etat],
                                      0);
            }
        }
    }

    TProgram feed(QStringLiteral(MARNOX_FEED_EXE),
                  {QStringLiteral("--protocol"), QStringLiteral("rmonitor"),
                   QStringLiteral("--replay"),
                   QStringLiteral(MARNOX_TEST_DATA) + QStringLiteral("/feeds/e2e-rmonitor.rec"),
                   QStringLiteral("--port"), QStringLiteral("0")},
                  home);
    ASSERT_TRUE(feed.Started());
    ASSERT_TRUE(feed.WaitFor([](const QStringList& _L) { return !_L.isEmpty(); }));
    ASSERT_TRUE(feed.Lines[0].startsWith(QStringLiteral("listening 127.0.0.1:")));
    const QString port = feed.Lines[0].section(u':', 1);

    TProgram marnox(QStringLiteral(MARNOX_EXE),
                    {QStringLiteral("--headless"), QStringLiteral("--simulate-board"),
                     QStringLiteral("ABCDE"), QStringLiteral("--data-dir"), data,
                     QStringLiteral("--port"), port, QStringLiteral("--protocol"),
                     QStringLiteral("rmonitor"), QStringLiteral("--record"), record},
                    home);
    ASSERT_TRUE(marnox.Started());
    // This replay ends in ecDamier, where the first test's script ends in ecStop.
    const QStringList expectedStates{
        QStringLiteral("state\tecNull\tecVert"), QStringLiteral("state\tecVert\tecJaune"),
        QStringLiteral("state\tecJaune\tecRouge"), QStringLiteral("state\tecRouge\tecDamier")};
    // The race count is part of the wait, so the checks do not start while race lines are still
    // arriving.
    ASSERT_TRUE(marnox.WaitFor([&](const QStringList& _L) {
        return OfKind(_L, QStringLiteral("state")).size() == expectedStates.size() &&
               OfKind(_L, QStringLiteral("report")).size() == 10 &&
               OfKind(_L, QStringLiteral("race")).size() == 7;
    })) << marnox.Lines.join(u'\n').toStdString();

    const QStringList log = marnox.Lines;
    EXPECT_EQ(OfKind(log, QStringLiteral("state")), expectedStates);
    const auto report = [](const std::string& _Bytes) {
        return QStringLiteral("report\tABCDE\t") + QString::fromStdString(_Bytes);
    };
    EXPECT_EQ(OfKind(log, QStringLiteral("report")),
              QStringList({
                  report(OFF1), // arrival: READY's actions
                  report(OFF2),
                  report(ON1), // Green
                  report(OFF2),
                  report(OFF1), // Yellow
                  report(ON2),
                  report(OFF1), // Red
                  report(ON2),
                  report(OFF1), // Finish
                  report(OFF2),
              }));
    const QStringList races = OfKind(log, QStringLiteral("race"));
    // The flag field is logged as received, padding included: six spaces when there is no flag,
    // and "Green " with its trailing space. "White " leaves the state at ecVert, as the first
    // error says.
    EXPECT_EQ(races[0], "race\tCIRCUIT, E2E\tHEAT 1\t      \tecNull");
    EXPECT_EQ(races[1], "race\tCIRCUIT, E2E\tHEAT 1\tGreen \tecVert");
    EXPECT_EQ(races[2], "race\tCIRCUIT, E2E\tHEAT 1\tWhite \tecVert");
    EXPECT_EQ(races[3], "race\tCIRCUIT, E2E\tHEAT 1\tyellow\tecJaune");
    // The unknown word and the two records that cannot be read, each said once; the link
    // stayed up through them.
    const QStringList errors = OfKind(log, QStringLiteral("error"));
    // The count is asserted before errors[1] and errors[2] are read.
    ASSERT_EQ(errors.size(), 3) << log.join(u'\n').toStdString();
    EXPECT_EQ(errors[0], "error\tUnknown race flag \"White \": the state stays ecVert");
    EXPECT_TRUE(errors[1].startsWith(
        QStringLiteral("error\tRMonitor record skipped (control characters or binary data)")));
    EXPECT_TRUE(errors[2].startsWith(
        QStringLiteral("error\tRMonitor record skipped (flag field empty or too long)")));
    // Exactly one link line, so the unreadable records never dropped the connection.
    EXPECT_EQ(OfKind(log, QStringLiteral("link")),
              QStringList({QStringLiteral("link\tconnected\t127.0.0.1:") + port}));

    marnox.Terminate();
    ASSERT_TRUE(marnox.WaitFinished());
    EXPECT_EQ(marnox.Process().exitCode(), 0);
    // RMonitor is only read: the timing software received nothing.
    EXPECT_TRUE(feed.Lines.filter(QStringLiteral("\treceived\t")).isEmpty());
    // The recording holds every line, the one with control characters escaped.
    const QString recorded = QString::fromUtf8(FileBytes(record));
    // The skipped record's control bytes are written as backslash-x escapes, so the recording
    // stays text. The quoted $J record is kept exactly as received.
    EXPECT_TRUE(
        recorded.contains(QStringLiteral("\t$J,\"7\",\"00:01:02.345\",\"00:01:02.345\"\n")));
    EXPECT_TRUE(recorded.contains(QStringLiteral("\t$F,7,\"00:09:58\\x00\\x01garbage\n")));
}

// marnox --headless against a loopback server, with the recording in _Record and one simulated
// board; _InChild prepares the child.
std::unique_ptr<TProgram> StartHeadless(const QString& _Dir, quint16 _Port, const QString& _Record,
                                        const std::function<void()>& _InChild = {}) {
    // Home and data both live under _Dir, as home/ and data/, and the port goes on the command
    // line as a number.
    return std::make_unique<TProgram>(
        QStringLiteral(MARNOX_EXE),
        QStringList{QStringLiteral("--headless"), QStringLiteral("--simulate-board"),
                    QStringLiteral("ABCDE"), QStringLiteral("--data-dir"),
                    _Dir + QStringLiteral("/data"), QStringLiteral("--port"),
                    QString::number(_Port), QStringLiteral("--record"), _Record},
        _Dir + QStringLiteral("/home"), _InChild);
}

// Returns an empty array when the file cannot be opened, so a poll that starts before the
// recording exists simply reads false.
QByteArray FileBytes(const QString& _Path) {
    QFile f(_Path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Both cases run in one test, and each case gets its own folder, server and program.
TEST(EndToEndTest, AStandardOutputNobodyReadsNeverEndsTheProgram) {
    // A pipe whose reader has gone (every write fails with SIGPIPE, which ended the program at
    // its first log line), or no standard output at all.
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "pipe without a reader" : "standard output closed");
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        TLoopbackServer server;
        // Both ends get O_CLOEXEC. In the child, only the copy that dup2 puts on standard output
        // survives exec, since dup2 does not carry the flag over.
        int fds[2] = {-1, -1};
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ::close(fds[0]);
        // The read end is already closed, so from the child's start the pipe has no reader.
        const int writeEnd = fds[1];
        const QString record = tmp.path() + QStringLiteral("/feed.rec");
        std::unique_ptr<TProgram> marnox =
            StartHeadless(tmp.path(), server.Port(), record, [pipe, writeEnd] {
                if (pipe) {
                    ::dup2(writeEnd, STDOUT_FILENO);
                } else {
                    ::close(STDOUT_FILENO);
                }
            });
        ASSERT_TRUE(marnox->Started());
        ::close(writeEnd);
        // Connected (its log line written by then), lines received and recorded.
        QTcpSocket* peer = server.WaitPeer(0);
        // A peer means marnox connected, and its connected log line was written by then, into the
        // dead pipe or the closed descriptor.
        ASSERT_NE(peer, nullptr);
        // The lines use CRLF endings. The recording stores each line after a tab with "\n" alone,
        // so finding "\tsecond line\n" shows both lines arrived.
        TLoopbackServer::Send(peer, "first line\r\nsecond line\r\n");
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return FileBytes(record).contains("\tsecond line\n"); }, WaitMs));
        // Still running after several writes to an output nobody reads.
        EXPECT_EQ(marnox->Process().state(), QProcess::Running);

        marnox->Terminate();
        ASSERT_TRUE(marnox->WaitFinished());
        EXPECT_EQ(marnox->Process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(marnox->Process().exitCode(), 0);
        // The normal shutdown ran: the settings were written.
        QSettings settings(tmp.path() + QStringLiteral("/home/.config/Quorbeck/Marnox.conf"),
                           QSettings::IniFormat);
        // The stored port is the default 14000 and not server.Port(), so the run's --port was not
        // saved.
        EXPECT_EQ(settings.value(QStringLiteral("KorvanPort")).toString(), "14000");
    }
}

// A full disk for the recording only. Marnox must report the failed write once and keep turning
// race blocks into states.
TEST(EndToEndTest, ARecordingThatCannotBeWrittenIsReportedOnceAndTheRaceGoesOn) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    TLoopbackServer server;
    // The file-size limit makes every write past it fail (EFBIG), as a full disk would; the
    // recording starts just below it, every other file of the run stays far below.
    constexpr rlim_t Limit = 1024 * 1024;
    const QString record = tmp.path() + QStringLiteral("/feed.rec");
    {
        QFile f(record);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Limit - 200 = 1048376 bytes are already there before the program starts, which leaves it
        // 200 bytes of room.
        ASSERT_EQ(f.write(QByteArray(Limit - 200, '#')), qint64(Limit - 200));
    }
    // Ignoring SIGXFSZ turns a write past the limit into a failing write with EFBIG instead of a
    // killed process. The soft and hard limits are both Limit, so the program cannot raise them.
    std::unique_ptr<TProgram> marnox = StartHeadless(tmp.path(), server.Port(), record, [] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{Limit, Limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    ASSERT_TRUE(marnox->Started());
    QTcpSocket* peer = server.WaitPeer(0);
    ASSERT_NE(peer, nullptr);
    QByteArray lines;
    // Each line is 27 bytes for i below 10 and 28 bytes above: 2790 bytes in all, far past the 200
    // bytes of room.
    for (int i = 0; i < 100; ++i) {
        lines += "passing " + QByteArray::number(i) + ";1;00:01:02.345;\r\n";
    }
    TLoopbackServer::Send(peer, lines +
                                    "*** RACE INFORMATION BEGIN ***\r\nE;M;0;0;0;0;GREEN FLAG;\r\n"
                                    "*** RACE INFORMATION END ***\r\n");
    // A state line shows that the race block after the passings was acted on, even though
    // recording was failing.
    ASSERT_TRUE(marnox->WaitFor([](const QStringList& _L) {
        return !OfKind(_L, QStringLiteral("state")).isEmpty();
    })) << marnox->Lines.join(u'\n').toStdString();
    // A second batch after the failure. The single error checked below shows the failure was not
    // reported again.
    TLoopbackServer::Send(peer, lines);
    TLoopbackServer::Send(peer, "*** RACE INFORMATION BEGIN ***\r\nE;M;0;0;0;0;STOP;\r\n"
                                "*** RACE INFORMATION END ***\r\n");
    // Two state lines, so the STOP block was handled as well.
    ASSERT_TRUE(marnox->WaitFor([](const QStringList& _L) {
        return OfKind(_L, QStringLiteral("state")).size() == 2;
    })) << marnox->Lines.join(u'\n').toStdString();

    const QStringList errors = OfKind(marnox->Lines, QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
    // The text ends with the system's own message for EFBIG, taken from strerror, so the check
    // holds with any C library.
    EXPECT_EQ(errors[0].toStdString(), "error\tCannot record the feed, recording stopped: " +
                                           std::string(std::strerror(EFBIG)));
    // The file never grew past the limit, counting the pre-filled part.
    EXPECT_LE(QFileInfo(record).size(), qint64(Limit));
    marnox->Terminate();
    ASSERT_TRUE(marnox->WaitFinished());
    EXPECT_EQ(marnox->Process().exitCode(), 0);
}

// A host of 100000 letters is neither an address nor a name the program accepts. It must end with
// code 2 and write nothing to standard output.
TEST(EndToEndTest, AHostThatIsNoAddressNorHostNameEndsTheCommandLineWith2) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), tmp.path());
    p.setProcessEnvironment(env);
    // A single argument may be 128 KiB on Linux.
    p.start(QStringLiteral(MARNOX_EXE),
            {QStringLiteral("--headless"), QStringLiteral("--host"), QString(100000, u'a')});
    ASSERT_TRUE(p.waitForFinished(WaitMs));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 2);
    const QByteArray err = p.readAllStandardError();
    // One line under 300 bytes, so the message does not repeat the 100000-character argument.
    EXPECT_EQ(err.count('\n'), 1);
    EXPECT_LT(err.size(), 300);
    EXPECT_TRUE(err.contains("--host wants an IPv4 address or a host name")) << err.constData();
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
}

TEST(EndToEndTest, HeadlessCommandsAndTheBoardListing) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString home = tmp.path() + QStringLiteral("/home");
    // Drops the time field of every line but, unlike OfKind, keeps all kinds.
    const auto withoutTime = [](const QStringList& _Lines) {
        QStringList out;
        for (const QString& line : _Lines) {
            out << line.section(u'\t', 1);
        }
        return out;
    };

    // --list-boards: the boards plugged in now, the first of an identifier listed; no data
    // folder, no settings.
    TProgram list(QStringLiteral(MARNOX_EXE),
                  {QStringLiteral("--list-boards"), QStringLiteral("--simulate-board"),
                   QStringLiteral("A:8"), QStringLiteral("--simulate-board"), QStringLiteral("A"),
                   QStringLiteral("--simulate-board"), QStringLiteral("QQ:4")},
                  home);
    ASSERT_TRUE(list.Started());
    ASSERT_TRUE(list.WaitFinished());
    // Reads the output left in the buffer at exit, split without empty parts.
    list.Lines << QString::fromUtf8(list.Process().readAllStandardOutput())
                      .split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(list.Process().exitCode(), 0);
    // Only simulated paths are compared, so boards that are really plugged in do not matter. Paths
    // follow the order of the arguments, and the second "A" is ignored because simulated:1 already
    // has its identifier. The last field has one digit per channel: 8, 2 and 4.
    EXPECT_EQ(withoutTime(list.Lines.filter(QStringLiteral("simulated:"))),
              QStringList({"board\tlisted\tA\t8\t00000000\tsimulated:1",
                           "board\tignored\tA\t2\t00\tsimulated:2",
                           "board\tlisted\tQQ\t4\t0000\tsimulated:3"}));
    // Listing created nothing, not even the home folder.
    EXPECT_FALSE(QDir(home).exists());

    TProgram none(QStringLiteral(MARNOX_EXE), {QStringLiteral("--list-boards")}, home);
    ASSERT_TRUE(none.Started());
    ASSERT_TRUE(none.WaitFinished());
    // Empty output means there is no board at all, real or simulated, and then the exit code must
    // be 2.
    if (none.Process().readAllStandardOutput().isEmpty()) {
        EXPECT_EQ(none.Process().exitCode(), 2) << "no board plugged in";
    } // else a real board is plugged into this machine: exit 0, not for this test to judge

    // Commands on standard input, answered in the event log.
    TProgram marnox(QStringLiteral(MARNOX_EXE),
                    {QStringLiteral("--headless"), QStringLiteral("--simulate-board"),
                     QStringLiteral("A:8"), QStringLiteral("--simulate-board"), QStringLiteral("A"),
                     QStringLiteral("--data-dir"), tmp.path() + QStringLiteral("/data"),
                     QStringLiteral("--port"), QStringLiteral("1")},
                    home);
    ASSERT_TRUE(marnox.Started());
    // Waits until one line, without its time, equals _Line exactly.
    const auto has = [&marnox, &withoutTime](const QString& _Line) {
        return marnox.WaitFor(
            [&](const QStringList& _L) { return withoutTime(_L).contains(_Line); });
    };
    // At start, the ignored board is logged with its identifier alone; the boards command then
    // lists it in full.
    ASSERT_TRUE(has(QStringLiteral("board\tignored\tA")));
    marnox.Process().write("boards\n");
    ASSERT_TRUE(has(QStringLiteral("board\tignored\tA\t2\t00\tsimulated:2")));
    EXPECT_TRUE(withoutTime(marnox.Lines)
                    .contains(QStringLiteral("board\tlisted\tA\t8\t00000000\tsimulated:1")));
    // The first rename names two boards by their identifier and fails. The second names one board
    // by its path and succeeds. The CRLF of the first command is read like a LF.
    marnox.Process().write("rename A TWIN2\r\nrename simulated:2 TWIN2\n");
    // Once renamed, the formerly ignored board is no longer a duplicate and arrives as TWIN2 with
    // its 2 channels.
    ASSERT_TRUE(has(QStringLiteral("board\tarrived\tTWIN2\t2")));
    EXPECT_TRUE(withoutTime(marnox.Lines)
                    .contains(QStringLiteral("error\tSeveral boards have that identifier: name "
                                             "the board by its path.")));
    EXPECT_TRUE(withoutTime(marnox.Lines).contains(QStringLiteral("board\trenamed\tA\tTWIN2")));
    marnox.Process().write("frob\nrename A\n");
    // Three errors in all: the ambiguous rename, then these two.
    ASSERT_TRUE(marnox.WaitFor(
        [](const QStringList& _L) { return OfKind(_L, QStringLiteral("error")).size() == 3; }));
    const QStringList errors = OfKind(marnox.Lines, QStringLiteral("error"));
    EXPECT_TRUE(errors[1].startsWith(QStringLiteral("error\tunknown command 'frob'")));
    EXPECT_TRUE(errors[2].startsWith(QStringLiteral("error\tmalformed command 'rename A'")));

    // The end of input changes nothing: the service runs on and stops on SIGTERM.
    marnox.Process().closeWriteChannel();
    // The end of input is given 300 ms to have any effect before the state is checked.
    QTest::qWait(300);
    EXPECT_EQ(marnox.Process().state(), QProcess::Running);
    marnox.Terminate();
    ASSERT_TRUE(marnox.WaitFinished());
    EXPECT_EQ(marnox.Process().exitCode(), 0);
}

// Without --headless and without any display, the program must fail at once. It writes one line to
// standard error that points to --headless, and it must not have created its settings folder.
TEST(EndToEndTest, WithoutADisplayTheWindowFrontSaysSo) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM is removed too, so nothing in the test environment can give the window front
    // a platform to open on.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        env.remove(QString::fromLatin1(name));
    }
    env.insert(QStringLiteral("HOME"), tmp.path());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(MARNOX_EXE), {});
    ASSERT_TRUE(p.waitForFinished(WaitMs));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(p.exitCode(), 0);
    const QStringList err =
        QString::fromUtf8(p.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(err.size(), 1);
    EXPECT_TRUE(err[0].contains(QStringLiteral("--headless")));
    EXPECT_FALSE(QDir(tmp.path() + QStringLiteral("/.config")).exists());
}

// Manual flags, timing's flags and the failsafe compete for one board, while the feed loops green
// blocks, dies and comes back on the same port.
TEST(EndToEndTest, RaceControlOnStandardInputAndTheFailsafeWhenTheFeedDies) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString home = tmp.path() + QStringLiteral("/home");
    const QString data = tmp.path() + QStringLiteral("/data/");
    // Channel 1 on under the green flag, channel 2 under the red flag.
    {
        TDM1 dm(data, TDM1Options{.ExePath = QStringLiteral(MARNOX_EXE)});
        dm.CheckVersion(VersionTextOf(GetAppVersion()));
        dm.OpenDataset();
        const int actions[2][6] = {{0, 1, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0}};
        for (int num = 1; num <= 2; ++num) {
            dm.RelaisCanalUpdate(QStringLiteral("ABCDE"), QStringLiteral("C%1").arg(num), num,
                                 true);
            for (int etat = 0; etat < 6; ++etat) {
                dm.RelaisActionUpdate(QStringLiteral("ABCDE"), num, etat, actions[num - 1][etat],
                                      0);
            }
        }
    }
    // The port value is left off so the same arguments can start the feed again later, on the port
    // it had at first.
    const QStringList feedArgs{QStringLiteral("--script"),
                               QStringLiteral(MARNOX_TEST_DATA) +
                                   QStringLiteral("/feeds/e2e-green-loop.script"),
                               QStringLiteral("--loop"), QStringLiteral("--port")};
    // Held in a unique_ptr so the feed can be killed, destroyed and replaced in the middle of the
    // test.
    auto feed = std::make_unique<TProgram>(QStringLiteral(MARNOX_FEED_EXE),
                                           feedArgs + QStringList{QStringLiteral("0")}, home);
    ASSERT_TRUE(feed->Started());
    ASSERT_TRUE(feed->WaitFor([](const QStringList& _L) { return !_L.isEmpty(); }));
    const QString port = feed->Lines[0].section(u':', 1);

    TProgram marnox(QStringLiteral(MARNOX_EXE),
                    {QStringLiteral("--headless"), QStringLiteral("--simulate-board"),
                     QStringLiteral("ABCDE"), QStringLiteral("--data-dir"), data,
                     QStringLiteral("--port"), port},
                    home);
    ASSERT_TRUE(marnox.Started());
    const auto report = [](const std::string& _Bytes) {
        return QStringLiteral("report\tABCDE\t") + QString::fromStdString(_Bytes);
    };
    // Each step: what standard input gets (may be empty), the flag line it ends with and the
    // two reports that follow it.
    qsizetype mark = 0;
    // Lines before mark are ignored, here and in the checks that follow a step. The wait asks for
    // at least two reports and the check for exactly the two given, so a third report since the
    // mark fails the step.
    const auto step = [&](const QByteArray& _Input, const QString& _Flag, const std::string& _One,
                          const std::string& _Two) {
        mark = marnox.Lines.size();
        if (!_Input.isEmpty()) {
            marnox.Process().write(_Input);
        }
        const bool done = marnox.WaitFor([&](const QStringList& _L) {
            const QStringList since = _L.mid(mark);
            return OfKind(since, QStringLiteral("flag")).contains(_Flag) &&
                   OfKind(since, QStringLiteral("report")).size() >= 2;
        });
        EXPECT_TRUE(done) << _Flag.toStdString() << "\n"
                          << marnox.Lines.mid(mark).join(u'\n').toStdString();
        EXPECT_EQ(OfKind(marnox.Lines.mid(mark), QStringLiteral("report")),
                  QStringList({report(_One), report(_Two)}))
            << _Flag.toStdString();
        return done;
    };
    // Timing's green: the board shows it, whether it arrived before the first block or after.
    ASSERT_TRUE(marnox.WaitFor([&](const QStringList& _L) {
        const QStringList reports = OfKind(_L, QStringLiteral("report"));
        // The last two reports are compared, not the reports since a mark. If the board arrived
        // before the green, the arrival gives OFF1, OFF2 and then green gives ON1, OFF2; if it
        // arrived after, the arrival itself gives ON1, OFF2.
        return OfKind(_L, QStringLiteral("flag"))
                   .contains(QStringLiteral("flag\ttiming\tecVert")) &&
               reports.size() >= 2 &&
               reports.mid(reports.size() - 2) == QStringList({report(ON1), report(OFF2)});
    })) << marnox.Lines.join(u'\n').toStdString();

    // The operator's red flag, held while green blocks keep coming; then timing again.
    ASSERT_TRUE(step("flag RED FLAG\n", QStringLiteral("flag\tmanual\tecRouge"), OFF1, ON2));
    // Counted after the manual red, so that two more race lines prove timing's green blocks keep
    // arriving while the red is held.
    const qsizetype races = OfKind(marnox.Lines, QStringLiteral("race")).size();
    ASSERT_TRUE(marnox.WaitFor([&](const QStringList& _L) {
        return OfKind(_L, QStringLiteral("race")).size() >= races + 2;
    }));
    // Still only the step's two reports, so those green blocks did not move the board.
    EXPECT_EQ(OfKind(marnox.Lines.mid(mark), QStringLiteral("report")).size(), 2);
    ASSERT_TRUE(step("flag timing\n", QStringLiteral("flag\ttiming\tecVert"), ON1, OFF2));

    // Bad input changes nothing; the failsafe: the red flag after 2 s without race information
    // (room for a busy machine between blocks).
    marnox.Process().write("flag BLUE\nfailsafe RED FLAG -1\nfailsafe RED FLAG 2\n");
    // The failsafe setting is logged as its state and its number of seconds.
    ASSERT_TRUE(marnox.WaitFor([](const QStringList& _L) {
        return OfKind(_L, QStringLiteral("failsafe"))
            .contains(QStringLiteral("failsafe\tecRouge\t2"));
    })) << marnox.Lines.join(u'\n').toStdString();
    const QStringList errors = OfKind(marnox.Lines, QStringLiteral("error"));
    // Two errors, one for BLUE and one for -1; the valid failsafe command raised none.
    ASSERT_EQ(errors.size(), 2) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(errors[0].startsWith(QStringLiteral("error\tunknown flag 'BLUE'")));
    EXPECT_TRUE(errors[1].contains(QStringLiteral("not \"-1\": nothing changed")));
    // Since the last step's mark there is one flag line and its two reports, so the bad commands
    // and the failsafe setting moved nothing.
    EXPECT_EQ(OfKind(marnox.Lines.mid(mark), QStringLiteral("flag")).size(), 1);
    EXPECT_EQ(OfKind(marnox.Lines.mid(mark), QStringLiteral("report")).size(), 2);

    // The timing PC dies mid-race.
    feed->Process().kill();
    ASSERT_TRUE(feed->WaitFinished());
    // Reset after the wait, so the destructor finds nothing left to kill.
    feed.reset();
    // With no input, the red comes from the failsafe alone, 2 s after the last race block.
    ASSERT_TRUE(step({}, QStringLiteral("flag\tfailsafe\tecRouge"), OFF1, ON2));
    const QStringList links = OfKind(marnox.Lines.mid(mark), QStringLiteral("link"));
    ASSERT_FALSE(links.filter(QStringLiteral("link\tlost\t")).isEmpty())
        << links.join(u'\n').toStdString();
    // The lost line gives the 2 s set above as its reason.
    EXPECT_TRUE(links.filter(QStringLiteral("link\tlost\t"))[0].startsWith(
        QStringLiteral("link\tlost\tno race information for 2 s\t")));

    // The operator wins over the failsafe; back to timing is the failsafe's flag while timing
    // is lost.
    ASSERT_TRUE(step("flag ecVert\n", QStringLiteral("flag\tmanual\tecVert"), ON1, OFF2));
    // The operator's flag was accepted by its state name ecVert. Handing control back to timing
    // while the link is lost yields the failsafe's red.
    ASSERT_TRUE(step("flag timing\n", QStringLiteral("flag\tfailsafe\tecRouge"), OFF1, ON2));

    // The timing PC back on the same port: the link reconnects and timing takes over again.
    feed = std::make_unique<TProgram>(QStringLiteral(MARNOX_FEED_EXE), feedArgs + QStringList{port},
                                      home);
    // The same arguments with the first port, so that marnox's reconnection reaches the new feed.
    ASSERT_TRUE(feed->Started());
    ASSERT_TRUE(step({}, QStringLiteral("flag\ttiming\tecVert"), ON1, OFF2));
    // The link's return is logged as its own kind of line, apart from the flag change.
    EXPECT_FALSE(OfKind(marnox.Lines.mid(mark), QStringLiteral("link"))
                     .filter(QStringLiteral("link\tback\trace information again after "))
                     .isEmpty())
        << marnox.Lines.mid(mark).join(u'\n').toStdString();

    marnox.Terminate();
    ASSERT_TRUE(marnox.WaitFinished());
    EXPECT_EQ(marnox.Process().exitCode(), 0);
}

} // namespace
