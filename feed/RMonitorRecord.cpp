/*
 * Splits one RMonitor line into its record type and fields in one pass: the whole line is checked
 * for control characters, then the "$" and type are read, then each comma opens a field that is
 * either quoted or taken as it stands. The first fault ends the split; a quote fault also clears
 * the fields gathered so far, so a faulted record never carries partial fields.
 */
#include "feed/RMonitorRecord.h"

namespace {

constexpr qsizetype MaxTypeLength = 8;

bool IsControl(QChar _C) {
    return _C.unicode() < 0x20 || _C.unicode() == 0x7F;
}

bool IsTypeChar(QChar _C) {
    const char16_t u = _C.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

} // namespace

TRMonitorRecord SplitRMonitorRecord(QStringView _Line) {
    TRMonitorRecord record;
    // Control characters are looked for first, so a binary line reports rmfControl even when it
    // also lacks the "$".
    for (const QChar c : _Line) {
        if (IsControl(c)) {
            record.Fault = TRMonitorFault::rmfControl;
            return record;
        }
    }
    if (_Line.isEmpty() || _Line.front() != u'$') {
        record.Fault = TRMonitorFault::rmfNotARecord;
        return record;
    }
    qsizetype pos = 1;
    while (pos < _Line.size() && _Line[pos] != u',') {
        if (!IsTypeChar(_Line[pos])) {
            record.Fault = TRMonitorFault::rmfNotARecord;
            return record;
        }
        ++pos;
    }
    // pos == 1 means no type at all; "$ABCDEFGHI" stops at pos 10, a type of 9 characters, over
    // MaxTypeLength.
    if (pos == 1 || pos - 1 > MaxTypeLength) {
        record.Fault = TRMonitorFault::rmfNotARecord;
        return record;
    }
    record.Type = _Line.sliced(1, pos - 1).toString();
    if (pos == _Line.size()) {
        return record; // a type without fields
    }

    // pos is on a comma: a field follows it (an empty one at the end of the line too).
    const qsizetype size = _Line.size();
    // Each turn takes one comma and the field after it; "$B,1," gives the fields "1" and "", since
    // a trailing comma still opens a field.
    while (pos < size) {
        ++pos; // the comma
        qsizetype p = pos;
        // Spaces are skipped here only to find an opening quote; an unquoted field is sliced from
        // pos, so its spaces stay.
        while (p < size && _Line[p] == u' ') {
            ++p;
        }
        QString field;
        if (p < size && _Line[p] == u'"') {
            ++p;
            bool closed = false;
            while (p < size) {
                if (_Line[p] == u'"') {
                    // A doubled quote adds one quote: "a""b" gives a"b.
                    if (p + 1 < size && _Line[p + 1] == u'"') {
                        field += u'"';
                        p += 2;
                        continue;
                    }
                    closed = true;
                    ++p;
                    break;
                }
                field += _Line[p];
                ++p;
            }
            while (p < size && _Line[p] == u' ') {
                ++p;
            }
            // Only spaces may follow the closing quote before a comma or the line end: "ab" x is a
            // fault.
            if (!closed || (p < size && _Line[p] != u',')) {
                record.Fault = TRMonitorFault::rmfQuote;
                record.Fields.clear();
                return record;
            }
        } else {
            // An unquoted field as it stands, up to the next comma; a quote inside is a fault.
            while (p < size && _Line[p] != u',') {
                if (_Line[p] == u'"') {
                    record.Fault = TRMonitorFault::rmfQuote;
                    record.Fields.clear();
                    return record;
                }
                ++p;
            }
            field = _Line.sliced(pos, p - pos).toString();
        }
        record.Fields.append(field);
        pos = p;
    }
    return record;
}

QString RMonitorFaultKind(TRMonitorFault _Fault) {
    switch (_Fault) {
    case TRMonitorFault::rmfNone:
        return {};
    case TRMonitorFault::rmfControl:
        return QStringLiteral("control");
    case TRMonitorFault::rmfNotARecord:
        return QStringLiteral("not-a-record");
    case TRMonitorFault::rmfQuote:
        return QStringLiteral("quote");
    case TRMonitorFault::rmfFieldCount:
        return QStringLiteral("field-count");
    case TRMonitorFault::rmfFlagField:
        return QStringLiteral("flag-field");
    }
    // Reached only for a value outside the enumerators.
    return QStringLiteral("unknown");
}

QString RMonitorFaultText(TRMonitorFault _Fault) {
    switch (_Fault) {
    case TRMonitorFault::rmfNone:
        return {};
    case TRMonitorFault::rmfControl:
        return QStringLiteral("control characters or binary data");
    case TRMonitorFault::rmfNotARecord:
        return QStringLiteral("no \"$\" and record type in front");
    case TRMonitorFault::rmfQuote:
        return QStringLiteral("a quote left open or text after a closing quote");
    case TRMonitorFault::rmfFieldCount:
        return QStringLiteral("wrong number of fields");
    case TRMonitorFault::rmfFlagField:
        return QStringLiteral("flag field empty or too long");
    }
    return QStringLiteral("unknown fault");
}
