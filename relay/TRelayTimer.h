#pragma once
// A channel's pulse timer with the behaviour the relay model relies on: it counts down only
// while enabled with a non-zero interval (enabled with interval 0 it never fires), every
// change of Enabled or Interval starts the countdown afresh (writing the value it already
// has changes nothing), and after firing it starts again with the full interval until
// disabled.
//
// Intervals are unsigned 32-bit milliseconds (up to about 49.7 days); a clock timer takes at
// most INT_MAX ms, so a long interval runs as a chain of shorter countdowns.

#include <cstdint>
#include <limits>
#include <memory>

#include <QObject>

#include "common/TClock.h"

class TRelayTimer : public QObject {
    Q_OBJECT
public:
    static constexpr std::uint64_t MaxStep = std::numeric_limits<int>::max();

    explicit TRelayTimer(TClock& _Clock = TClock::System(), std::uint64_t _MaxStep = MaxStep,
                         QObject* _Parent = nullptr);

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool _Enabled);
    std::uint32_t Interval() const { return FInterval; }
    void SetInterval(std::uint32_t _Interval);

    // A countdown is under way (enabled, interval above 0).
    bool Running() const { return FTimer->IsActive(); }
    // Milliseconds left before Timeout, or -1 when not running.
    std::int64_t RemainingMs() const;
    // Countdowns begun so far, the restart after each Timeout included: tells a restarted
    // countdown from one left running.
    std::uint64_t Starts() const { return FStarts; }

Q_SIGNALS:
    void Timeout();

private:
    friend struct TRelayTimerTestAccess;

    void Restart();
    void StepElapsed();

    std::unique_ptr<TClockTimer> FTimer;
    std::uint64_t FMaxStep;
    bool FEnabled = false;
    std::uint32_t FInterval = 0;
    std::uint64_t FLeft = 0; // ms of the countdown after the step under way
    std::uint64_t FStarts = 0;
};
