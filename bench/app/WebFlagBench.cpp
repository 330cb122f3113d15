// Web-front latency: from a flag command (POST /api/flag, or the same body on the /ws socket)
// to the simulated board's first command report, and from a flag change to the last of N
// WebSocket viewers receiving the new state. One process: the controller with a simulated
// board, the web server on a loopback port, and the clients on the same event loop (their own
// work is in the figures, so they are on the pessimistic side). The timing link stays
// connected to a silent server.
//
//   marnox_web_flag_bench [commands [viewers]]
//     commands default 500 (each way), viewers default 50.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <sys/resource.h>

#include "app/TEventLog.h"
#include "app/THeadlessView.h"
#include "app/TMainController.h"
#include "relay/TRelayList.h"
#include "relay/TSimulatedBoardSource.h"
#include "relay/hid/THidDeviceController.h"
#include "storage/TDM1.h"
#include "tests/support/BenchFigures.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TBenchHome.h"
#include "tests/support/TControllerRig.h"
#include "web/TWebServer.h"
#include "web/TWebSocketHub.h"

namespace {

// Never the same flag twice in a row, so every command switches.
const char* const Flags[] = {"RED FLAG", "SAFETY CAR", "GREEN FLAG", "STOP",
                             "READY",    "ecJaune",    "ecRouge",    "CHECKERED FLAG"};
constexpr int FlagCount = sizeof Flags / sizeof Flags[0];

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Print(const char* _What, const std::vector<double>& _Ms, int _Missing) {
    if (_Ms.empty()) {
        std::printf("%s: nothing measured\n", _What);
        return;
    }
    const TStats s = Stats(_Ms);
    std::printf("%s: %zu measured, %d missing\n  median %.3f  p90 %.3f  p99 %.3f  max %.3f  min "
                "%.3f ms\n",
                _What, _Ms.size(), _Missing, s.Median, s.P90, Percentile(_Ms, 0.99), s.Max, s.Min);
}

} // namespace

