// Leader to follower over a real broker: two headless programs and Debian's mosquitto on this
// machine. The leader takes "flag NAME" on its command input; the figure is the time from the
// leader's "flag manual STATE" log line to the follower's "flag network STATE" line (the
// follower switches its boards in the same handler), both from the event logs' millisecond
// stamps on the one machine clock. Then the broker is killed and started again, and the time
// from its restart to the follower's next flag line is measured once.
//
//   marnox_follower_latency_bench [changes]     (default 1000, 20 ms apart)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTime>

#include "tests/support/EventLoop.h"
#include "tests/support/TBenchHome.h"
#include "tests/support/TClosedPort.h"
#include "tests/support/TMosquittoBroker.h"

namespace {

const char* const States[] = {"ecRouge", "ecJaune", "ecVert", "ecDamier"};

// Reads a program's event log as it comes: the time of the last line with _Needle.
class TLogReader {
public:
    explicit TLogReader(QProcess& _Process) : FProcess(_Process) {}
    // Milliseconds of the day of the first line containing _Needle from here on; -1 if none.
    int Take(const QByteArray& _Needle) {
        FBuffer += FProcess.readAllStandardOutput();
        const qsizetype at = FBuffer.indexOf(_Needle);
        if (at < 0) {
            return -1;
        }
        const qsizetype start = FBuffer.lastIndexOf('\n', at) + 1;
        const QTime time = QTime::fromString(QString::fromLatin1(FBuffer.mid(start, 12)),
                                             QStringLiteral("HH:mm:ss.zzz"));
        FBuffer.remove(0, at + _Needle.size());
        return time.msecsSinceStartOfDay();
    }

private:
    QProcess& FProcess;
    QByteArray FBuffer;
};

double Percentile(std::vector<double> _Values, double _Fraction) {
    std::sort(_Values.begin(), _Values.end());
    const auto n = _Values.size();
    return _Values[std::min(n - 1, static_cast<std::size_t>(static_cast<double>(n) * _Fraction))];
}

} // namespace

int main(int argc, char** argv) {
    const int changes = argc > 1 ? std::max(std::atoi(argv[1]), 1) : 1000;
    TBenchHome home;
    home.Apply();
    QCoreApplication app(argc, argv);
    TMosquittoBroker broker;
    TClosedPort closed;
    QTemporaryDir leaderData;
    QTemporaryDir followerData;
    QProcess leader;
    leader.start(QStringLiteral(MARNOX_EXE),
                 {QStringLiteral("--headless"), QStringLiteral("--data-dir"), leaderData.path(),
                  QStringLiteral("--port"), QString::number(closed.Port()),
                  QStringLiteral("--mqtt"), broker.Url(), QStringLiteral("--node"),
                  QStringLiteral("lead")});
    QProcess follower;
    follower.start(QStringLiteral(MARNOX_EXE),
                   {QStringLiteral("--headless"), QStringLiteral("--data-dir"), followerData.path(),
                    QStringLiteral("--simulate-board"), QStringLiteral("POST1:8"),
                    QStringLiteral("--mqtt"), broker.Url(), QStringLiteral("--node"),
                    QStringLiteral("post1"), QStringLiteral("--follow"), QStringLiteral("lead")});
    TLogReader leaderLog(leader);
    TLogReader followerLog(follower);
    if (!WaitUntil([&] { return followerLog.Take("\tflag\tnetwork\tecNull") >= 0; })) {
        std::fprintf(stderr, "the follower never took the leader's flag\n");
        return 1;
    }
    std::vector<double> latencies;
    for (int i = 0; i < changes; ++i) {
        const QByteArray state = States[i % 4];
        leader.write("flag " + state + "\n");
        int sent = -1;
        int seen = -1;
        if (!WaitUntil([&] {
                if (sent < 0) {
                    sent = leaderLog.Take("\tflag\tmanual\t" + state);
                }
                if (seen < 0) {
                    seen = followerLog.Take("\tflag\tnetwork\t" + state);
                }
                return sent >= 0 && seen >= 0;
            })) {
            std::fprintf(stderr, "change %d never reached the follower\n", i);
            return 1;
        }
        latencies.push_back(seen - sent);
        WaitUntil([] { return false; }, 20);
    }
    std::printf("%d changes, leader's flag line -> follower's flag line (ms, log stamps): median "
                "%.0f, p90 %.0f, p99 %.0f, max %.0f\n",
                changes, Percentile(latencies, 0.5), Percentile(latencies, 0.9),
                Percentile(latencies, 0.99), Percentile(latencies, 1.0));

    // The broker killed mid-race and back: the follower's next flag line after the restart.
    broker.Kill();
    leader.write("flag ecStop\n");
    WaitUntil([] { return false; }, 500);
    QElapsedTimer restart;
    restart.start();
    broker.Start();
    if (!WaitUntil([&] { return followerLog.Take("\tflag\tnetwork\tecStop") >= 0; }, 60000)) {
        std::fprintf(stderr, "the follower never caught the flag after the restart\n");
        return 1;
    }
    std::printf("broker restarted -> follower switched to the current flag: %lld ms (back-off "
                "1 s after a connection that was up)\n",
                static_cast<long long>(restart.elapsed()));
    leader.terminate();
    follower.terminate();
    leader.waitForFinished(5000);
    follower.waitForFinished(5000);
    return 0;
}
