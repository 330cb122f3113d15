// Manual-flag latency: from the operator's "flag NAME" line written to the program's command
// input to the simulated board receiving the first command report of the new state, over many
// changes. The input is a pipe read by the headless front's own reader and command handler; the
// rest is the production road (the race control, the main controller, the relay list, a
// simulated board through the HID layer). The timing link stays connected to a silent server,
// as at a track where the operator took over.
//
//   marnox_manual_flag_bench [changes [boards [relays]]]
//     changes default 600, boards (default 1) simulated boards of relays (default 2) relays,
//     every channel switching at every change.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>

#include "app/TCommandReader.h"
#include "app/TEventLog.h"
#include "app/THeadlessCommands.h"
#include "app/THeadlessView.h"
#include "app/TMainController.h"
#include "relay/TRelayList.h"
#include "storage/TDM1.h"
#include "tests/support/BenchFigures.h"
#include "tests/support/TBenchHome.h"
#include "tests/support/TControllerRig.h"

#include <unistd.h>

namespace {

// Never the same flag twice in a row, so every command switches.
const char* const Flags[] = {"RED FLAG", "SAFETY CAR", "ecRouge", "GREEN FLAG",
                             "STOP",     "READY",      "ecJaune", "CHECKERED FLAG"};

} // namespace

int main(int argc, char** argv) {
    const int changes = argc > 1 ? std::max(std::atoi(argv[1]), 1) : 600;
    const int boards = argc > 2 ? std::max(std::atoi(argv[2]), 1) : 1;
    const int relays = argc > 3 ? std::max(std::atoi(argv[3]), 1) : 2;
    TBenchHome home;
    home.Apply();
    QCoreApplication app(argc, argv);
    QElapsedTimer clock;
    clock.start();

    QTcpServer server; // the timing software, connected and silent
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        std::fprintf(stderr, "no pipe\n");
        return 1;
    }

    std::FILE* devnull = std::fopen("/dev/null", "w");
    TEventLog log(devnull);
    THeadlessView view(log);
    TMainControllerOptions options =
        TControllerRig::LoopbackOptions(home.Path() + "/data", server.serverPort(), "BENCH");
    QStringList ids{QStringLiteral("BENCH")};
    for (int i = 1; i < boards; ++i) {
        ids << QStringLiteral("BEN%1").arg(i, 2, 10, QChar(u'0'));
    }
    options.HidController = TControllerRig::SimulatedBoards(nullptr, ids, relays);
    TMainController controller(view, std::move(options));
    controller.FormCreate();
    if (controller.Terminated()) {
        return 1;
    }
    TBoardActions actions;
    for (int n = 1; n <= relays; ++n) {
        actions.push_back(n % 2 == 1 ? std::array<int, EtatCourseCount>{1, 0, 1, 0, 1, 0}
                                     : std::array<int, EtatCourseCount>{0, 1, 0, 1, 0, 1});
    }
    for (const QString& id : ids) {
        TControllerRig::ConfigureBoard(*controller.DataModule(), id, actions, 0);
    }

    THeadlessCommands commands(controller, log);
    TCommandReader reader(pipeEnds[0]);
    QObject::connect(&reader, &TCommandReader::LineReceived, &reader,
                     [&](const QString& _Line) { commands.Execute(_Line); });

    std::vector<double> latency;
    double writtenUs = -1; // the pending command's, -1 once its report came
    QObject::connect(controller.RelayListObject(), &TRelayList::ReportSent,
                     [&](const QString&, const QByteArray&, bool) {
                         if (writtenUs >= 0) {
                             latency.push_back(
                                 (static_cast<double>(clock.nsecsElapsed()) / 1000.0 - writtenUs) /
                                 1000.0);
                             writtenUs = -1;
                         }
                     });

    // Gaps spread over the relay list's once-a-second poll and the link's timers.
    std::mt19937 random(4242);
    std::uniform_int_distribution<int> gap(8, 30);
    int sent = 0;
    int missing = 0;
    QTimer writer;
    writer.setSingleShot(true);
    QObject::connect(&writer, &QTimer::timeout, [&] {
        if (writtenUs >= 0) {
            ++missing; // no report for the last command within its gap
            writtenUs = -1;
        }
        if (sent == changes) {
            QCoreApplication::quit();
            return;
        }
        const QByteArray line =
            QByteArray("flag ") + Flags[sent % (sizeof Flags / sizeof Flags[0])] + "\n";
        writtenUs = static_cast<double>(clock.nsecsElapsed()) / 1000.0;
        if (::write(pipeEnds[1], line.constData(), static_cast<std::size_t>(line.size())) !=
            line.size()) {
            std::fprintf(stderr, "write failed\n");
            QCoreApplication::exit(1);
            return;
        }
        ++sent;
        writer.start(gap(random));
    });

    controller.FormShow();
    writer.start(500); // the boards arrive and the link connects first
    const int rc = QCoreApplication::exec();
    controller.FormClose();
    ::close(pipeEnds[1]);
    ::close(pipeEnds[0]);
    std::fclose(devnull);
    if (rc != 0 || latency.empty()) {
        return 1;
    }

    const TStats s = Stats(latency);
    std::printf("%d board(s) x %d relays\n", boards, relays);
    std::printf("manual flag changes: %zu measured, %d without a report\n", latency.size(),
                missing);
    std::printf("command line -> first report  median %.3f  p90 %.3f  p99 %.3f  max %.3f  min "
                "%.3f ms\n",
                s.Median, s.P90, Percentile(latency, 0.99), s.Max, s.Min);
    return missing == 0 && static_cast<int>(latency.size()) == changes ? 0 : 1;
}
