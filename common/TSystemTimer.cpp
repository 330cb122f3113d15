/*
 * Drives TClockTimer with a QBasicTimer whose ticks arrive as timer events on this object and
 * become Timeout signals.
 */
#include "common/TSystemTimer.h"

#include <algorithm>

#include <QAbstractEventDispatcher>
#include <QTimerEvent>

std::int64_t TSystemTimer::RemainingMs() const {
    if (!FTimer.isActive()) {
        return -1;
    }
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread());
    // Without an event dispatcher on the thread the remaining time reads 0; a negative result is
    // clamped to 0.
    return dispatcher != nullptr ? std::max(dispatcher->remainingTime(FTimer.timerId()), 0) : 0;
}

void TSystemTimer::Arm() {
    FTimer.start(Interval(), TimerType(), this);
}

void TSystemTimer::timerEvent(QTimerEvent* _Event) {
    if (_Event->timerId() != FTimer.timerId()) {
        TClockTimer::timerEvent(_Event);
        return;
    }
    if (IsSingleShot()) {
        FTimer.stop(); // before the handlers, which may start it again
    }
    Q_EMIT Timeout();
}
