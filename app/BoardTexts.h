#pragma once
// What the program says about boards: the outcome of a new identifier and the question before
// taking over a stored configuration, in the window's language ("fr", else English), and the
// fields of a board's line in the event log.

#include <QString>
#include <QStringList>

#include "relay/TBoardStatus.h"
#include "relay/TRenameResult.h"

// The message for a failed rename (empty for success).
QString RenameErrorText(const TRenameResult& _Result, const QString& _Lang);
// Asked before a board takes over the configuration stored under _NewId.
QString TakeOverQuestion(const QString& _OldId, const QString& _NewId, const QString& _Lang);

// listed|ignored|unreadable|waiting, ID, N, BITS (one 1/0 per relay, relay 1 first; '?' per
// relay while the state is not known), PATH: the fields after the kind "board".
QStringList BoardLineFields(const TBoardStatus& _Board);
