#pragma once
// Where every timer of the program takes its time from. The program runs on the system clock
// (TClock::System()); tests pass a clock they move by hand (tests/support/TManualClock.h), so
// no test waits for a tick or depends on how loaded the machine is.
//
// A class that owns timers takes a TClock& in its constructor (default TClock::System()) and
// creates them all with CreateTimer; it hands the same clock to the objects it creates.

#include <cstdint>
#include <memory>

#include "common/TClockTimer.h"

class TClock {
public:
    TClock() = default;
    virtual ~TClock() = default;
    TClock(const TClock&) = delete;
    TClock& operator=(const TClock&) = delete;

    // Milliseconds on a monotonic clock; only differences between two readings mean anything.
    virtual std::int64_t NowMs() const = 0;
    // A stopped timer counting on this clock. It must not outlive a clock driven by hand.
    virtual std::unique_ptr<TClockTimer> CreateTimer() = 0;

    // Real time: QTimer's event-loop timers and the steady clock. Lives for the whole process.
    static TClock& System();
};
