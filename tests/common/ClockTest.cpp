// The clock every timer counts on: the manual clock's Advance (order, ties, handlers that start,
// stop or destroy timers) and the system timer on the real event loop.
#include "common/TClock.h"
#include "common/TSystemTimer.h"

#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>

#include "tests/support/TManualClock.h"

namespace {

// Each firing as "name@time".
struct TFireLog {
    std::vector<std::string> Fires;
    void Watch(TClockTimer& _Timer, const TClock& _Clock, const std::string& _Name) {
        QObject::connect(&_Timer, &TClockTimer::Timeout, [this, &_Clock, _Name] {
            Fires.push_back(_Name + "@" + std::to_string(_Clock.NowMs()));
        });
    }
};

std::unique_ptr<TClockTimer> Timer(TClock& _Clock, int _Ms, bool _SingleShot) {
    std::unique_ptr<TClockTimer> t = _Clock.CreateTimer();
    t->SetInterval(_Ms);
    t->SetSingleShot(_SingleShot);
    return t;
}

TEST(ManualClock, FiresDueTimersInTimeOrderTiesByStartOrder) {
    TManualClock clock(1000);
    TFireLog log;
    auto a = Timer(clock, 300, true);
    auto b = Timer(clock, 100, false);
    auto c = Timer(clock, 300, true);
    log.Watch(*a, clock, "a");
    log.Watch(*b, clock, "b");
    log.Watch(*c, clock, "c");
    c->Start(); // started before a: first of the two at 1300
    b->Start();
    a->Start();
    EXPECT_EQ(a->RemainingMs(), 300);

    clock.Advance(99);
    EXPECT_TRUE(log.Fires.empty());
    EXPECT_EQ(clock.NowMs(), 1099);
    clock.Advance(251);
    // b restarted at 1200 after c and a were started: it comes last at 1300.
    EXPECT_EQ(log.Fires,
              (std::vector<std::string>{"b@1100", "b@1200", "c@1300", "a@1300", "b@1300"}));
    EXPECT_EQ(clock.NowMs(), 1350);
    EXPECT_FALSE(a->IsActive());
    EXPECT_EQ(a->RemainingMs(), -1);
    EXPECT_TRUE(b->IsActive());
    EXPECT_EQ(b->RemainingMs(), 50);
}

TEST(ManualClock, HandlersThatStartStopOrDestroyTimers) {
    TManualClock clock;
    TFireLog log;
    auto killer = Timer(clock, 80, true);
    auto stopped = Timer(clock, 80, true);
    auto destroyed = Timer(clock, 80, false);
    auto again = Timer(clock, 40, true);
    log.Watch(*killer, clock, "killer");
    log.Watch(*stopped, clock, "stopped");
    log.Watch(*destroyed, clock, "destroyed");
    log.Watch(*again, clock, "again");
    // First of the three due at 80: the other two never fire.
    QObject::connect(killer.get(), &TClockTimer::Timeout, [&] {
        stopped->Stop();
        destroyed.reset();
    });
    // Started again from its own handler: fires again within the same Advance when due.
    QObject::connect(again.get(), &TClockTimer::Timeout, [&] { again->Start(); });
    killer->Start();
    stopped->Start();
    destroyed->Start();
    again->Start();

    clock.Advance(130);
    EXPECT_EQ(log.Fires,
              (std::vector<std::string>{"again@40", "killer@80", "again@80", "again@120"}));
    EXPECT_EQ(again->RemainingMs(), 30);
    EXPECT_FALSE(stopped->IsActive());
}

TEST(ManualClock, IntervalChangesAndZeroTimers) {
    TManualClock clock;
    TFireLog log;
    auto t = Timer(clock, 500, false);
    log.Watch(*t, clock, "t");
    t->SetInterval(200); // not running: only stored
    EXPECT_FALSE(t->IsActive());
    t->Start();
    clock.Advance(150);
    t->SetInterval(100); // running: starts again from now, as QTimer does
    EXPECT_EQ(t->RemainingMs(), 100);
    clock.Advance(100);
    t->Stop();
    clock.Advance(1000);
    EXPECT_EQ(log.Fires, (std::vector<std::string>{"t@250"}));

    // A zero timer fires once an Advance (once an event-loop turn), even when nothing passes.
    log.Fires.clear();
    t->Start(0);
    clock.Advance(0);
    clock.Advance(10);
    EXPECT_EQ(log.Fires, (std::vector<std::string>{"t@1250", "t@1250"}));
    clock.Advance(-5); // time never goes back
    EXPECT_EQ(clock.NowMs(), 1260);
}

TEST(ManualClock, TimersOutlivingTheirClockStop) {
    std::unique_ptr<TClockTimer> t;
    {
        TManualClock clock;
        t = Timer(clock, 10, false);
        t->Start();
    }
    EXPECT_FALSE(t->IsActive());
    t->Start();
    EXPECT_FALSE(t->IsActive());
    EXPECT_EQ(t->RemainingMs(), -1);
}

// Sees a timer's events on the timer object itself, as the latency bench does.
class TTimerEventWatch : public QObject {
public:
    std::vector<std::string>* Log = nullptr;
    bool eventFilter(QObject* _Watched, QEvent* _Event) override {
        if (_Event->type() == QEvent::Timer) {
            Log->push_back("tick");
        }
        return QObject::eventFilter(_Watched, _Event);
    }
};

TEST(SystemClock, TimerRunsOnTheEventLoopAndShowsItsTicksToEventFilters) {
    TClock& clock = TClock::System();
    EXPECT_NE(dynamic_cast<TSystemTimer*>(clock.CreateTimer().get()), nullptr);
    auto t = Timer(clock, 0, true);
    t->SetTimerType(Qt::PreciseTimer);
    std::vector<std::string> log;
    TTimerEventWatch watch;
    watch.Log = &log;
    t->installEventFilter(&watch);
    QObject::connect(t.get(), &TClockTimer::Timeout, [&] {
        log.push_back(t->IsActive() ? "timeout, active" : "timeout, stopped");
    });
    EXPECT_EQ(t->RemainingMs(), -1);
    t->Start();
    EXPECT_TRUE(t->IsActive());
    for (int i = 0; i < 100 && log.empty(); ++i) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"tick", "timeout, stopped"}));
    EXPECT_FALSE(t->IsActive());

    // A repeating timer far off: active, at most its interval away (true whatever the load).
    t->SetSingleShot(false);
    t->Start(3600000);
    EXPECT_GE(t->RemainingMs(), 0);
    EXPECT_LE(t->RemainingMs(), 3600000);
    t->Stop();
    EXPECT_EQ(t->RemainingMs(), -1);
}

} // namespace
