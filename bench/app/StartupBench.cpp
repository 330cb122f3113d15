// Start-up: the real marnox executable, from launch (QProcess::start) to the window shown on
// the offscreen platform, and its memory then. "Shown" is observed from outside: the window's
// show handler makes the first connection attempt at once, so the moment this harness's
// listener sees the connection is the moment the window was shown (plus a loopback connect).
// The headless front is measured the same way. Each run has a fresh HOME: a first start,
// database created.
//
//   marnox_startup_bench [runs]      (default 15)

#include <cstdio>
#include <cstdlib>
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
    double Ms = -1;
    long RssKiB = -1;
};

TRun StartOnce(bool _Headless) {
    TBenchHome home;
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QProcess process;
    QProcessEnvironment env = home.Environment();
    env.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QStringList args{QStringLiteral("--port"), QString::number(server.serverPort())};
    if (_Headless) {
        args.prepend(QStringLiteral("--headless"));
    }
    TRun run;
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral(MARNOX_EXE), args);
    if (server.waitForNewConnection(10000)) {
        run.Ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        run.RssKiB = StatusKiB(process.processId(), "VmRSS");
    }
    process.terminate(); // SIGTERM: the normal shutdown
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    return run;
}

void Report(const char* _Name, const std::vector<TRun>& _Runs) {
    std::vector<double> ms;
    std::vector<double> rss;
    for (const TRun& r : _Runs) {
        if (r.Ms >= 0) {
            ms.push_back(r.Ms);
            rss.push_back(static_cast<double>(r.RssKiB) / 1024.0);
        }
    }
    const TStats t = Stats(ms);
    const TStats m = Stats(rss);
    std::printf("%-10s %zu runs: launch to shown median %6.1f ms, max %6.1f ms, min %6.1f ms; "
                "RSS then median %5.1f MiB (max %5.1f)\n",
                _Name, ms.size(), t.Median, t.Max, t.Min, m.Median, m.Max);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    std::vector<TRun> window;
    std::vector<TRun> headless;
    StartOnce(false); // warm the file cache
    for (int i = 0; i < runs; ++i) {
        window.push_back(StartOnce(false));
        headless.push_back(StartOnce(true));
    }
    Report("window", window);
    Report("headless", headless);
    return 0;
}
