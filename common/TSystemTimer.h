#pragma once
// A TClockTimer on the event loop of the thread that created it, as QTimer does it. Its timer
// events are delivered to this object itself, so an event filter installed on it sees each
// tick before the Timeout handlers run (bench/app/FlagLatencyBench.cpp times ticks that way).

#include <QBasicTimer>

#include "common/TClockTimer.h"

class TSystemTimer : public TClockTimer {
    Q_OBJECT

public:
    TSystemTimer() = default;

    void Stop() override { FTimer.stop(); }
    bool IsActive() const override { return FTimer.isActive(); }
    std::int64_t RemainingMs() const override;

protected:
    void Arm() override;
    void timerEvent(QTimerEvent* _Event) override;

private:
    QBasicTimer FTimer;
};
