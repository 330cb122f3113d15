#pragma once
// The race from an RMonitor scoreboard feed: every record is taken as it arrives (a record is
// one line, nothing waits for more). The heartbeat ($F, about once a second) carries the flag
// and is the timing software's proof of life; the track name ($E "TRACKNAME") is shown as the
// folder, the run's description ($B) as the session; $I starts a new run and keeps the state.
// Competitors, classes, passings and the other records are read past.
//
// A record that cannot be read (see RMonitorRecord.h, and the field counts below) is skipped
// whole and reported through RecordSkipped; nothing in it is applied.

#include <optional>

#include <QString>

#include "common/RaceTypes.h"
#include "feed/RMonitorRecord.h"
#include "feed/TFeedProtocol.h"

class TRMonitorInformation : public TFeedProtocol {
    Q_OBJECT

public:
    // A flag status is six characters, padded with spaces; a field longer than this is no flag.
    static constexpr qsizetype MaxFlagFieldLength = 16;
    // Fields of the records that are read: $F laps to go, time to go, time of day, race time,
    // flag; $E name, value; $B run number, description; $I time of day, date.
    static constexpr int HeartbeatFields = 5;
    static constexpr int SettingFields = 2;
    static constexpr int RunFields = 2;
    static constexpr int InitFields = 2;
    // The longest part of a skipped line its report quotes.
    static constexpr qsizetype QuotedLineLength = 60;

    explicit TRMonitorInformation(QObject* _Parent = nullptr);

    // Takes one record at once.
    void AppendLine(const QString& _Line) override;
    // Records need no timer: nothing to start.
    void Start() override {}
    void CheckNow() override {} // each record is applied as it comes
    TEtatCourse CurrentRaceFlag() const override { return FCurrentRaceFlag; }
    void TakeOverRaceFlag(TEtatCourse _Etat) override { FCurrentRaceFlag = _Etat; }
    // The scoreboard feed is only read: nothing is sent.
    QList<QByteArray> Greeting() const override { return {}; }

    // As received: the track name and the run's description.
    const QString& TrackName() const { return FTrackName; }
    const QString& RunDescription() const { return FRunDescription; }

    // The state of a flag status: Green, Yellow, Red, Finish, or blank (READY), trimmed and
    // without regard to the letters' case. Anything else (White, Purple …): none.
    static std::optional<TEtatCourse> FlagToEtatCourse(const QString& _Flag);

private:
    void Skip(TRMonitorFault _Fault, const QString& _Line);
    void Heartbeat(const QString& _Flag);

    TEtatCourse FCurrentRaceFlag = ecNull;
    QString FTrackName;
    QString FRunDescription;
};
