#include "relay/TFlashTimer.h"

#include <algorithm>
#include <limits>

#include "relay/TCanalRelay.h"

TFlashTimer::TFlashTimer(TClock& _Clock) : FClock(_Clock), FTimer(_Clock.CreateTimer()) {
    FTimer->SetSingleShot(true);
    FTimer->SetTimerType(Qt::PreciseTimer); // the edges are seen on the track
    // The connection lives and dies with the timer, which this object owns.
    QObject::connect(FTimer.get(), &TClockTimer::Timeout, FTimer.get(), [this] { Elapsed(); });
}

TFlashTimer::~TFlashTimer() = default;

namespace {

std::int64_t Phase(std::int64_t _NowMs, std::int32_t _PeriodeMs) {
    const std::int64_t phase = _NowMs % _PeriodeMs;
    return phase < 0 ? phase + _PeriodeMs : phase;
}

} // namespace

bool TFlashTimer::OnAt(std::int64_t _NowMs, std::int32_t _PeriodeMs, bool _Inverse) {
    return (Phase(_NowMs, _PeriodeMs) < _PeriodeMs / 2) != _Inverse;
}

std::int64_t TFlashTimer::NextEdge(std::int64_t _NowMs, std::int32_t _PeriodeMs) {
    const std::int64_t phase = Phase(_NowMs, _PeriodeMs);
    const std::int64_t half = _PeriodeMs / 2;
    return _NowMs - phase + (phase < half ? half : _PeriodeMs);
}

void TFlashTimer::Add(TCanalRelay* _Canal) {
    if (std::find(FCanaux.begin(), FCanaux.end(), _Canal) == FCanaux.end()) {
        FCanaux.push_back(_Canal);
    }
    Rearm();
}

void TFlashTimer::Remove(TCanalRelay* _Canal) {
    const auto it = std::find(FCanaux.begin(), FCanaux.end(), _Canal);
    if (it == FCanaux.end()) {
        return;
    }
    FCanaux.erase(it);
    Rearm();
}

void TFlashTimer::Elapsed() {
    const std::int64_t now = FClock.NowMs();
    // Every flashing channel looks at its phase: those whose state changed switch, in the order
    // they started; the ones that ended go.
    for (std::size_t i = 0; i < FCanaux.size();) {
        if (FCanaux[i]->FlashStep(now)) {
            ++i;
        } else {
            FCanaux.erase(FCanaux.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    Rearm();
}

void TFlashTimer::Rearm() {
    if (FCanaux.empty()) {
        FTimer->Stop();
        return;
    }
    std::int64_t next = std::numeric_limits<std::int64_t>::max();
    for (const TCanalRelay* canal : FCanaux) {
        next = std::min(next, canal->FlashNextMs());
    }
    // At most half the longest period away.
    const std::int64_t wait = std::clamp<std::int64_t>(next - FClock.NowMs(), 0, FlashMaxPeriodMs);
    FTimer->Start(static_cast<int>(wait));
}
