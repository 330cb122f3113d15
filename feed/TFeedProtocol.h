#pragma once
// What the controller needs of a timing-feed protocol: the lines the link receives go in; the
// folder and session texts, the flag image, the race line, the relays' switching and the proof
// that the timing software is alive come out. The race-information blocks (TRaceInformation)
// and RMonitor (TRMonitorInformation) are the two; feed/FeedProtocols.h makes the one chosen.
//
// Outputs are signals meant for direct connections: FlagRead's receiver (the race control)
// finishes switching the relays before the emitter goes on.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include "common/RaceTypes.h"

class TFeedProtocol : public QObject {
    Q_OBJECT

public:
    explicit TFeedProtocol(QObject* _Parent = nullptr);
    ~TFeedProtocol() override;

    // A line the link received: trimmed, never empty.
    virtual void AppendLine(const QString& _Line) = 0;
    // Starts what the protocol runs on its own (the blocks' check timer); until it goes.
    virtual void Start() = 0;
    virtual TEtatCourse CurrentRaceFlag() const = 0;
    // The state in force when this protocol takes over from another one: kept, nothing is
    // switched, so the first record only switches when it says something else.
    virtual void TakeOverRaceFlag(TEtatCourse _Etat) = 0;
    // The lines the link sends after every connection (ASCII, without line end); none for a
    // protocol that only reads.
    virtual QList<QByteArray> Greeting() const = 0;
    // Immediate switching: takes what has arrived at once instead of at the protocol's own
    // timer (the blocks' check); a protocol that applies each record as it comes does nothing.
    virtual void CheckNow() = 0;

Q_SIGNALS:
    // Written on every race record taken (a block, a heartbeat), also when nothing changed; a
    // protocol may write them between, as its records name the race.
    void FolderText(const QString& _Text);
    void SessionText(const QString& _Text);
    void FlagImageIndex(int _Index);
    // Every race record taken, as shown, with the flag text as received and the state in force
    // after it (for the event log).
    void RaceInformationParsed(const QString& _Folder, const QString& _Session,
                               const QString& _FlagText, TEtatCourse _Etat);
    // A record whose flag could not be read, after RaceInformationParsed: _FlagText as received,
    // or, when the record has no flag field at all (_ShortLine), the whole line.
    void FlagNotRecognised(const QString& _FlagText, bool _ShortLine);
    // Only when the state differs from the previous record's.
    void CheckAction(TEtatCourse _Etat);
    // A record whose flag was read, with its state, after RaceInformationParsed and before
    // CheckAction.
    void FlagRead(TEtatCourse _Etat);
    // The timing software's proof of life: a complete race record was taken (a block, a
    // heartbeat), before its contents are applied. Its silence is what "timing lost" means.
    void TimingAlive();
    // A received record that was skipped because it cannot be read. _Kind names the fault (the
    // log says each kind at most once a minute), _Text says what was wrong, in words.
    void RecordSkipped(const QString& _Kind, const QString& _Text);
};
