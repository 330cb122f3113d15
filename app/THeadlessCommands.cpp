/*
 * Splits each input line into words and dispatches it on the first word. Built-in commands come
 * first, matched on their word counts, then commands added through AddCommand. Anything else
 * becomes an error line in the event log. Flag changes go straight to the controller's race
 * control. Failsafe changes go through the controller's SetFailsafe, and each failsafe call that
 * succeeds is answered with the setting in force.
 */
#include "app/THeadlessCommands.h"

#include <utility>

#include <QRegularExpression>
#include <QStringList>

#include "app/BoardTexts.h"
#include "app/TEventLog.h"
#include "app/TMainController.h"

namespace {

const QString Usage = QStringLiteral(
    "commands: boards | rename ID-or-PATH NEW [takeover] | flag NAME | flag timing | "
    "failsafe [keep | NAME SECONDS] | web [codes | new-codes | address [ADDR:]PORT|off]");
const QString FlagNames =
    QStringLiteral("READY, GREEN FLAG, SAFETY CAR, RED FLAG, CHECKERED FLAG, STOP or ecNull … "
                   "ecStop");

} // namespace

void THeadlessCommands::Flag(const QStringList& _Words, const QString& _Line) {
    // A flag name may hold spaces, as in "GREEN FLAG", so every word after the command is joined
    // back with single spaces: "flag  green   flag" gives "green flag".
    const QString name = _Words.mid(1).join(u' ');
    if (name.compare(QLatin1String("timing"), Qt::CaseInsensitive) == 0) {
        FController.RaceControl().ReturnToTiming();
        return;
    }
    if (const std::optional<TEtatCourse> flag = TRaceControl::FlagFromName(name)) {
        FController.RaceControl().SetManualFlag(*flag);
        return;
    }
    FLog.Error(QStringLiteral("unknown flag '%1' in '%2' (%3, or timing): nothing changed")
                   .arg(name, _Line.trimmed(), FlagNames));
}

void THeadlessCommands::Failsafe(const QStringList& _Words, const QString& _Line) {
    const TFailsafeSetting& now = FController.RaceControl().Failsafe();
    // "failsafe keep" clears the flag and passes the current delay back as text. A lone "failsafe"
    // skips every branch and only answers.
    if (_Words.size() == 2 && _Words[1].compare(QLatin1String("keep"), Qt::CaseInsensitive) == 0) {
        if (!FController.SetFailsafe(std::nullopt, QString::number(now.DelayS))) {
            return;
        }
    } else if (_Words.size() >= 3) {
        // The last word is the delay and the words between it and the command are the flag name:
        // "failsafe RED FLAG 30" gives "RED FLAG" and "30".
        const QString name = _Words.mid(1, _Words.size() - 2).join(u' ');
        const std::optional<TEtatCourse> flag = TRaceControl::FlagFromName(name);
        if (!flag) {
            FLog.Error(QStringLiteral("unknown flag '%1' in '%2' (%3): nothing changed")
                           .arg(name, _Line.trimmed(), FlagNames));
            return;
        }
        // SetFailsafe reports a refused delay itself, so a failed change writes no answer line.
        if (!FController.SetFailsafe(flag, _Words.constLast())) {
            return;
        }
    } else if (_Words.size() != 1) {
        FLog.Error(QStringLiteral("malformed command '%1' (%2)").arg(_Line.trimmed(), Usage));
        return;
    }
    // The setting in force, as an answer.
    const TFailsafeSetting& setting = FController.RaceControl().Failsafe();
    FLog.Write(
        QStringLiteral("failsafe"),
        {setting.Flag ? QString::fromLatin1(EtatCourseName(*setting.Flag)) : QStringLiteral("keep"),
         QString::number(setting.DelayS)});
}

void THeadlessCommands::AddCommand(const QString& _Name, TCommand _Run) {
    FAdded.insert(_Name, std::move(_Run));
}

void THeadlessCommands::Execute(const QString& _Line) {
    // Any run of whitespace separates words and empty pieces are dropped, so a blank or all-space
    // line does nothing.
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList words = _Line.split(spaces, Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return;
    }
    const QString& command = words[0];
    // Built-ins match case-sensitively and only with their word counts, so "boards x" falls
    // through to the malformed error below.
    if (command == QLatin1String("boards") && words.size() == 1) {
        for (const TBoardStatus& board : FController.Boards()) {
            FLog.Write(QStringLiteral("board"), BoardLineFields(board));
        }
        return;
    }
    if (command == QLatin1String("rename") &&
        (words.size() == 3 || (words.size() == 4 && words[3] == QLatin1String("takeover")))) {
        FController.RenameBoard(words[1], words[2], words.size() == 4);
        return;
    }
    if (command == QLatin1String("flag") && words.size() >= 2) {
        Flag(words, _Line);
        return;
    }
    if (command == QLatin1String("failsafe")) {
        Failsafe(words, _Line);
        return;
    }
    // Added commands are looked up only after the built-ins, so one named like a built-in only
    // gets the lines the built-in refused.
    if (const auto added = FAdded.constFind(command); added != FAdded.constEnd()) {
        if (!(*added)(words, _Line)) {
            FLog.Error(QStringLiteral("malformed command '%1' (%2)").arg(_Line.trimmed(), Usage));
        }
        return;
    }
    // A built-in name that gets here had the wrong words, so it is reported as malformed.
    // "failsafe" never gets here, since it handles every form itself.
    const QString what = command == QLatin1String("boards") || command == QLatin1String("rename") ||
                                 command == QLatin1String("flag")
                             ? QStringLiteral("malformed command")
                             : QStringLiteral("unknown command");
    FLog.Error(QStringLiteral("%1 '%2' (%3)").arg(what, _Line.trimmed(), Usage));
}
