#pragma once
// Plays a schedule on the event loop: emits each line when its time, divided by the speed
// factor, has passed since Start. Times are kept against the run's origin, so a slow slot
// delays one line, not every line after it.

#include <cstddef>
#include <functional>

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "feedserver/TFeedSchedule.h"

class TFeedPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr double MinSpeed = 0.01;
    static constexpr double MaxSpeed = 1e6;
    using TClock = std::function<qint64()>;

    // _speed is clamped to [MinSpeed, MaxSpeed]. With _loop, a run starts again at its end.
    TFeedPlayer(TFeedSchedule _Schedule, double _Speed, bool _Loop, QObject* _Parent = nullptr);

    // When a schedule time falls after the start of a run at this speed.
    static qint64 WallMs(qint64 _AtMs, double _Speed);

    // Replaces the monotonic clock and the timer: the owner calls Poll itself (tests).
    void SetClock(TClock _Clock);

    void Start();
    void Stop();
    bool IsRunning() const { return FRunning; }
    double Speed() const { return FSpeed; }
    const TFeedSchedule& Schedule() const { return FSchedule; }

    // Emits every line that is due; ends or restarts the run when its end has passed.
    void Poll();

Q_SIGNALS:
    void LineDue(const QByteArray& _Line);
    void Restarted();
    void Finished();

private:
    qint64 Now() const;
    void Arm(qint64 _Now);

    TFeedSchedule FSchedule;
    double FSpeed;
    bool FLoop;
    TClock FClock;
    QElapsedTimer FElapsed;
    QTimer FTimer;
    bool FRunning = false;
    qint64 FOrigin = 0;
    std::size_t FNext = 0;
};
