// Responsiveness while the timing PC does not answer: the main controller retries a loopback
// listener that never completes a handshake (every attempt runs into the 1000 ms connect
// time-out, every 2 s). Two measures of the event loop:
//   - the longest single event handled (timed around QCoreApplication::notify, outermost
//     level): the longest time the program itself keeps the loop busy;
//   - the longest gap between ticks of a 1 ms precise timer: what a user would feel, including
//     the machine's own scheduling, which the same measure with no attempt going on shows.
// Goal: under 20 ms.
//
//   marnox_stall_bench [seconds]      (default 12: six attempts)

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "app/TEventLog.h"
#include "app/THeadlessView.h"
#include "app/TMainController.h"
#include "tests/support/NeverAcceptingListener.h"
#include "tests/support/TBenchHome.h"
#include "tests/support/TControllerRig.h"

namespace {

// Times every outermost event delivery.
class TTimedApplication : public QCoreApplication {
public:
    TTimedApplication(int& _Argc, char** _Argv) : QCoreApplication(_Argc, _Argv) { FClock.start(); }
    bool notify(QObject* _Receiver, QEvent* _Event) override {
        if (FDepth++ > 0) {
            const bool r = QCoreApplication::notify(_Receiver, _Event);
            --FDepth;
            return r;
        }
        const qint64 start = FClock.nsecsElapsed();
        const int type = _Event->type();
        const char* cls = _Receiver->metaObject()->className();
        const bool r = QCoreApplication::notify(_Receiver, _Event);
        --FDepth;
        const double ms = static_cast<double>(FClock.nsecsElapsed() - start) / 1e6;
        if (ms > LongestMs) {
            LongestMs = ms;
            LongestType = type;
            LongestClass = cls;
        }
        return r;
    }
    void Reset() {
        LongestMs = 0;
        LongestType = 0;
        LongestClass = "";
    }

    double LongestMs = 0;
    int LongestType = 0;
    const char* LongestClass = "";

private:
    QElapsedTimer FClock;
    int FDepth = 0;
};

struct TGaps {
    double MaxMs = 0;
    double MeanMs = 0;
    long Ticks = 0;
};

TGaps Watch(int _Ms) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    TGaps gaps;
    double sum = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const double gap = static_cast<double>(now - last) / 1e6;
        last = now;
        gaps.MaxMs = std::max(gaps.MaxMs, gap);
        sum += gap;
        ++gaps.Ticks;
    });
    tick.start();
    QTimer::singleShot(_Ms, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    gaps.MeanMs = gaps.Ticks > 0 ? sum / static_cast<double>(gaps.Ticks) : 0;
    return gaps;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 12;
    TBenchHome home;
    home.Apply();
    TTimedApplication app(argc, argv);
#ifndef Q_OS_LINUX
    std::fprintf(stderr, "needs Linux's SYN drop on a full backlog\n");
    return 0;
#else
    TNeverAcceptingListener listener;
    if (listener.Port == 0) {
        std::fprintf(stderr, "cannot set up the listener\n");
        return 1;
    }
    std::FILE* devnull = std::fopen("/dev/null", "w");
    TEventLog log(devnull);
    THeadlessView view(log);
    TMainController controller(
        view, TControllerRig::LoopbackOptions(home.Path() + "/data", listener.Port, "STALL"));
    int failed = 0;
    QObject::connect(&controller.TimingLink(), &TTimingLink::LinkFailed, [&] { ++failed; });

    // Without attempts: nothing but the 1 ms timer.
    app.Reset();
    const TGaps quiet = Watch(2000);
    const double quietLongest = app.LongestMs;

    controller.FormCreate();
    app.Reset();
    controller.FormShow(); // the first attempt, then one every 2 s (automatic reconnection)
    const TGaps retrying = Watch(seconds * 1000);
    controller.FormClose();

    std::printf("quiet:    %ld ticks, mean gap %.3f ms, longest gap %.3f ms, longest event %.3f "
                "ms\n",
                quiet.Ticks, quiet.MeanMs, quiet.MaxMs, quietLongest);
    std::printf("retrying: %d attempts timed out; %ld ticks, mean gap %.3f ms, longest gap %.3f "
                "ms\n",
                failed, retrying.Ticks, retrying.MeanMs, retrying.MaxMs);
    std::printf("longest event handled while retrying: %.3f ms (event type %d to a %s); goal "
                "< 20 ms\n",
                app.LongestMs, app.LongestType, app.LongestClass);
    std::fclose(devnull);
    return app.LongestMs < 20.0 ? 0 : 1;
#endif
}
