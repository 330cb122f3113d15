/*
 * Simulated time for tests: each TManualTimer adds itself to its clock's list, and Advance keeps
 * asking NextDue for the earliest due timer up to the target time. It then moves that timer's due
 * time on or stops it, and emits its Timeout. Timers keep a raw pointer back to the clock, and the
 * clock's destructor clears it.
 */
#include "tests/support/TManualClock.h"

#include <algorithm>

#include "tests/support/TManualTimer.h"

// Cleared so that a timer outliving the clock neither unregisters from it nor arms on it.
TManualClock::~TManualClock() {
    for (TManualTimer* t : FTimers) {
        t->FClock = nullptr;
        t->FActive = false;
    }
}

std::unique_ptr<TClockTimer> TManualClock::CreateTimer() {
    return std::make_unique<TManualTimer>(*this);
}

TManualTimer* TManualClock::NextDue(std::int64_t _Until) const {
    TManualTimer* next = nullptr;
    for (TManualTimer* t : FTimers) {
        if (!t->FActive || t->FDue > _Until) {
            continue;
        }
        if (t->Interval() == 0 && t->FAdvance == FAdvances) {
            continue; // a zero timer already fired in this call
        }
        // The earlier due time wins; for equal due times, the lower start serial wins.
        if (next == nullptr || t->FDue < next->FDue ||
            (t->FDue == next->FDue && t->FStart < next->FStart)) {
            next = t;
        }
    }
    return next;
}

void TManualClock::Advance(std::int64_t _Ms) {
    const std::int64_t until = FNow + std::max<std::int64_t>(_Ms, 0);
    // A new serial lets NextDue tell zero-interval timers that already fired in this call from
    // those that have not.
    ++FAdvances;
    // Looked up afresh after every firing: a handler may start, stop or destroy any timer.
    while (TManualTimer* t = NextDue(until)) {
        FNow = std::max(FNow, t->FDue);
        if (t->IsSingleShot()) {
            t->FActive = false;
        } else {
            // Example: a repeating 100 ms timer due at 100, with Advance(250) from 0, fires at 100
            // and 200, stops when its due time reaches 300, and leaves NowMs at 250.
            t->FDue += t->Interval();
            t->FStart = ++FStarts;
        }
        // All bookkeeping happens before the emit, because the handler may delete t, and t is not
        // touched after it.
        t->FAdvance = FAdvances;
        Q_EMIT t->Timeout();
    }
    FNow = std::max(FNow, until);
}
