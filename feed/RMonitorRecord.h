#pragma once
// One RMonitor record from its line: "$" and the record type, then comma-separated fields; a
// field in double quotes may hold commas (a doubled quote inside stands for one quote), spaces
// around a quoted field are dropped. Nothing here knows what the records mean.

#include <QString>
#include <QStringList>
#include <QStringView>

// Why a line is no record. Each fault is one kind for the event log.
enum class TRMonitorFault {
    rmfNone,
    rmfControl,    // a control character (NUL, binary garbage): no text line at all
    rmfNotARecord, // no "$" and record type (1 to 8 ASCII letters or digits) in front
    rmfQuote,      // a quote left open, or text after a closing quote
    rmfFieldCount, // a record with more or fewer fields than its type has
    rmfFlagField,  // a heartbeat whose flag field is empty or longer than any flag
};

struct TRMonitorRecord {
    TRMonitorFault Fault = TRMonitorFault::rmfNone;
    QString Type;       // without the "$": "F", "COMP" …
    QStringList Fields; // after the type, quotes removed
};

TRMonitorRecord SplitRMonitorRecord(QStringView _Line);

// The kind's word in the log's rate limit and its description.
QString RMonitorFaultKind(TRMonitorFault _Fault);
QString RMonitorFaultText(TRMonitorFault _Fault);
