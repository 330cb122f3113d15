#include "relay/TRelayTimer.h"

#include <algorithm>

TRelayTimer::TRelayTimer(TClock& _Clock, std::uint64_t _MaxStep, QObject* _Parent)
    : QObject(_Parent), FTimer(_Clock.CreateTimer()),
      FMaxStep(std::clamp<std::uint64_t>(_MaxStep, 1, MaxStep)) {
    FTimer->SetSingleShot(true);
    // A pulse is seen on the track: keep it to the millisecond, not within 5 %.
    FTimer->SetTimerType(Qt::PreciseTimer);
    connect(FTimer.get(), &TClockTimer::Timeout, this, &TRelayTimer::StepElapsed);
}

void TRelayTimer::SetEnabled(bool _Enabled) {
    if (_Enabled != FEnabled) {
        FEnabled = _Enabled;
        Restart();
    }
}

void TRelayTimer::SetInterval(std::uint32_t _Interval) {
    if (_Interval != FInterval) {
        FInterval = _Interval;
        Restart();
    }
}

std::int64_t TRelayTimer::RemainingMs() const {
    if (!FTimer->IsActive()) {
        return -1;
    }
    return static_cast<std::int64_t>(FLeft) + std::max<std::int64_t>(FTimer->RemainingMs(), 0);
}

void TRelayTimer::Restart() {
    FTimer->Stop();
    FLeft = 0;
    if (!FEnabled || FInterval == 0) {
        return;
    }
    ++FStarts;
    const std::uint64_t step = std::min<std::uint64_t>(FInterval, FMaxStep);
    FLeft = FInterval - step;
    FTimer->Start(static_cast<int>(step));
}

void TRelayTimer::StepElapsed() {
    if (FLeft > 0) {
        const std::uint64_t step = std::min(FLeft, FMaxStep);
        FLeft -= step;
        FTimer->Start(static_cast<int>(step));
        return;
    }
    // Next period first, so that a handler that disables the timer stops it for good.
    Restart();
    Q_EMIT Timeout();
}
