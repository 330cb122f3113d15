#pragma once
// The commands the headless front takes on standard input, one a line, answered in the event
// log:
//   boards                          one "board" line per connected board: listed|ignored|
//                                   unreadable|waiting, identifier, relays, states, path
//   rename ID-or-PATH NEW [takeover] a new identifier for a board (a shared identifier must be
//                                   given by path); "takeover" lets it take the configuration
//                                   stored under NEW
// A blank line is nothing; an unknown or malformed command is an error line and changes
// nothing.

#include <QString>

class TEventLog;
class TMainController;

class THeadlessCommands {
public:
    THeadlessCommands(TMainController& _Controller, TEventLog& _Log)
        : FController(_Controller), FLog(_Log) {}

    void Execute(const QString& _Line);

private:
    TMainController& FController;
    TEventLog& FLog;
};
