#pragma once
// Race information from the timing feed: every 250 ms the line buffer is checked for a
// race-information block; its data line sets the folder and session texts, the race state
// and the flag image, and a change of state asks the relay list to apply that state's actions.
// Outputs are TFeedProtocol's signals, for direct connections: CheckAction's receivers finish
// switching the relays before the tick goes on.

#include <memory>
#include <optional>

#include <QString>

#include "common/RaceTypes.h"
#include "common/TClock.h"
#include "feed/TFeedProtocol.h"
#include "feed/TLineBuffer.h"

// Upper-cases the ASCII letters a to z only; accented and other letters stay as they are.
QString UpperAscii(const QString& _Text);

class TRaceInformation : public TFeedProtocol {
    Q_OBJECT

public:
    static constexpr int CheckInfosIntervalMs = 250;

    // The check counts on _Clock.
    explicit TRaceInformation(TClock& _Clock = TClock::System(), QObject* _Parent = nullptr);

    // The buffer the timing connection appends received lines to.
    TLineBuffer& ListBCE() { return FListBCE; }
    const TLineBuffer& ListBCE() const { return FListBCE; }

    TEtatCourse CurrentRaceFlag() const override { return FCurrentRaceFlag; }
    TTypeBCE TypeBCE() const { return FTypeBCE; }

    // Appends to ListBCE(); the check takes it from there.
    void AppendLine(const QString& _Line) override { FListBCE.Append(_Line); }
    void TakeOverRaceFlag(TEtatCourse _Etat) override { FCurrentRaceFlag = _Etat; }
    // "$3" and "$6": the timing software starts sending once it has them.
    QList<QByteArray> Greeting() const override;

    // Starts the repeating 250 ms check; it runs until this object goes.
    void Start() override;
    void CheckNow() override { TimerCheckInfosTimer(); }
    TClockTimer& CheckInfosTimer() { return *TimerCheckInfos; }

    // One tick of the check: parses the data line of the last complete block, if any (after
    // TimingAlive).
    void TimerCheckInfosTimer();

    // Sets the texts, and the state of the data line's flag field. A field that is not one of
    // the six flag texts (or a line too short to have one) keeps the state in force: a flag
    // that this program cannot read must never switch the lights.
    void ParseRaceInformation(const QString& _Line);

    // The state of a flag text, matched after trimming and without regard to letter case; an
    // empty field is READY, as the timing software means it. Anything else: none.
    static std::optional<TEtatCourse> StrToEtatCourse(const QString& _Text);

private:
    TLineBuffer FListBCE;
    TEtatCourse FCurrentRaceFlag = ecNull;
    TTypeBCE FTypeBCE = bciNONE; // kept for the record; blocks are recognised by their markers
    std::unique_ptr<TClockTimer> TimerCheckInfos;
};
