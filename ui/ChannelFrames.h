#pragma once
// The channels page: one panel per channel of the current board, stacked from the top of
// VertScrollBox1 in channel order, or "No Relay Detected" when there is no current board.

#include <QList>
#include <QString>

class TfrmMainFMX;
class TFrameCanal;
class TModuleRelay;

// Frees every channel panel, then builds one per channel of _CurrentModule (none when it is
// null): named "FrameCanal" + (i + 1), label, active switch and rows as the channel holds them,
// radio groups "gr" + i + j, expander captions in _Lang ("CANAL1", "CHANNEL1"); the channel-panel
// list for _Lang becomes the active list. Nothing is saved. The panels report their errors
// through the window's ErrorRaised.
void BuildChannelFrames(TfrmMainFMX& _Window, TModuleRelay* _CurrentModule, const QString& _Lang);

// The panels now in the scroll box, top to bottom.
QList<TFrameCanal*> ChannelFrames(const TfrmMainFMX& _Window);
// The panel named "FrameCanal" + (_Index + 1), or null.
TFrameCanal* FindChannelFrame(const TfrmMainFMX& _Window, int _Index);
