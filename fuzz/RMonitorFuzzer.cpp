// The RMonitor feed from raw bytes to the race state: the bytes arrive in chunks of any size,
// read ticks split them into lines as the timing link does (ReadFeedLines), and every line
// goes to the RMonitor reader at once. Checked on every line: it is exactly one of skipped,
// a heartbeat taken, or another record read past; the state moves only with a heartbeat whose
// flag is known, and CheckAction says so exactly when it moves; a record that splits splits
// again to the same fields when written back; a plain heartbeat without quotes is read as a
// by-hand split says.
//
// Input: 4 header bytes (chunk-size scale, then the seed of the arrival pattern), then the
// bytes the timing software sends.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "feed/FeedLineReader.h"
#include "feed/RMonitorRecord.h"
#include "feed/TRMonitorInformation.h"
#include "fuzz/FuzzSupport.h"

namespace {

struct TSeen {
    int Skipped = 0;
    int Alive = 0;
    int Parsed = 0;
    int NotRecognised = 0;
    QString Flag;
    TEtatCourse ParsedEtat = ecNull;
    QList<TEtatCourse> Actions;
};

// A record written back: every field quoted, quotes doubled.
QString WriteBack(const TRMonitorRecord& _Record) {
    QString line = u'$' + _Record.Type;
    for (const QString& field : _Record.Fields) {
        QString quoted = field;
        quoted.replace(u'"', QStringLiteral("\"\""));
        line += QStringLiteral(",\"") + quoted + u'"';
    }
    return line;
}

// The state a flag word gives, by hand: ASCII letters compared without case, blanks around
// dropped (a no-break space from Windows-1252 too); none for other words.
std::optional<TEtatCourse> FlagByHand(const QString& _Flag) {
    QString word;
    for (const QChar c : _Flag) {
        word += (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c;
    }
    while (!word.isEmpty() && word.front().isSpace()) {
        word.remove(0, 1);
    }
    while (!word.isEmpty() && word.back().isSpace()) {
        word.chop(1);
    }
    if (word.isEmpty()) {
        return ecNull;
    }
    const QStringList words{"GREEN", "YELLOW", "RED", "FINISH"};
    const TEtatCourse states[] = {ecVert, ecJaune, ecRouge, ecDamier};
    const qsizetype i = words.indexOf(word);
    return i < 0 ? std::nullopt : std::optional<TEtatCourse>(states[i]);
}

class TRMonitorRun {
public:
    TRMonitorRun() {
        QObject::connect(&FReader, &TFeedProtocol::RecordSkipped,
                         [this](const QString& _Kind, const QString& _Text) {
                             FUZZ_CHECK(!_Kind.isEmpty());
                             // The log's line stays one line.
                             for (const QChar c : _Text) {
                                 FUZZ_CHECK(c.unicode() >= 0x20 && c.unicode() != 0x7F);
                             }
                             ++FSeen.Skipped;
                         });
        QObject::connect(&FReader, &TFeedProtocol::TimingAlive, [this] { ++FSeen.Alive; });
        QObject::connect(
            &FReader, &TFeedProtocol::RaceInformationParsed,
            [this](const QString&, const QString&, const QString& _Flag, TEtatCourse _Etat) {
                ++FSeen.Parsed;
                FSeen.Flag = _Flag;
                FSeen.ParsedEtat = _Etat;
            });
        QObject::connect(&FReader, &TFeedProtocol::FlagNotRecognised,
                         [this] { ++FSeen.NotRecognised; });
        QObject::connect(&FReader, &TFeedProtocol::CheckAction,
                         [this](TEtatCourse _Etat) { FSeen.Actions.append(_Etat); });
    }

    void Line(const QString& _Line) {
        FSeen = {};
        const TEtatCourse before = FReader.CurrentRaceFlag();
        FReader.AppendLine(_Line);
        const TEtatCourse after = FReader.CurrentRaceFlag();

        FUZZ_CHECK(FSeen.Skipped + FSeen.Parsed <= 1);
        FUZZ_CHECK(FSeen.Alive == FSeen.Parsed);
        FUZZ_CHECK(FSeen.Actions ==
                   (after != before ? QList<TEtatCourse>{after} : QList<TEtatCourse>{}));
        if (FSeen.Parsed == 0) {
            FUZZ_CHECK(after == before && FSeen.NotRecognised == 0);
        } else {
            FUZZ_CHECK(FSeen.ParsedEtat == after);
            FUZZ_CHECK(!FSeen.Flag.isEmpty() &&
                       FSeen.Flag.size() <= TRMonitorInformation::MaxFlagFieldLength);
            const std::optional<TEtatCourse> want = FlagByHand(FSeen.Flag);
            FUZZ_CHECK(after == want.value_or(before));
            FUZZ_CHECK(FSeen.NotRecognised == (want ? 0 : 1));
        }

        const TRMonitorRecord record = SplitRMonitorRecord(_Line);
        if (record.Fault == TRMonitorFault::rmfNone) {
            const TRMonitorRecord again = SplitRMonitorRecord(WriteBack(record));
            FUZZ_CHECK(again.Fault == TRMonitorFault::rmfNone && again.Type == record.Type &&
                       again.Fields == record.Fields);
        } else {
            FUZZ_CHECK(FSeen.Skipped == 1 && record.Fields.isEmpty());
        }
        if (record.Type == QLatin1String("F")) {
            FUZZ_CHECK(FSeen.Skipped + FSeen.Parsed == 1);
        }

        // "$F," and five fields without quotes or control characters: split by hand.
        if (_Line.startsWith(QLatin1String("$F,")) && !_Line.contains(u'"') &&
            std::all_of(_Line.begin(), _Line.end(), [](QChar _C) { return _C >= u' '; })) {
            const QStringList fields = _Line.mid(3).split(u',');
            const QString flag = fields.constLast();
            const bool good = fields.size() == TRMonitorInformation::HeartbeatFields &&
                              !flag.isEmpty() &&
                              flag.size() <= TRMonitorInformation::MaxFlagFieldLength;
            FUZZ_CHECK(FSeen.Parsed == (good ? 1 : 0));
            if (good) {
                FUZZ_CHECK(FSeen.Flag == flag);
            }
        }
    }

    // One read tick; after a read error the connection is replaced by an empty one.
    void ReadTick(bool _PeerGone) {
        QBuffer device;
        device.setData(FPending);
        FUZZ_CHECK(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        const TFeedReadEnd end = ReadFeedLines(device, FPartial, [&](const QString& _Line) {
            Line(_Line);
            return true;
        });
        FPending = FPending.mid(device.pos());
        FUZZ_CHECK(FPartial.size() <= FeedMaxLineLength + 1);
        if (end != TFeedReadEnd::freWaiting || _PeerGone) {
            FPending.clear();
            FPartial.clear();
        }
    }

    QByteArray& Pending() { return FPending; }

private:
    TRMonitorInformation FReader;
    QByteArray FPending; // in the socket's read buffer, unread
    QByteArray FPartial; // the link's partial line
    TSeen FSeen;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzStartQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _Data, std::size_t _Size) {
    TFuzzChunks input(_Data, _Size);
    if (!input.Valid()) {
        return 0;
    }
    TFuzzRandom& random = input.Random();
    TRMonitorRun run;
    while (!input.AtEnd()) {
        // The socket takes what arrived, up to its read buffer's size.
        run.Pending().append(input.Next(FeedReadBufferSize - run.Pending().size()));
        run.ReadTick(random.Below(64) == 0);
    }
    run.ReadTick(false);
    return 0;
}
