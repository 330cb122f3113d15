#include "app/THeadlessCommands.h"

#include <QRegularExpression>
#include <QStringList>

#include "app/BoardTexts.h"
#include "app/TEventLog.h"
#include "app/TMainController.h"

namespace {

const QString Usage = QStringLiteral("commands: boards | rename ID-or-PATH NEW [takeover]");

} // namespace

void THeadlessCommands::Execute(const QString& _Line) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    const QStringList words = _Line.split(spaces, Qt::SkipEmptyParts);
    if (words.isEmpty()) {
        return;
    }
    const QString& command = words[0];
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
    const QString what = command == QLatin1String("boards") || command == QLatin1String("rename")
                             ? QStringLiteral("malformed command")
                             : QStringLiteral("unknown command");
    FLog.Error(QStringLiteral("%1 '%2' (%3)").arg(what, _Line.trimmed(), Usage));
}
