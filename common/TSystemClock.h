#pragma once
// Real time: the steady clock, and timers on the thread's event loop (TSystemTimer).

#include "common/TClock.h"

class TSystemClock : public TClock {
public:
    std::int64_t NowMs() const override;
    std::unique_ptr<TClockTimer> CreateTimer() override;
};
