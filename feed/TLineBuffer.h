#pragma once
// The line buffer of the timing feed (FListBCE).
//
// The feed's lines only ever matter through race-information blocks: each tick takes the line
// after the last begin line, once an end line stands anywhere in the buffer and the block's
// three lines are there, and drops everything up to the block's third line. A plain list
// holding every line would grow without limit while the timing software sends other block
// kinds, and every tick would rescan it. So the buffer keeps only what a later tick can still
// read: where the last begin line stands, the line right after it, and whether an end line
// stands before it, just after it, or further on. Every other line is counted and forgotten.
// Count() is the size the plain list would have, so callers see the same numbers.

#include <optional>

#include <QString>
#include <QStringView>
#include <QtGlobal>

class TLineBuffer {
public:
    static constexpr QStringView BeginMarker = u"*** RACE INFORMATION BEGIN ***";
    static constexpr QStringView EndMarker = u"*** RACE INFORMATION END ***";

    // One received line (trimmed, non-empty), appended at the end.
    void Append(const QString& _Line);

    // One tick of the race-information check. When the buffer holds a begin line and an end
    // line (anywhere) and at least three lines from the last begin line on, returns the line
    // after the last begin line and removes every line up to two lines past it. Otherwise the
    // buffer is left as it is: the rest of the block is awaited.
    std::optional<QString> TakeDataLine();

    // Number of lines held, as if every received line were stored.
    qint64 Count() const { return FCount; }
    bool IsEmpty() const { return FCount == 0; }

private:
    qint64 FCount = 0;
    qint64 FLastBegin = -1; // index of the last begin line, -1 when there is none
    // The line at FLastBegin + 1, once it has arrived.
    std::optional<QString> FDataLine;
    // An end line before the last begin line (anywhere, when there is no begin line).
    bool FEndBefore = false;
    // An end line one or two lines after the last begin line: removed with the block.
    bool FEndInBlock = false;
    // An end line three or more lines after the last begin line: outlives the block.
    bool FEndAfterBlock = false;
};
