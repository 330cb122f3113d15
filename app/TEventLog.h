#pragma once
// The event log: one line per event, fields separated by one TAB, the local time
// (HH:MM:SS.zzz) first and the kind second; each line is flushed as it is written so another
// program can follow it live. Kinds and their fields:
//   link    connected | disconnected | failed, host:port
//   race    folder, session (as shown), flag text as received, the state in force after it
//   state   old state name, new state name (only on a change)
//   board   arrived | removed | ignored, identifier
//   report  board identifier, the report's bytes as two-digit upper-case hex, space-separated
//   error   the error's text (a flag that cannot be read: at most once a minute per text)
//   web     listening, ADDR:PORT | off | codes, VIEW, CONTROL | stored, ADDR:PORT, note
//           (headless: when the web page is served, and the "web" command's answers)
// A field never holds a TAB or a line break: control characters become spaces.

#include <cstdio>
#include <functional>

#include <QString>
#include <QStringList>
#include <QTime>

class TEventLog {
public:
    // Writes to _Out (standard output by default); the log does not own it.
    explicit TEventLog(std::FILE* _Out = stdout) : FOut(_Out) {}

    void Write(const QString& _Kind, const QStringList& _Fields);
    void Error(const QString& _Text) { Write(QStringLiteral("error"), {_Text}); }

    // The line without its line end.
    static QString Line(const QTime& _Time, const QString& _Kind, const QStringList& _Fields);

    // Called after every line written (the broker's event topic takes them all).
    std::function<void(const QString& _Kind, const QStringList& _Fields)> OnWrite;

private:
    std::FILE* FOut;
};
