#pragma once
// A timer counting on a TClock (common/TClock.h): the part of QTimer the program uses, so that
// the same code runs on real time (TSystemTimer) or on a clock a test moves by hand.
//
// Semantics follow QTimer: Start() (re)starts the countdown from now with Interval(); a
// repeating timer goes on with the same interval after each Timeout, a single-shot one stops
// before Timeout is emitted (so a handler may start it again); changing the interval of a
// running timer starts it again.

#include <cstdint>

#include <QObject>

class TClockTimer : public QObject {
    Q_OBJECT

public:
    int Interval() const { return FInterval; }
    void SetInterval(int _Ms);
    bool IsSingleShot() const { return FSingleShot; }
    void SetSingleShot(bool _SingleShot) { FSingleShot = _SingleShot; }
    // How closely real time is kept (Qt::PreciseTimer for what is seen on the track); a
    // clock driven by hand is always exact.
    Qt::TimerType TimerType() const { return FTimerType; }
    void SetTimerType(Qt::TimerType _Type) { FTimerType = _Type; }

    void Start() { Arm(); }
    void Start(int _Ms);
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
    // Milliseconds before the next Timeout (0 when overdue), or -1 when not active.
    virtual std::int64_t RemainingMs() const = 0;

Q_SIGNALS:
    void Timeout();

protected:
    using QObject::QObject;
    // Starts the countdown from now with Interval().
    virtual void Arm() = 0;

private:
    int FInterval = 0;
    bool FSingleShot = false;
    Qt::TimerType FTimerType = Qt::CoarseTimer;
};
