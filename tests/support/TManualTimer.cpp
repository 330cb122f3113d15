/*
 * Each timer adds itself to its clock's list when built and removes itself when destroyed; Arm
 * computes the due time from the clock's current time.
 */
#include "tests/support/TManualTimer.h"

#include <algorithm>

#include "tests/support/TManualClock.h"

TManualTimer::TManualTimer(TManualClock& _Clock) : FClock(&_Clock) {
    _Clock.FTimers.push_back(this);
}

TManualTimer::~TManualTimer() {
    if (FClock != nullptr) {
        std::erase(FClock->FTimers, this);
    }
}

// Returns -1 when the timer is stopped or has no clock; otherwise the time left until due, never
// below 0.
std::int64_t TManualTimer::RemainingMs() const {
    if (!FActive || FClock == nullptr) {
        return -1;
    }
    return std::max<std::int64_t>(FDue - FClock->NowMs(), 0);
}

void TManualTimer::Arm() {
    if (FClock == nullptr) {
        return; // no time passes any more
    }
    FActive = true;
    FDue = FClock->NowMs() + Interval();
    // The new serial places this timer after every timer already due at the same time.
    FStart = ++FClock->FStarts;
}
