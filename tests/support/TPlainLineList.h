#pragma once
// The race-information check done the plain way: every line kept in a list, the whole list
// scanned on every tick. The reference the bounded line buffer must agree with, line for line.

#include <optional>

#include <QString>
#include <QStringList>

#include "feed/TLineBuffer.h"

class TPlainLineList {
public:
    // What one tick saw, so the random feeds can show they reached every path.
    enum class TTickKind {
        tkNoBlock,       // no begin line or no end line
        tkAwaiting,      // both, but the block's three lines are not all there
        tkParsed,        // an end line after the last begin line
        tkParsedByStale, // the only end lines stood before the last begin line
    };

    void Append(const QString& _Line) { FLines.append(_Line); }

    std::optional<QString> TakeDataLine() {
        FLastKind = TTickKind::tkNoBlock;
        if (FLines.isEmpty()) {
            return std::nullopt;
        }
        qsizetype lastBegin = -1;
        qsizetype lastEnd = -1;
        for (qsizetype i = 0; i < FLines.size(); ++i) {
            if (FLines[i] == TLineBuffer::BeginMarker) {
                lastBegin = i;
            }
            if (FLines[i] == TLineBuffer::EndMarker) {
                lastEnd = i;
            }
        }
        if (lastBegin < 0 || lastEnd < 0) {
            return std::nullopt;
        }
        if (FLines.size() < lastBegin + 3) {
            FLastKind = TTickKind::tkAwaiting;
            return std::nullopt;
        }
        FLastKind = lastEnd > lastBegin ? TTickKind::tkParsed : TTickKind::tkParsedByStale;
        QString data = FLines[lastBegin + 1];
        FLines.remove(0, lastBegin + 3);
        return data;
    }

    qint64 Count() const { return FLines.size(); }
    const QStringList& Lines() const { return FLines; }
    TTickKind LastKind() const { return FLastKind; }

private:
    QStringList FLines;
    TTickKind FLastKind = TTickKind::tkNoBlock;
};
