/*
 * Plays a schedule of timed lines back in real time, scaled by a speed factor. Start fixes an
 * origin, and each Poll emits every event whose scaled time has passed, then arms a single-shot
 * timer for the next one. Events go out in list order, so one not yet due holds back all those
 * after it.
 */
#include "feedserver/TFeedPlayer.h"

#include <algorithm>
#include <cmath>

// A NaN speed falls back to 1.0 before the clamp, since clamp would pass NaN through.
TFeedPlayer::TFeedPlayer(TFeedSchedule _Schedule, double _Speed, bool _Loop, QObject* _Parent)
    : QObject(_Parent), FSchedule(std::move(_Schedule)),
      FSpeed(std::isnan(_Speed) ? 1.0 : std::clamp(_Speed, MinSpeed, MaxSpeed)), FLoop(_Loop) {
    FTimer.setSingleShot(true);
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, &TFeedPlayer::Poll);
    FElapsed.start();
}

// Converts schedule time to wall time: 1500 ms at speed 2 is 750 ms.
qint64 TFeedPlayer::WallMs(qint64 _AtMs, double _Speed) {
    return std::llround(static_cast<double>(_AtMs) / _Speed);
}

// Arm never starts the timer while a clock is set, so after Start the caller must drive Poll.
void TFeedPlayer::SetClock(TClock _Clock) {
    FClock = std::move(_Clock);
    FTimer.stop();
}

qint64 TFeedPlayer::Now() const {
    return FClock ? FClock() : FElapsed.elapsed();
}

void TFeedPlayer::Start() {
    FRunning = true;
    FOrigin = Now();
    FNext = 0;
    Poll();
}

void TFeedPlayer::Stop() {
    FRunning = false;
    FTimer.stop();
}

void TFeedPlayer::Poll() {
    if (!FRunning) {
        return;
    }
    const qint64 now = Now();
    const auto& events = FSchedule.Events;
    while (FNext < events.size() && FOrigin + WallMs(events[FNext].AtMs, FSpeed) <= now) {
        const QByteArray& line = events[FNext++].Line;
        Q_EMIT LineDue(line);
        if (!FRunning) {
            return; // stopped by a slot
        }
    }
    const qint64 end = FOrigin + WallMs(FSchedule.DurationMs, FSpeed);
    if (FNext == events.size() && end <= now) {
        if (!FLoop) {
            Stop();
            Q_EMIT Finished();
            return;
        }
        // One pass per poll, and at least a millisecond each, so a script without pauses
        // floods the clients without starving the event loop.
        FOrigin = std::max(end, FOrigin + 1);
        FNext = 0;
        Q_EMIT Restarted();
    }
    Arm(now);
}

void TFeedPlayer::Arm(qint64 _Now) {
    if (FClock || !FRunning) {
        return;
    }
    const auto& events = FSchedule.Events;
    const qint64 due =
        FOrigin + WallMs(FNext < events.size() ? events[FNext].AtMs : FSchedule.DurationMs, FSpeed);
    // Long pauses are re-checked hourly rather than overflowing the timer's int.
    constexpr qint64 longest = 3600 * 1000;
    FTimer.start(static_cast<int>(std::clamp<qint64>(due - _Now, 0, longest)));
}
