// Leader to follower over a real broker: two headless programs and Debian's mosquitto on this
// machine. The leader takes "flag NAME" on its command input; the figure is the time from the
// leader's "flag manual STATE" log line to the follower's "flag network STATE" line (the
// follower switches its boards in the same handler), both from the event logs' millisecond
// stamps on the one machine clock; two followers, each measured. Then, several times, the broker
// is killed, the leader's flag changed, the broker started again: the time from the restart and
// from the leader's reconnection to each follower's flag line.
//
//   marnox_follower_latency_bench [changes [restarts]]   (default 1000, 20 ms apart; 5)

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTime>

#include "tests/support/BenchFigures.h"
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

} // namespace

int main(int argc, char** argv) {
    const int changes = argc > 1 ? std::max(std::atoi(argv[1]), 1) : 1000;
    const int restarts = argc > 2 ? std::max(std::atoi(argv[2]), 1) : 5;
    TBenchHome home;
    home.Apply();
    QCoreApplication app(argc, argv);
    TMosquittoBroker broker;
    TClosedPort closed;
    QTemporaryDir leaderData;
    QProcess leader;
    leader.start(QStringLiteral(MARNOX_EXE),
                 {QStringLiteral("--headless"), QStringLiteral("--data-dir"), leaderData.path(),
                  QStringLiteral("--port"), QString::number(closed.Port()),
                  QStringLiteral("--mqtt"), broker.Url(), QStringLiteral("--node"),
                  QStringLiteral("lead")});
    // Two posts, each with its own board.
    constexpr int Posts = 2;
    QTemporaryDir followerData[Posts];
    QProcess followers[Posts];
    std::vector<std::unique_ptr<TLogReader>> followerLogs;
    for (int p = 0; p < Posts; ++p) {
        followers[p].start(QStringLiteral(MARNOX_EXE),
                           {QStringLiteral("--headless"), QStringLiteral("--data-dir"),
                            followerData[p].path(), QStringLiteral("--simulate-board"),
                            QStringLiteral("POST%1:8").arg(p + 1), QStringLiteral("--mqtt"),
                            broker.Url(), QStringLiteral("--node"),
                            QStringLiteral("post%1").arg(p + 1), QStringLiteral("--follow"),
                            QStringLiteral("lead")});
        followerLogs.push_back(std::make_unique<TLogReader>(followers[p]));
    }
    TLogReader leaderLog(leader);
    for (auto& log : followerLogs) {
        if (!WaitUntil([&] { return log->Take("\tflag\tnetwork\tecNull") >= 0; })) {
            std::fprintf(stderr, "a follower never took the leader's flag\n");
            return 1;
        }
    }
    std::vector<double> latencies;
    for (int i = 0; i < changes; ++i) {
        const QByteArray state = States[i % 4];
        leader.write("flag " + state + "\n");
        int sent = -1;
        int seen[Posts] = {-1, -1};
        if (!WaitUntil([&] {
                if (sent < 0) {
                    sent = leaderLog.Take("\tflag\tmanual\t" + state);
                }
                bool all = sent >= 0;
                for (int p = 0; p < Posts; ++p) {
                    if (seen[p] < 0) {
                        seen[p] = followerLogs[p]->Take("\tflag\tnetwork\t" + state);
                    }
                    all = all && seen[p] >= 0;
                }
                return all;
            })) {
            std::fprintf(stderr, "change %d never reached the followers\n", i);
            return 1;
        }
        for (const int s : seen) {
            latencies.push_back(s - sent);
        }
        WaitUntil([] { return false; }, 20);
    }
    std::printf("%d changes x %d followers, leader's flag line -> each follower's flag line (ms, "
                "log stamps): median %.0f, p90 %.0f, p99 %.0f, max %.0f\n",
                changes, Posts, Percentile(latencies, 0.5), Percentile(latencies, 0.9),
                Percentile(latencies, 0.99), Percentile(latencies, 1.0));

    // The broker killed mid-race, the leader's flag changed meanwhile, the broker back: from the
    // restarted broker accepting connections, and from the leader's reconnection (its state
    // published again), to each follower's switch.
    std::vector<double> fromRestart;
    std::vector<double> fromLeader;
    for (int r = 0; r < restarts; ++r) {
        const QByteArray state = States[r % 4];
        broker.Kill();
        leader.write("flag " + state + "\n");
        if (!WaitUntil([&] { return leaderLog.Take("\tflag\tmanual\t" + state) >= 0; })) {
            return 1;
        }
        WaitUntil([] { return false; }, 300);
        broker.Start();
        const int restarted = QTime::currentTime().msecsSinceStartOfDay();
        int back = -1;
        int seen[Posts] = {-1, -1};
        if (!WaitUntil(
                [&] {
                    if (back < 0) {
                        back = leaderLog.Take("\tmqtt\tconnected\t");
                    }
                    bool all = back >= 0;
                    for (int p = 0; p < Posts; ++p) {
                        if (seen[p] < 0) {
                            seen[p] = followerLogs[p]->Take("\tflag\tnetwork\t" + state);
                        }
                        all = all && seen[p] >= 0;
                    }
                    return all;
                },
                60000)) {
            std::fprintf(stderr, "the followers never caught the flag after restart %d\n", r);
            return 1;
        }
        for (const int s : seen) {
            fromRestart.push_back(s - restarted);
            fromLeader.push_back(s - back);
        }
    }
    std::printf("%d broker restarts x %d followers (back-off: 1 s after a connection that was "
                "up), ms: restart -> follower switched: median %.0f, max %.0f; leader "
                "reconnected -> follower switched: median %.0f, max %.0f\n",
                restarts, Posts, Percentile(fromRestart, 0.5), Percentile(fromRestart, 1.0),
                Percentile(fromLeader, 0.5), Percentile(fromLeader, 1.0));
    leader.terminate();
    leader.waitForFinished(5000);
    for (QProcess& follower : followers) {
        follower.terminate();
        follower.waitForFinished(5000);
    }
    return 0;
}
