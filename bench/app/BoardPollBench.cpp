// The relay-state read-back's own cost: the relay list with 16 simulated boards of 8 relays
// (through the HID layer, as the program runs them), the once-a-second poll driven on a manual
// clock so each poll runs alone, and its CPU time taken from the thread's clock. Also the
// reads after a switching (one flag change on every board: 128 commands, then 16 reads).
// The process-level figures (the real executable idle with and without the boards) are in
// marnox_idle_cpu_bench; the effect on flag latency in marnox_flag_latency_bench.
//
//   marnox_board_poll_bench [polls]      (default 3000)

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include <QCoreApplication>

#include "relay/TRelayList.h"
#include "relay/TSimulatedBoardSource.h"
#include "relay/hid/THidDeviceController.h"
#include "tests/support/BenchFigures.h"
#include "tests/support/EventLoop.h"
#include "tests/support/RelayModelSupport.h"
#include "tests/support/TBenchHome.h"
#include "tests/support/TManualClock.h"

namespace {

double ThreadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

void Print(const char* _Name, const std::vector<double>& _Us) {
    const TStats s = Stats(_Us);
    std::printf("%-34s median %7.1f  p90 %7.1f  max %8.1f  mean %7.1f us\n", _Name, s.Median, s.P90,
                s.Max, s.Mean);
}

} // namespace

int main(int argc, char** argv) {
    const int polls = argc > 1 ? std::atoi(argv[1]) : 3000;
    TBenchHome home;
    home.Apply();
    QCoreApplication app(argc, argv);
    constexpr int Boards = 16;
    constexpr int Relays = 8;

    TRelayDb db;
    TManualClock clock;
    auto controller =
        std::make_unique<THidDeviceController>(std::vector<std::unique_ptr<THidDeviceSource>>{});
    TSimulatedBoardSource* source =
        controller->AddSource(std::make_unique<TSimulatedBoardSource>());
    for (int i = 0; i < Boards; ++i) {
        source->AddBoard(QStringLiteral("B%1").arg(i, 2, 10, QChar(u'0')), Relays);
    }
    TRelayList list(db.DM(), std::move(controller), clock);
    Pump();
    if (list.Count() != Boards || list.GetList(0)->NbCanal() != Relays) {
        std::fprintf(stderr, "the boards were not listed as %d x %d\n", Boards, Relays);
        return 1;
    }
    int reads = 0;
    QObject::connect(&list, &TRelayList::RelaysRead, [&reads] { ++reads; });

    // Half the relays on, so every poll reads states that are there to be compared.
    for (int i = 0; i < Boards; ++i) {
        for (int n = 1; n <= Relays; n += 2) {
            list.GetList(i)->SetRelayON(n);
        }
    }
    Pump();

    std::vector<double> poll;
    poll.reserve(static_cast<std::size_t>(polls));
    for (int i = 0; i < polls; ++i) {
        const double t0 = ThreadCpuUs();
        clock.Advance(TRelayList::PollMs);
        poll.push_back(ThreadCpuUs() - t0);
    }

    // A flag change on every board, then the reads it brings (next turn of the loop).
    std::vector<double> switching;
    std::vector<double> readsAfter;
    for (int i = 0; i < 300; ++i) {
        const double t0 = ThreadCpuUs();
        list.CheckAction(i % 2 == 0 ? ecVert : ecRouge);
        const double t1 = ThreadCpuUs();
        QCoreApplication::processEvents();
        switching.push_back(t1 - t0);
        readsAfter.push_back(ThreadCpuUs() - t1);
    }

    std::printf("%d boards x %d relays, %d polls (simulated boards)\n", Boards, Relays, polls);
    Print("one poll (16 reads)", poll);
    Print("a flag change (128 commands)", switching);
    Print("  its reads (16, next turn)", readsAfter);
    const double mean = Stats(poll).Mean;
    std::printf("poll: %.4f s CPU a minute = %.4f %% of a core; state changes logged: %d\n",
                mean * 60.0 / 1e6, 100.0 * mean / 1e6, reads);
    return 0;
}
