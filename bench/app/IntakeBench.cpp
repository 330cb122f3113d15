// Feed intake, black-box: the real marnox executable, headless with a simulated board,
// connected to a timing server in this process. After one block that settles the flag, the
// server writes N passing lines and then a block with a new flag, all at once (as a timing
// program replaying its history after a reconnection does). Measured from the first byte
// written to the board's first command report of the new flag, read from the event log:
// the flag's wait behind N lines, and N over it as the intake rate. Memory: the process's
// resident set before the burst and its peak (VmHWM) after.
//
// The executable is a parameter, so that the same run measures a build of other code.
//
//   marnox_intake_bench [--exe PATH] [--immediate] [N ...]
//     N default 1000 10000 100000 1000000 10000000; --immediate passes --immediate on.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "tests/support/BenchFigures.h"
#include "tests/support/TBenchHome.h"

namespace {

struct TRun {
    long long Lines = 0;
    double Seconds = -1;
    long RssBeforeKiB = -1;
    long PeakKiB = -1;
};

QByteArray Block(const char* _Flag) {
    return QByteArray("*** RACE INFORMATION BEGIN ***\r\nBench;Session;12;3;0;0;") + _Flag +
           ";\r\n*** RACE INFORMATION END ***\r\n";
}

// A megabyte or so of passing lines (about 32 bytes each), counted.
QByteArray Passings(int _Count) {
    QByteArray out;
    out.reserve(static_cast<qsizetype>(_Count) * 34);
    for (int i = 0; i < _Count; ++i) {
        out += "$P;" + QByteArray::number(1 + i % 60) + ";" + QByteArray::number(100000 + i) +
               ";00:01:23.456;12\r\n";
    }
    return out;
}

TRun Measure(const QString& _Exe, bool _Immediate, long long _Lines) {
    TRun run;
    run.Lines = _Lines;
    TBenchHome home;
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QProcess process;
    QProcessEnvironment env = home.Environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setStandardErrorFile(QProcess::nullDevice());
    QStringList args{QStringLiteral("--headless"), QStringLiteral("--port"),
                     QString::number(server.serverPort()), QStringLiteral("--simulate-board"),
                     QStringLiteral("BENCH")};
    if (_Immediate) {
        args << QStringLiteral("--immediate");
    }

    // The event log, line by line: the state lines and the reports after them.
    QElapsedTimer clock;
    double burstStartS = -1;
    bool settled = false;  // the first flag's report came
    bool newState = false; // the burst's flag became the state
    double reportS = -1;   // its first report
    QByteArray log;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] {
        log += process.readAllStandardOutput();
        qsizetype end;
        while ((end = log.indexOf('\n')) >= 0) {
            const QByteArray line = log.left(end);
            log.remove(0, end + 1);
            const QList<QByteArray> f = line.split('\t');
            const QByteArray kind = f.size() > 1 ? f[1] : QByteArray();
            if (kind == "report") {
                if (!settled) {
                    settled = true;
                } else if (newState && reportS < 0) {
                    reportS = static_cast<double>(clock.nsecsElapsed()) / 1e9;
                }
            } else if (kind == "state" && burstStartS >= 0 && line.endsWith("ecRouge")) {
                newState = true;
            }
        }
    });
    process.start(_Exe, args);
    if (!process.waitForStarted()) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(_Exe));
        return run;
    }
    if (!server.waitForNewConnection(10000)) {
        std::fprintf(stderr, "no connection\n");
        return run;
    }
    QTcpSocket* peer = server.nextPendingConnection();
    peer->write(Block("GREEN FLAG"));
    QElapsedTimer wait;
    wait.start();
    while (!settled && wait.elapsed() < 10000) {
        QTest::qWait(10);
    }
    if (!settled) {
        std::fprintf(stderr, "no report for the first flag\n");
        return run;
    }
    QTest::qWait(500);
    run.RssBeforeKiB = StatusKiB(process.processId(), "VmRSS");

    // The burst: written as the socket takes it, a megabyte at a time, the flag last.
    const int perChunk = 32768;
    const QByteArray chunk = Passings(perChunk);
    long long left = _Lines;
    bool flagWritten = false;
    const auto feed = [&] {
        while (peer->bytesToWrite() < 4 * chunk.size() && !flagWritten) {
            if (left >= perChunk) {
                peer->write(chunk);
                left -= perChunk;
            } else if (left > 0) {
                peer->write(Passings(static_cast<int>(left)));
                left = 0;
            } else {
                peer->write(Block("RED FLAG"));
                flagWritten = true;
            }
        }
    };
    QObject::connect(peer, &QTcpSocket::bytesWritten, feed);
    clock.start();
    burstStartS = 0;
    feed();
    while (reportS < 0 && process.state() == QProcess::Running &&
           clock.elapsed() < 30LL * 60 * 1000) {
        QTest::qWait(1);
    }
    if (reportS >= 0) {
        run.Seconds = reportS;
    }
    run.PeakKiB = StatusKiB(process.processId(), "VmHWM");
    process.terminate();
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
    }
    return run;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString exe = QStringLiteral(MARNOX_EXE);
    bool immediate = false;
    std::vector<long long> counts;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--exe") == 0 && i + 1 < argc) {
            exe = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(argv[i], "--immediate") == 0) {
            immediate = true;
        } else {
            counts.push_back(std::atoll(argv[i]));
        }
    }
    if (counts.empty()) {
        counts = {1000, 10000, 100000, 1000000, 10000000};
    }
    std::printf("%s%s\n", qPrintable(exe), immediate ? " --immediate" : "");
    std::printf("%10s %12s %14s %12s %12s\n", "lines", "flag (s)", "lines/s", "RSS (KiB)",
                "peak (KiB)");
    int failed = 0;
    for (const long long n : counts) {
        const TRun r = Measure(exe, immediate, n);
        if (r.Seconds < 0) {
            ++failed;
            std::printf("%10lld  no report\n", n);
            continue;
        }
        std::printf("%10lld %12.3f %14.0f %12ld %12ld\n", n, r.Seconds,
                    static_cast<double>(n) / r.Seconds, r.RssBeforeKiB, r.PeakKiB);
        std::fflush(stdout);
    }
    return failed == 0 ? 0 : 1;
}
