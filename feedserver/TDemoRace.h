#pragma once
// The built-in demo race: half a minute from READY to STOP through every flag, with the
// passings, results and messages a timing PC sends around the race information.

#include "feedserver/TFeedSchedule.h"

#include <QString>

class TDemoRace {
public:
    static constexpr qint64 DurationMs = 30000;
    // Real timing software repeats the race information; it does not only send changes.
    static constexpr qint64 RaceInformationEveryMs = 1000;

    static TFeedSchedule Schedule();

    // Accented on purpose: they reach the wire in Windows-1252.
    static QString FolderName();
    static QString SessionName();
};
