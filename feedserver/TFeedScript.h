#pragma once
// Feed scripts: a text file of feed lines with pauses, for rehearsals and tests.
//
//   # a comment: the whole line is skipped
//   @pause 500        wait 500 ms before the lines that follow
//   @line #5;x;       send the rest of the line as is (for text that starts with '#' or '@';
//                     "@line" alone sends an empty line)
//   anything else     sent as is, encoded in Windows-1252; empty lines are skipped
//
// The file is read as UTF-8, or as Windows-1252 when it is not valid UTF-8. LF or CR LF.
// A run lasts until the last pause has passed.

#include <optional>

#include <QByteArrayView>
#include <QString>

#include "feedserver/TFeedSchedule.h"

class TFeedScript {
public:
    // Longest single pause: a day. Longer is a typo, not a rehearsal.
    static constexpr qint64 MaxPauseMs = 24LL * 3600 * 1000;

    // On failure, _error names the line ("line 4: ...").
    static std::optional<TFeedSchedule> Parse(QByteArrayView _Content, QString* _Error);
    static std::optional<TFeedSchedule> Load(const QString& _Path, QString* _Error);
};
