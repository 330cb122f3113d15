#pragma once
// The commands the headless front takes on standard input, one a line, answered in the event
// log:
//   boards                          one "board" line per connected board: listed|ignored|
//                                   unreadable|waiting, identifier, relays, states, path
//   rename ID-or-PATH NEW [takeover] a new identifier for a board (a shared identifier must be
//                                   given by path); "takeover" lets it take the configuration
//                                   stored under NEW
//   flag NAME                       the operator's flag, held until "flag timing": one of the
//                                   feed's six texts or a state name (ecRouge), any letter case
//   flag timing                     back to timing's flag
//   failsafe [keep | NAME SECONDS]  what happens when timing is lost: the lights stay as they
//                                   are, or flag NAME after SECONDS (1 to 3600) without race
//                                   information; answered (also alone) with a "failsafe" line
//                                   of the setting in force
// and those a front adds (the web page's "web", web/HeadlessWebCommand.h). A blank line is
// nothing; an unknown or malformed command is an error line and changes nothing.

#include <functional>

#include <QHash>
#include <QString>
#include <QStringList>

class TEventLog;
class TMainController;

class THeadlessCommands {
public:
    THeadlessCommands(TMainController& _Controller, TEventLog& _Log)
        : FController(_Controller), FLog(_Log) {}

    // A command of another layer: _Run gets the line's words (_Name first) and the line, and
    // answers false when they are malformed (the usage is then logged as an error).
    using TCommand = std::function<bool(const QStringList& _Words, const QString& _Line)>;
    void AddCommand(const QString& _Name, TCommand _Run);

    void Execute(const QString& _Line);

private:
    void Flag(const QStringList& _Words, const QString& _Line);
    void Failsafe(const QStringList& _Words, const QString& _Line);

    TMainController& FController;
    TEventLog& FLog;
    QHash<QString, TCommand> FAdded;
};
