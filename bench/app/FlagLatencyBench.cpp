// Flag-to-relay latency: from a timing server writing a race-information block's end line to
// the simulated board receiving the first command report of the new state, over many flag
// changes. The program runs as it does in production (the main controller, its 100 ms read
// tick and 250 ms check tick, the relay list and a simulated board through the HID layer);
// the server is a plain QTcpServer in the same process and event loop.
//
// Each change is split into waiting and the program's own work:
//   wait for the read tick  = read tick start - end line written
//   own work (read)         = end line handed on - read tick start
//   wait for the check tick = check tick start - end line handed on
//   own work (check)        = first report - check tick start
// Tick starts are taken by event filters on the two timers, before their handlers run.
//
// With immediate switching the feed is read as it arrives and a completed block is checked at
// once; only the whole figure means something then (the ticks still run beside it).
//
//   marnox_flag_latency_bench [changes [boards [relays [poll [mode]]]]]
//     changes default 220 (about 0.45 s a change ticked, 0.08 s immediate); boards (default 1)
//     simulated boards of relays (default 2) relays, every channel switching at every change;
//     poll 1 (default) with the relay list's once-a-second state poll, 0 without it; mode
//     ticked (default), immediate, or both (one after the other in the same run).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "app/TEventLog.h"
#include "app/THeadlessView.h"
#include "app/TMainController.h"
#include "feed/TLineBuffer.h"
#include "relay/TRelayList.h"
#include "storage/TDM1.h"
#include "tests/support/BenchFigures.h"
#include "tests/support/TBenchHome.h"
#include "tests/support/TControllerRig.h"

