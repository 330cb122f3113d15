// Idle CPU: the real marnox executable with its timers running and nothing happening, CPU
// time (user + system, from /proc) over a measuring window after a short settling time,
// extrapolated to a minute. The situations: the window (offscreen) connected to a timing
// server that sends nothing (100 ms read tick + 250 ms check tick), the same headless, the same
// headless with 16 simulated boards of 8 relays (the once-a-second relay-state poll on top),
// and the window retrying a port where nothing listens (2 s reconnect tick + 250 ms check
// tick). Then a node on Debian's mosquitto (this machine): headless on an idle feed, publishing
// to the broker (its keep-alive and housekeeping tick on top), and a follower of it.
//
//   marnox_idle_cpu_bench [seconds [mqtt]]   (default 20; the figure is scaled to 60 s;
//                                             "mqtt": the broker's situations only)

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "tests/support/BenchFigures.h"
#include "tests/support/TBenchHome.h"
#include "tests/support/TClosedPort.h"
#include "tests/support/TMosquittoBroker.h"

namespace {

// CPU time of all a process's threads in ns (/proc/<pid>/task/*/schedstat): the 10 ms ticks of
// /proc/<pid>/stat read 0 for a node that only wakes for its timers.
long long CpuNs(qint64 _Pid) {
    long long total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(_Pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task) + QStringLiteral("/schedstat"));
        if (stat.open(QIODevice::ReadOnly)) {
            total += stat.readAll().split(' ').value(0).toLongLong();
        }
    }
    return total;
}

void Measure(const char* _Name, bool _Headless, bool _Connected, int _Seconds, int _Boards = 0,
             const QStringList& _Extra = {}) {
    TBenchHome home;
    QTcpServer server;
    TClosedPort closed; // nothing listens there: every attempt is refused
    quint16 port = closed.Port();
    if (_Connected) {
        server.listen(QHostAddress::LocalHost, 0);
        port = server.serverPort();
    }
    QProcess process;
    QProcessEnvironment env = home.Environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // A follower has no timing link: no port for it.
    QStringList args;
    if (!_Extra.contains(QStringLiteral("--follow"))) {
        args << QStringLiteral("--port") << QString::number(port);
    }
    if (_Headless) {
        args.prepend(QStringLiteral("--headless"));
    }
    for (int i = 0; i < _Boards; ++i) {
        args << QStringLiteral("--simulate-board")
             << QStringLiteral("B%1:8").arg(i, 2, 10, QChar(u'0'));
    }
    process.start(QStringLiteral(MARNOX_EXE), args + _Extra);
    process.waitForStarted();
    QTest::qWait(2000); // start-up done, connected (or retrying)
    const long long before = CpuTicks(process.processId());
    const long long beforeNs = CpuNs(process.processId());
    QElapsedTimer clock;
    clock.start();
    QTest::qWait(_Seconds * 1000);
    const long long after = CpuTicks(process.processId());
    const long long afterNs = CpuNs(process.processId());
    const double wall = static_cast<double>(clock.elapsed()) / 1000.0;
    const double cpu =
        static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::printf("%-34s %5.2f s CPU in %5.1f s = %5.3f %% of a core, %6.3f s CPU a minute\n", _Name,
                cpu, wall, 100.0 * cpu / wall, cpu * 60.0 / wall);
    const double cpuNs = static_cast<double>(afterNs - beforeNs) / 1e9;
    std::printf("%-34s %8.4f s CPU (schedstat) = %6.4f %% of a core, %6.4f s CPU a minute\n", "",
                cpuNs, 100.0 * cpuNs / wall, cpuNs * 60.0 / wall);
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    const bool mqttOnly = argc > 2 && qstrcmp(argv[2], "mqtt") == 0;
    {
        // The leader stays up while the follower is measured: the follower has a flag to hold.
        TMosquittoBroker broker;
        TBenchHome leaderHome;
        QProcess leader;
        leader.setProcessEnvironment(leaderHome.Environment());
        leader.setStandardOutputFile(QProcess::nullDevice());
        leader.start(QStringLiteral(MARNOX_EXE),
                     {QStringLiteral("--headless"), QStringLiteral("--port"), QStringLiteral("1"),
                      QStringLiteral("--mqtt"), broker.Url(), QStringLiteral("--node"),
                      QStringLiteral("lead")});
        leader.waitForStarted();
        Measure("headless, idle feed, MQTT node", true, true, seconds, 1,
                {QStringLiteral("--mqtt"), broker.Url(), QStringLiteral("--node"),
                 QStringLiteral("post1")});
        Measure("headless MQTT follower", true, true, seconds, 1,
                {QStringLiteral("--mqtt"), broker.Url(), QStringLiteral("--node"),
                 QStringLiteral("post2"), QStringLiteral("--follow"), QStringLiteral("lead")});
        leader.terminate();
        leader.waitForFinished(10000);
    }
    if (mqttOnly) {
        return 0;
    }
    Measure("window, connected, idle feed", false, true, seconds);
    Measure("headless, connected, idle feed", true, true, seconds);
    Measure("headless, idle feed, 16 boards x 8", true, true, seconds, 16);
    Measure("window, retrying a closed port", false, false, seconds);
    return 0;
}
