#pragma once
// The built-in demo race as an RMonitor scoreboard session: the run's opening records (init,
// track, run, class, competitors), then a heartbeat every second through blank, Green, Yellow,
// Red, Green and Finish, with passings and positions while the karts run.

#include <QString>

#include "feedserver/TFeedSchedule.h"

class TRMonitorDemoRace {
public:
    static constexpr qint64 DurationMs = 30000;
    static constexpr qint64 HeartbeatEveryMs = 1000;

    static TFeedSchedule Schedule();

    // Accented on purpose: they reach the wire in Windows-1252.
    static QString TrackName();
    static QString RunName();
};
