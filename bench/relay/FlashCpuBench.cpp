// CPU while sixteen eight-relay boards flash every relay, on real time (the system clock and
// the event loop), against the same process idle. Each board is a simulated board (it records
// every report) under a module of eight channels built directly on it; every channel runs its
// flash through ApplyAction, as a flag would. Reports are counted at the HID controller's
// report signal, and each report's lateness after its edge is taken from the clock.
//
//   idle          the event loop with the boards listed and nothing flashing
//   alternation   every relay at 1000 ms, odd channels inverted (red/yellow): 16 timers, each
//                 waking twice a second to switch its eight relays
//   mixed         the eight channels of a board at 200, 300 ... 900 ms: every board's timer
//                 wakes at each edge of any of them
//   logged        alternation, each report also written as the headless front's `report`
//                 line (the event log, flushed a line, to /dev/null)
//
//   marnox_flash_cpu_bench [seconds]      (default 20 a run)

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include "app/TEventLog.h"
#include "common/TClock.h"
#include "relay/TModuleRelay.h"
#include "relay/hid/THidDeviceController.h"
#include "storage/TDM1.h"
#include "tests/support/BenchFigures.h"
#include "tests/support/RelayModelSupport.h"

namespace {

constexpr int BoardCount = 16;
constexpr int RelaysPerBoard = 8;

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Run(const char* _Name, int _Seconds, TDM1& _DM, TSimBoards& _Sims,
         const std::vector<TSimulatedRelayBoard*>& _Boards, int _Scenario, TEventLog* _Log) {
    TClock& clock = TClock::System();
    std::vector<std::unique_ptr<TModuleRelay>> modules;
    for (int b = 0; b < BoardCount; ++b) {
        modules.push_back(std::make_unique<TModuleRelay>(
            _DM, _Boards[static_cast<std::size_t>(b)], tr8Relays,
            QStringLiteral("FL%1").arg(b, 3, 10, QLatin1Char('0')), clock));
    }
    long long reports = 0;
    std::vector<double> lateness; // alternation only: ms after the edge, which is on a 500
    QObject context;
    QObject::connect(&_Sims.Controller(), &THidDeviceController::ReportSent, &context,
                     [&](THidDevice*, const QByteArray& _Report, bool) {
                         ++reports;
                         if (_Log != nullptr) {
                             _Log->Write(QStringLiteral("report"),
                                         {QStringLiteral("FL000"),
                                          QString::fromLatin1(_Report.toHex(' ').toUpper())});
                         }
                         if (_Scenario == 1) {
                             lateness.push_back(static_cast<double>(clock.NowMs() % 500));
                         }
                     });
    // The boards keep every report: let them go now and then (not measured apart: it is tiny).
    QTimer clear;
    QObject::connect(&clear, &QTimer::timeout, [&] {
        for (TSimulatedRelayBoard* board : _Boards) {
            board->ClearReports();
        }
    });
    clear.start(1000);

    for (const auto& module : modules) {
        for (int n = 0; n < RelaysPerBoard && _Scenario != 0; ++n) {
            const TActionRelay action = _Scenario == 1
                                            ? TActionRelay{tarFlash, 0, 1000, n % 2 == 1}
                                            : TActionRelay{tarFlash, 0, 200 + 100 * n, false};
            module->GetCanaux(n)->ApplyAction(action);
        }
    }
    QCoreApplication::processEvents();
    reports = 0;
    lateness.clear();
    const double cpuBefore = CpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(_Seconds * 1000, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    const double cpu = CpuSeconds() - cpuBefore;
    const double seconds = static_cast<double>(wall.elapsed()) / 1000.0;
    std::printf("%-12s %6.3f s CPU in %5.1f s = %6.3f %% of a core, %7.1f reports/s", _Name, cpu,
                seconds, 100.0 * cpu / seconds, static_cast<double>(reports) / seconds);
    if (!lateness.empty()) {
        const TStats s = Stats(lateness);
        std::printf(", report after its edge: median %.0f ms, p90 %.0f ms, max %.0f ms", s.Median,
                    s.P90, s.Max);
    }
    std::printf("\n");
    modules.clear();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    QTemporaryDir dir;
    TDM1 dm(dir.path() + QStringLiteral("/"), TDM1Options{.ExePath = QStringLiteral("/b/Marnox")});
    dm.CheckVersion(QStringLiteral("0.9.9.0"));
    TSimBoards sims;
    std::vector<TSimulatedRelayBoard*> boards;
    for (int b = 0; b < BoardCount; ++b) {
        boards.push_back(
            sims.Add(QStringLiteral("FL%1").arg(b, 3, 10, QLatin1Char('0')), RelaysPerBoard));
    }
    std::printf("%d boards x %d relays, %d s a run (modules of eight channels built directly on "
                "simulated boards)\n",
                BoardCount, RelaysPerBoard, seconds);
    Run("idle", seconds, dm, sims, boards, 0, nullptr);
    Run("alternation", seconds, dm, sims, boards, 1, nullptr);
    Run("mixed", seconds, dm, sims, boards, 2, nullptr);
    std::FILE* null = std::fopen("/dev/null", "w");
    TEventLog log(null);
    Run("logged", seconds, dm, sims, boards, 1, &log);
    std::fclose(null);
    return 0;
}
