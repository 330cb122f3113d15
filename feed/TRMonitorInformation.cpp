/*
 * Takes RMonitor records one line at a time: each line is split, its field count checked, then it
 * is applied by type, heartbeats through Heartbeat and faults through Skip. The track name and run
 * description outlive the records that set them and are sent again, upper-cased, with every
 * heartbeat.
 */
#include "feed/TRMonitorInformation.h"

#include "feed/TRaceInformation.h"

namespace {

// What a skipped line's report quotes: its start, control characters as \xHH, so the event
// log's line stays one line of text.
QString Quoted(const QString& _Line, qsizetype _Max) {
    QString out;
    for (qsizetype i = 0; i < _Line.size() && i < _Max; ++i) {
        const QChar c = _Line[i];
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            // Each control character becomes four visible ones: a tab (0x09) gives \x09, DEL gives
            // \x7f.
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    // _Max counts source characters: a 61-character line with _Max 60 keeps 60 of them, escapes
    // may lengthen the output, and an ellipsis marks the cut.
    if (_Line.size() > _Max) {
        out += QChar(0x2026);
    }
    return out;
}

} // namespace

TRMonitorInformation::TRMonitorInformation(QObject* _Parent) : TFeedProtocol(_Parent) {}

std::optional<TEtatCourse> TRMonitorInformation::FlagToEtatCourse(const QString& _Flag) {
    const QString word = UpperAscii(_Flag.trimmed());
    if (word.isEmpty()) {
        // A field of spaces only is a state, ecNull, not an unreadable flag.
        return ecNull;
    }
    if (word == QLatin1String("GREEN")) {
        return ecVert;
    }
    if (word == QLatin1String("YELLOW")) {
        return ecJaune;
    }
    if (word == QLatin1String("RED")) {
        return ecRouge;
    }
    if (word == QLatin1String("FINISH")) {
        return ecDamier;
    }
    return std::nullopt;
}

void TRMonitorInformation::AppendLine(const QString& _Line) {
    const TRMonitorRecord record = SplitRMonitorRecord(_Line);
    if (record.Fault != TRMonitorFault::rmfNone) {
        Skip(record.Fault, _Line);
        return;
    }
    // count reports a wrong field count itself, so callers just return on false.
    const auto count = [&](int _Fields) {
        if (record.Fields.size() == _Fields) {
            return true;
        }
        Skip(TRMonitorFault::rmfFieldCount, _Line);
        return false;
    };
    if (record.Type == QLatin1String("F")) {
        if (!count(HeartbeatFields)) {
            return;
        }
        const QString& flag = record.Fields[HeartbeatFields - 1];
        // An empty or overlong flag field is a skipped record, not an unreadable flag: it sends no
        // TimingAlive.
        if (flag.isEmpty() || flag.size() > MaxFlagFieldLength) {
            Skip(TRMonitorFault::rmfFlagField, _Line);
            return;
        }
        Heartbeat(flag);
    } else if (record.Type == QLatin1String("E")) {
        // A wrong count is reported; a right count with another setting name changes nothing,
        // silently.
        if (count(SettingFields) &&
            UpperAscii(record.Fields[0].trimmed()) == QLatin1String("TRACKNAME")) {
            FTrackName = record.Fields[1];
            Q_EMIT FolderText(UpperAscii(FTrackName));
        }
    } else if (record.Type == QLatin1String("B")) {
        if (count(RunFields)) {
            FRunDescription = record.Fields[1];
            Q_EMIT SessionText(UpperAscii(FRunDescription));
        }
    } else if (record.Type == QLatin1String("I")) {
        // A new run: its description comes with it; the track and the state stay.
        if (count(InitFields)) {
            FRunDescription.clear();
            Q_EMIT SessionText(QString());
        }
    }
}

void TRMonitorInformation::Heartbeat(const QString& _Flag) {
    // Proof of life comes first, before the texts and the state are applied.
    Q_EMIT TimingAlive();
    const TEtatCourse previous = FCurrentRaceFlag;
    const std::optional<TEtatCourse> etat = FlagToEtatCourse(_Flag);
    // An unreadable flag keeps the previous state: White after Green leaves Green in force, and no
    // CheckAction follows.
    FCurrentRaceFlag = etat.value_or(previous);

    const QString folder = UpperAscii(FTrackName);
    const QString session = UpperAscii(FRunDescription);
    Q_EMIT FolderText(folder);
    Q_EMIT SessionText(session);
    Q_EMIT FlagImageIndex(Ord(FCurrentRaceFlag));
    Q_EMIT RaceInformationParsed(folder, session, _Flag, FCurrentRaceFlag);
    if (!etat) {
        Q_EMIT FlagNotRecognised(_Flag, false);
    } else {
        Q_EMIT FlagRead(*etat);
    }
    if (FCurrentRaceFlag != previous) {
        Q_EMIT CheckAction(FCurrentRaceFlag);
    }
}

void TRMonitorInformation::Skip(TRMonitorFault _Fault, const QString& _Line) {
    Q_EMIT RecordSkipped(RMonitorFaultKind(_Fault),
                         QStringLiteral("RMonitor record skipped (%1): \"%2\"")
                             .arg(RMonitorFaultText(_Fault), Quoted(_Line, QuotedLineLength)));
}
