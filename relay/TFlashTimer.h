#pragma once
// The one timer of a board's flashing channels. It wakes only at the next on/off edge (or end)
// of any of them, lets each flashing channel switch if its phase changed, and sleeps again:
// no timer per channel, no polling. The phase of a flash is read from the clock's origin, not
// from when it started, so every flash with the same period is in step with the others
// (on this board and any other on the same clock), however and whenever each one started.
//
// Owned by the module; its channels register while they flash and unregister when they stop
// or go.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/TClock.h"

class TCanalRelay;

class TFlashTimer {
public:
    explicit TFlashTimer(TClock& _Clock);
    ~TFlashTimer();
    TFlashTimer(const TFlashTimer&) = delete;
    TFlashTimer& operator=(const TFlashTimer&) = delete;

    // Whether a flash of _PeriodeMs is in its "on" half at _NowMs (the first half of each
    // period, the second one when _Inverse). _PeriodeMs is at least 2.
    static bool OnAt(std::int64_t _NowMs, std::int32_t _PeriodeMs, bool _Inverse);
    // The first on/off edge of a flash of _PeriodeMs after _NowMs.
    static std::int64_t NextEdge(std::int64_t _NowMs, std::int32_t _PeriodeMs);

    // A channel starts flashing (again): it is stepped from now on. Re-arms the timer.
    void Add(TCanalRelay* _Canal);
    // A channel stops flashing or goes away. Re-arms the timer (stops it when none is left).
    void Remove(TCanalRelay* _Canal);

    std::size_t Count() const { return FCanaux.size(); }
    // Whether the timer is armed, and in how many milliseconds it fires (-1 when not).
    bool Active() const { return FTimer->IsActive(); }
    std::int64_t RemainingMs() const { return FTimer->RemainingMs(); }

private:
    void Elapsed();
    void Rearm();

    TClock& FClock;
    std::unique_ptr<TClockTimer> FTimer;
    std::vector<TCanalRelay*> FCanaux; // flashing, in the order they started
};