namespace {

QElapsedTimer GClock;

double NowUs() {
    return static_cast<double>(GClock.nsecsElapsed()) / 1000.0;
}

// Remembers when each tick of a timer started.
class TTickWatch : public QObject {
public:
    double LastStartUs = -1;
    bool eventFilter(QObject* _Watched, QEvent* _Event) override {
        if (_Event->type() == QEvent::Timer) {
            LastStartUs = NowUs();
        }
        return QObject::eventFilter(_Watched, _Event);
    }
};

struct TSample {
    double WrittenUs = -1;
    double ReadTickUs = -1;
    double HandedOnUs = -1;
    double CheckTickUs = -1;
    double ReportUs = -1;
};

// Every state differs from the one before: the cycle never repeats a flag twice in a row.
const char* const Flags[] = {"GREEN FLAG",     "SAFETY CAR", "GREEN FLAG", "RED FLAG",
                             "CHECKERED FLAG", "STOP",       "READY"};

std::function<void()> Quit;

// One run of _Changes flag changes; false when too few were measured.
bool Measure(const TBenchHome& _Home, int _Changes, int _Boards, int _Relays, bool _Poll,
             bool _Immediate) {
    const int changes = _Changes;
    const int boards = _Boards;
    const int relays = _Relays;
    const bool poll = _Poll;
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "cannot listen\n");
        return false;
    }
    QTcpSocket* peer = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    });

    std::FILE* devnull = std::fopen("/dev/null", "w");
    TEventLog log(devnull);
    THeadlessView view(log);
    TMainControllerOptions options = TControllerRig::LoopbackOptions(
        _Home.Path() + (_Immediate ? "/immediate" : "/ticked"), server.serverPort(), "BENCH");
    options.Immediate = _Immediate;
    QStringList ids{QStringLiteral("BENCH")};
    for (int i = 1; i < boards; ++i) {
        ids << QStringLiteral("BEN%1").arg(i, 2, 10, QChar(u'0'));
    }
    options.HidController = TControllerRig::SimulatedBoards(nullptr, ids, relays);
    TMainController controller(view, std::move(options));
    controller.FormCreate();
    if (controller.Terminated()) {
        return false;
    }
    controller.RelayListObject()->SetPollInterval(poll ? TRelayList::PollMs : 0);
    // Every channel switches at every state, so every change sends reports; the first report
    // of a change is the first board's.
    TBoardActions actions;
    for (int n = 1; n <= relays; ++n) {
        actions.push_back(n % 2 == 1 ? std::array<int, EtatCourseCount>{1, 0, 1, 0, 1, 0}
                                     : std::array<int, EtatCourseCount>{0, 1, 0, 1, 0, 1});
    }
    for (const QString& id : ids) {
        TControllerRig::ConfigureBoard(*controller.DataModule(), id, actions, 0);
    }

    TTickWatch readWatch;
    TTickWatch checkWatch;
    const_cast<TClockTimer&>(controller.TimingLink().ReadTimer()).installEventFilter(&readWatch);
    controller.RaceInformation()->CheckInfosTimer().installEventFilter(&checkWatch);

    std::vector<TSample> samples;
    // The change whose block was handed on last; its first report closes it.
    std::size_t handedOn = SIZE_MAX;
    QObject::connect(&controller.TimingLink(), &TTimingLink::LineReceived,
                     [&](const QString& _Line) {
                         if (!samples.empty() && _Line == TLineBuffer::EndMarker &&
                             samples.back().HandedOnUs < 0) {
                             samples.back().HandedOnUs = NowUs();
                             samples.back().ReadTickUs = readWatch.LastStartUs;
                             handedOn = samples.size() - 1;
                         }
                     });
    QObject::connect(controller.RelayListObject(), &TRelayList::ReportSent,
                     [&](const QString&, const QByteArray&, bool) {
                         if (handedOn < samples.size() && samples[handedOn].ReportUs < 0) {
                             samples[handedOn].ReportUs = NowUs();
                             samples[handedOn].CheckTickUs = checkWatch.LastStartUs;
                         }
                     });

    // Intervals spread over the ticks' phases, always longer than both waits together (100 ms
    // + 250 ms) so that every block is parsed on its own; immediate, longer than a report's
    // way and still spread over the ticks' phases.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> gap(_Immediate ? 40 : 380, _Immediate ? 120 : 520);
    int sent = 0;
    QTimer writer;
    writer.setSingleShot(true);
    QObject::connect(&writer, &QTimer::timeout, [&] {
        if (peer == nullptr || peer->state() != QAbstractSocket::ConnectedState) {
            writer.start(50);
            return;
        }
        if (sent == changes) {
            Quit();
            return;
        }
        const QByteArray flag(Flags[sent % (sizeof Flags / sizeof Flags[0])]);
        peer->write("*** RACE INFORMATION BEGIN ***\r\nBench;Session;0;0;0;0;" + flag + ";\r\n");
        peer->flush();
        TSample s;
        s.WrittenUs = NowUs();
        peer->write("*** RACE INFORMATION END ***\r\n");
        peer->flush();
        samples.push_back(s);
        ++sent;
        writer.start(gap(random));
    });

    controller.FormShow();
    writer.start(500); // the board arrives and the link connects first
    QEventLoop loop;
    Quit = [&loop] { loop.quit(); };
    loop.exec();
    controller.FormClose();

    std::vector<double> latency;
    std::vector<double> own;
    std::vector<double> ownRead;
    std::vector<double> ownCheck;
    std::vector<double> waitRead;
    std::vector<double> waitCheck;
    int missing = 0;
    for (const TSample& s : samples) {
        if (s.ReportUs < 0 || (!_Immediate && (s.ReadTickUs < 0 || s.CheckTickUs < 0))) {
            std::fprintf(
                stderr, "change %td: no report (written %.0f, read tick %.0f, handed on %.0f us)\n",
                &s - samples.data(), s.WrittenUs, s.ReadTickUs, s.HandedOnUs);
            ++missing;
            continue;
        }
        latency.push_back((s.ReportUs - s.WrittenUs) / 1000.0);
        ownRead.push_back(s.HandedOnUs - s.ReadTickUs);
        ownCheck.push_back(s.ReportUs - s.CheckTickUs);
        own.push_back(ownRead.back() + ownCheck.back());
        waitRead.push_back((s.ReadTickUs - s.WrittenUs) / 1000.0);
        waitCheck.push_back((s.CheckTickUs - s.HandedOnUs) / 1000.0);
    }
    const auto print = [](const char* _Name, const char* _Unit, const std::vector<double>& _V) {
        const TStats s = Stats(_V);
        std::printf("%-28s median %8.3f  p90 %8.3f  p99 %8.3f  max %8.3f  min %8.3f %s\n", _Name,
                    s.Median, s.P90, Percentile(_V, 0.99), s.Max, s.Min, _Unit);
    };
    std::printf("%s: %d board(s) x %d relays, state poll %s\n",
                _Immediate ? "immediate switching" : "ticked", boards, relays, poll ? "on" : "off");
    std::printf("flag changes: %zu measured, %d without a report\n", latency.size(), missing);
    print("end line -> first report", "ms", latency);
    if (!_Immediate) {
        print("  waiting for the read tick", "ms", waitRead);
        print("  waiting for the check tick", "ms", waitCheck);
        print("  own work (both ticks)", "us", own);
        print("    read tick, to hand-on", "us", ownRead);
        print("    check tick, to report", "us", ownCheck);
    }
    std::fflush(stdout);
    std::fclose(devnull);
    return latency.size() >= 200;
}

} // namespace

int main(int argc, char** argv) {
    const int changes = argc > 1 ? std::atoi(argv[1]) : 220;
    const int boards = argc > 2 ? std::max(std::atoi(argv[2]), 1) : 1;
    const int relays = argc > 3 ? std::atoi(argv[3]) : 2;
    const bool poll = argc > 4 ? std::atoi(argv[4]) != 0 : true;
    const std::string mode = argc > 5 ? argv[5] : "ticked";
    TBenchHome home;
    home.Apply();
    QCoreApplication app(argc, argv);
    GClock.start();
    bool ok = true;
    if (mode == "ticked" || mode == "both") {
        ok = Measure(home, changes, boards, relays, poll, false) && ok;
    }
    if (mode == "immediate" || mode == "both") {
        ok = Measure(home, changes, boards, relays, poll, true) && ok;
    }
    return ok ? 0 : 1;
}
