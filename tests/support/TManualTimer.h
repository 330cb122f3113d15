#pragma once
// A timer of a TManualClock: it counts only when the clock is advanced.

#include <cstdint>

#include "common/TClockTimer.h"

class TManualClock;

class TManualTimer : public TClockTimer {
public:
    explicit TManualTimer(TManualClock& _Clock);
    ~TManualTimer() override;

    void Stop() override { FActive = false; }
    bool IsActive() const override { return FActive; }
    std::int64_t RemainingMs() const override;

protected:
    void Arm() override;

private:
    friend class TManualClock;

    TManualClock* FClock; // null once the clock is gone
    bool FActive = false;
    std::int64_t FDue = 0;
    std::uint64_t FStart = 0;   // the clock's start serial: orders timers due together
    std::uint64_t FAdvance = 0; // the Advance that last fired it
};