int main(int argc, char** argv) {
    const int commands = argc > 1 ? std::max(std::atoi(argv[1]), 1) : 500;
    const int viewers = argc > 2 ? std::max(std::atoi(argv[2]), 1) : 50;
    TBenchHome home;
    home.Apply();
    QCoreApplication app(argc, argv);
    QElapsedTimer clock;
    clock.start();
    const auto nowMs = [&] { return static_cast<double>(clock.nsecsElapsed()) / 1e6; };

    QTcpServer timing; // the timing software, connected and silent
    if (!timing.listen(QHostAddress::LocalHost, 0)) {
        return 1;
    }
    std::FILE* devnull = std::fopen("/dev/null", "w");
    TEventLog log(devnull);
    THeadlessView view(log);
    TMainControllerOptions options =
        TControllerRig::LoopbackOptions(home.Path() + "/data", timing.serverPort(), "BENCH");
    TMainController controller(view, std::move(options));
    controller.FormCreate();
    if (controller.Terminated()) {
        return 1;
    }
    TControllerRig::ConfigureBoard(*controller.DataModule(), QStringLiteral("BENCH"),
                                   {{1, 0, 1, 0, 1, 0}, {0, 1, 0, 1, 0, 1}}, 0);
    TWebServer web(controller);
    QString error;
    if (!web.Start(QHostAddress::LocalHost, 0, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QByteArray control = web.Access().Codes().Control.toLatin1();
    controller.FormShow();
    WaitUntil([&] { return !controller.Boards().empty(); }, 5000);

    double sentMs = -1;
    std::vector<double> latency;
    QObject::connect(controller.RelayListObject(), &TRelayList::ReportSent,
                     [&](const QString&, const QByteArray&, bool) {
                         if (sentMs >= 0) {
                             latency.push_back(nowMs() - sentMs);
                             sentMs = -1;
                         }
                     });
    std::mt19937 random(4242);
    std::uniform_int_distribution<int> gap(8, 30);
    // Sends command i through _Send, waits for its report (or its gap), then the next.
    const auto run = [&](const std::function<void(const QByteArray&)>& _Send) {
        latency.clear();
        int missing = 0;
        for (int i = 0; i < commands; ++i) {
            const QByteArray body = QByteArray(R"({"flag":")") + Flags[i % FlagCount] + "\"}";
            sentMs = nowMs();
            _Send(body);
            const double deadline = nowMs() + 1000;
            WaitUntil([&] { return sentMs < 0 || nowMs() > deadline; }, 2000);
            if (sentMs >= 0) {
                ++missing;
                sentMs = -1;
            }
            const double pause = nowMs() + gap(random);
            WaitUntil([&] { return nowMs() >= pause; }, 1000);
        }
        return missing;
    };

    // HTTP: one keep-alive connection, raw requests; each answer read before the next.
    QTcpSocket http;
    http.connectToHost(QHostAddress::LocalHost, web.Port());
    if (!http.waitForConnected(2000)) {
        return 1;
    }
    QObject::connect(&http, &QTcpSocket::readyRead, [&] { http.readAll(); });
    int missing = run([&](const QByteArray& _Body) {
        http.write("POST /api/flag HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                   control + "\r\nContent-Type: application/json\r\nContent-Length: " +
                   QByteArray::number(_Body.size()) + "\r\n\r\n" + _Body);
    });
    Print("POST /api/flag -> first report", latency, missing);

    QWebSocket socket;
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(web.Port())));
    WaitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 2000);
    socket.sendTextMessage(QString::fromLatin1(control));
    Pump();
    missing =
        run([&](const QByteArray& _Body) { socket.sendTextMessage(QString::fromLatin1(_Body)); });
    Print("WebSocket command -> first report", latency, missing);
    socket.close();

    // N viewers: a change of the flag in force (the race control itself) -> the last viewer's
    // state showing it.
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    int updated = 0;
    QString expected;
    for (int i = 0; i < viewers; ++i) {
        auto viewer = std::make_unique<QWebSocket>();
        QWebSocket* v = viewer.get();
        QObject::connect(v, &QWebSocket::textMessageReceived, [&](const QString& _Message) {
            const QJsonObject message = QJsonDocument::fromJson(_Message.toUtf8()).object();
            if (message["type"].toString() == "state" &&
                message["state"]["flag"]["text"].toString() == expected) {
                ++updated;
            }
        });
        v->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws").arg(web.Port())));
        sockets.push_back(std::move(viewer));
    }
    WaitUntil(
        [&] {
            return std::all_of(sockets.begin(), sockets.end(), [](auto& _S) {
                return _S->state() == QAbstractSocket::ConnectedState;
            });
        },
        5000);
    for (auto& viewer : sockets) {
        viewer->sendTextMessage(web.Access().Codes().View);
    }
    WaitUntil([&] { return web.Sockets().ClientCount() == viewers; }, 5000);
    Pump();
    std::vector<double> fanOut;
    int late = 0;
    const double cpuBefore = CpuSeconds();
    const double wallBefore = nowMs();
    for (int i = 0; i < commands; ++i) {
        const TEtatCourse flag = static_cast<TEtatCourse>(i % EtatCourseCount);
        expected = RaceFlagTexts[static_cast<std::size_t>(Ord(flag))];
        updated = 0;
        const double start = nowMs();
        controller.RaceControl().SetManualFlag(flag);
        if (!WaitUntil([&] { return updated >= viewers; }, 2000)) {
            ++late;
            continue;
        }
        fanOut.push_back(nowMs() - start);
        const double pause = nowMs() + gap(random);
        WaitUntil([&] { return nowMs() >= pause; }, 1000);
    }
    const double cpu = CpuSeconds() - cpuBefore;
    const double wall = (nowMs() - wallBefore) / 1000;
    std::printf("%d viewers\n", viewers);
    Print("flag change -> last viewer's state", fanOut, late);
    std::printf("  process CPU (server and the %d clients) %.2f s over %.1f s: %.1f %% of a core\n",
                viewers, cpu, wall, 100 * cpu / wall);

    controller.FormClose();
    std::fclose(devnull);
    return late == 0 ? 0 : 1;
}
