#pragma once
// The recording format that TFeedRecorder writes and the feed server replays. UTF-8 text:
//
//   # marnox-feed recording 2024-05-01T14:03:22.123   starts a session (one per Open)
//   0<TAB>*** RACE INFORMATION BEGIN ***                ms since the session began, the line
//   12<TAB>Trophée d'Hiver;Finale;3;12;40;0;GREEN FLAG;
//
// In the line, a backslash is written "\\" and control characters "\xHH", so each record is
// one line of the file and the only raw TAB is the one after the time. Other lines starting
// with '#' are comments; empty lines are skipped. Times never go back within a session;
// sessions (a file appended to by several runs) are replayed one after the other.

#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include "feedserver/TFeedSchedule.h"

class TFeedRecording {
public:
    static QByteArray FormatHeader(const QDateTime& _Started);
    static QByteArray FormatRecord(qint64 _ElapsedMs, QStringView _Line);

    // Lines come back encoded in Windows-1252, as the timing PC sent them.
    static std::optional<TFeedSchedule> Parse(QByteArrayView _Content, QString* _Error);
    static std::optional<TFeedSchedule> Load(const QString& _Path, QString* _Error);
};
