#pragma once
// The boards page: one row per connected board, listed or not (ui/TBoardRow.h), in the order
// the boards arrived, or "No Relay Detected"; and, on the channels page, the board selector
// (shown when more than one board is listed) and the title naming the board whose channels are
// shown. Rows are kept across updates (by device path), so a label being typed survives the
// once-a-second state read.
//
// The page's texts go through the main-window translation table (BoardText): the rows are
// data and are never registered with the translation engine.

#include <vector>

#include <QList>
#include <QString>

#include "relay/TBoardStatus.h"

class TBoardRow;
class TfrmMainFMX;

// _Source (the French text, as designed) in _Lang, through the main-window table.
QString BoardText(const QString& _Source, const QString& _Lang);
// "8 relais", "8 relays", "1 relay".
QString RelayCountText(int _Count, const QString& _Lang);
// What the program makes of a board, in words: in use, ignored for its identifier, waiting,
// relays that differ from what was commanded, a state that cannot be read, a size not read.
QString BoardStatusText(const TBoardStatus& _Board, const QString& _Lang);

// Shows _Boards and which one the channels page shows (_CurrentId, empty: none).
void ShowBoards(TfrmMainFMX& _Window, const std::vector<TBoardStatus>& _Boards,
                const QString& _CurrentId, const QString& _Lang);
// The rows' texts again in _Lang.
void ApplyBoardsLanguage(TfrmMainFMX& _Window, const QString& _Lang);
// The rows now on the page, top to bottom.
QList<TBoardRow*> BoardRows(const TfrmMainFMX& _Window);
