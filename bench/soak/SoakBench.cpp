// An accelerated race day: the controller with simulated boards against a loopback timing
// server that pushes lines as fast as the link takes them. 10^7 feed lines carrying 10^4 flag
// changes, a board unplugged and plugged back every 50 changes, a second one every 500, the
// server dropping the link every 1000. Resident memory, the live heap and open descriptors are
// sampled from start to end; all must stay flat once the first changes have warmed the
// allocator up.
//
//   marnox_soak_bench [LINES [CHANGES [PLUG_EVERY]]]   (PLUG_EVERY 0: the boards stay put)
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "app/TMainController.h"
#include "relay/TSimulatedBoardSource.h"
#include "storage/Utils.h"
#include "tests/support/BenchFigures.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TBenchHome.h"
#include "tests/support/TControllerRig.h"

namespace {

// The messages the view was given; the soak expects none.
long Messages(const TFakeMainView& _View) {
    for (const QString& text : _View.Warnings + _View.Errors) {
        std::fprintf(stderr, "error: %s\n", qPrintable(text));
    }
    return static_cast<long>(_View.Warnings.size() + _View.Errors.size());
}

int OpenDescriptors() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
                                .size());
}

// The data folder's files: the database and its journal.
qint64 FolderBytes(const QString& _Folder) {
    qint64 total = 0;
    for (const QFileInfo& f : QDir(_Folder).entryInfoList(QDir::Files | QDir::Hidden)) {
        total += f.size();
    }
    return total;
}

// Bytes the allocator has handed out and not had back (its small per-thread caches count as
// handed out): live objects, without the pages freed blocks leave touched, which RSS counts.
// -1 where the C library does not tell.
long LiveHeapKiB() {
#ifdef __GLIBC__
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
#else
    return -1;
#endif
}

struct TSample {
    long Changes;
    long long Lines;
    long RssKiB;
    long HeapKiB;
    int Fds;
    qint64 DbBytes;
    double Seconds;
};

} // namespace

