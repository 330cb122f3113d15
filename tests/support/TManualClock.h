#pragma once
// A clock that only moves when the test says so. Timers created on it count on its time;
// Advance fires the ones that fall due, in time order, with no real waiting. Socket I/O still
// needs the real event loop: tests pump events for that and advance this clock for timers.

#include <cstdint>
#include <memory>
#include <vector>

#include "common/TClock.h"

class TManualTimer;

class TManualClock : public TClock {
public:
    explicit TManualClock(std::int64_t _StartMs = 0) : FNow(_StartMs) {}
    // Timers still alive stop and count no more.
    ~TManualClock() override;

    std::int64_t NowMs() const override { return FNow; }
    std::unique_ptr<TClockTimer> CreateTimer() override;

    // Moves time on by _Ms (not below 0), firing every timer that falls due on the way in the
    // order of its due time; ties go to the timer started first (a repeating timer counts as
    // started again when it fires). While a timer fires, NowMs() is its due time, so a timer
    // started again by a handler fires again within this call if its new due time is reached.
    // A timer with interval 0 fires once a call, as it would once an event-loop turn.
    void Advance(std::int64_t _Ms);

private:
    friend class TManualTimer;

    TManualTimer* NextDue(std::int64_t _Until) const;

    std::int64_t FNow;
    std::vector<TManualTimer*> FTimers; // alive, in creation order
    std::uint64_t FStarts = 0;          // serial of the latest start
    std::uint64_t FAdvances = 0;        // serial of the latest Advance
};