int main(int argc, char** argv) {
    TBenchHome home;
    home.Apply();
    QCoreApplication app(argc, argv);
    const long long totalLines = argc > 1 ? std::atoll(argv[1]) : 10000000LL;
    const long changes = argc > 2 ? std::atol(argv[2]) : 10000L;
    const long plugEvery = argc > 3 ? std::atol(argv[3]) : 50L;
    const long long linesPerChange = totalLines / changes;

    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    QPointer<QTcpSocket> client;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = server.nextPendingConnection()) {
            if (client) {
                client->deleteLater();
            }
            client = s;
        }
    });
    WriteRegistry(QStringLiteral("KorvanPort"), QString::number(server.serverPort()));

    // The fake view keeps its hooks' history only until the next change, and no event is
    // recorded: what is sampled is the program's memory.
    TControllerRig rig;
    rig.RecordEvents = false;
    TMainControllerOptions options = rig.Options();
    options.WriteSettings = false;
    TMainController& controller = rig.Create(std::move(options));
    if (controller.Terminated()) {
        Messages(rig.View);
        return 1;
    }
    const QString ids[2] = {QStringLiteral("SOAKA"), QStringLiteral("SOAKB")};
    for (const QString& id : ids) {
        // Channel 1 follows the flag, channel 2 pulses under every other state.
        rig.ConfigureBoard(id, {{1, 1, 1, 1, 1, 1}, {2, 0, 2, 0, 2, 0}}, 3);
    }
    TSimulatedRelayBoard* a = rig.Boards->AddBoard(ids[0]);
    TSimulatedRelayBoard* b = rig.Boards->AddBoard(ids[1]);
    TTimingLink& link = rig.Link();
    long long received = 0;
    QObject::connect(&link, &TTimingLink::LineReceived, [&received] { ++received; });

    const auto drive = [&](const std::function<bool()>& _Done) { return rig.Drive(_Done, 30000); };
    const auto connected = [&] {
        return link.IsConnected() && client && client->state() == QAbstractSocket::ConnectedState;
    };
    controller.FormShow();
    if (!drive(connected)) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }

    // The filler: passings lines, as a timing PC sends between two race-information blocks.
    QByteArray filler;
    for (long long i = 0; i < linesPerChange - 3; ++i) {
        filler += i % 100 == 0 ? "*** PASSINGS BEGIN ***\r\n" : "12;1;00:01:02.345;\r\n";
    }
    const long long fillerLines = filler.count('\n');
    const char* flags[] = {"GREEN FLAG", "SAFETY CAR", "RED FLAG", "CHECKERED FLAG", "READY"};
    const TEtatCourse etats[] = {ecVert, ecJaune, ecRouge, ecDamier, ecNull};

    std::vector<TSample> samples;
    QElapsedTimer clock;
    clock.start();
    long long sent = 0;
    long reports = 0;
    int flag = 4; // READY: the state at start
    const auto sample = [&](long _Changes) {
        samples.push_back({_Changes, received, StatusKiB(0, "VmRSS"), LiveHeapKiB(),
                           OpenDescriptors(), FolderBytes(controller.RepAppData()),
                           clock.elapsed() / 1000.0});
        const TSample& s = samples.back();
        std::printf("%8ld changes %11lld lines  RSS %7ld KiB  heap %6ld KiB  fds %3d  data %7lld B"
                    "  %7.1f s\n",
                    s.Changes, s.Lines, s.RssKiB, s.HeapKiB, s.Fds,
                    static_cast<long long>(s.DbBytes), s.Seconds);
        std::fflush(stdout);
    };
    sample(0);
    for (long c = 1; c <= changes; ++c) {
        flag = (flag + 1) % 5; // consecutive entries differ: every block is a change
        const QByteArray block = QByteArray("*** RACE INFORMATION BEGIN ***\r\nSoak;Day;") +
                                 QByteArray::number(c) + ";0;0;0;" + flags[flag] +
                                 ";\r\n*** RACE INFORMATION END ***\r\n";
        client->write(filler + block);
        sent += fillerLines + 3;
        if (!drive(
                [&] { return controller.CurrentRaceFlag() == etats[flag] && received == sent; })) {
            std::fprintf(stderr, "change %ld not applied (state %d, received %lld of %lld)\n", c,
                         static_cast<int>(controller.CurrentRaceFlag()), received, sent);
            Messages(rig.View);
            return 1;
        }
        for (TSimulatedRelayBoard* board : {a, b}) {
            reports += board->Reports().size();
            board->ClearReports();
        }
        rig.View.ForgetCalls();
        const bool plugging = plugEvery > 0;
        if (plugging && c % plugEvery == 0) {
            a->Unplug();
            Pump();
            a->Plug();
            Pump();
        }
        if (plugging && c % 500 == 250) {
            b->Unplug();
            Pump();
        } else if (c % 500 == 0 && !b->IsPlugged()) {
            b->Plug();
            Pump();
        }
        if (c % 1000 == 500) { // the timing PC drops the link; the program comes back at once
            // (the immediate attempt comes at most once a reconnect interval of the clock)
            rig.Clock.Advance(TTimingLink::ReconnectIntervalMs);
            client->abort();
            if (!drive([&] { return connected() && client->bytesAvailable() >= 8; })) {
                std::fprintf(stderr, "no reconnection after change %ld\n", c);
                return 1;
            }
            client->readAll();
            sent = received;
        }
        if (c % (changes / 20 > 0 ? changes / 20 : 1) == 0) {
            sample(c);
        }
    }

    const TSample& warm = samples.size() > 1 ? samples[1] : samples[0];
    long maxRss = 0;
    int maxFds = 0;
    for (size_t i = 1; i < samples.size(); ++i) {
        maxRss = std::max(maxRss, samples[i].RssKiB);
        maxFds = std::max(maxFds, samples[i].Fds);
    }
    const TSample& last = samples.back();
    std::printf("\nlines %lld, flag changes %ld, reports %ld, attempts %llu, errors %ld, %.1f s "
                "(%.0f lines/s)\n",
                received, changes, reports, static_cast<unsigned long long>(link.AttemptCount()),
                Messages(rig.View), last.Seconds, received / last.Seconds);
    std::printf("RSS: start %ld KiB, after warm-up %ld KiB, end %ld KiB, max %ld KiB\n",
                samples[0].RssKiB, warm.RssKiB, last.RssKiB, maxRss);
    std::printf("live heap: start %ld KiB, after warm-up %ld KiB, end %ld KiB\n",
                samples[0].HeapKiB, warm.HeapKiB, last.HeapKiB);
    std::printf("fds: start %d, after warm-up %d, end %d, max %d\n", samples[0].Fds, warm.Fds,
                last.Fds, maxFds);
    controller.FormClose();
    controller.FormDestroy();
    return 0;
}
