#pragma once
// The boards' command reports as tests compare them: upper-case hex bytes, space-separated.
// Report ID 0, then the command (FF on, FD off) and the channel, padded to the boards' 9 bytes.

#include <string>
#include <vector>

#include <QByteArray>
#include <QList>

class TSimulatedRelayBoard;

inline const std::string ON1 = "00 FF 01 00 00 00 00 00 00";
inline const std::string ON2 = "00 FF 02 00 00 00 00 00 00";
inline const std::string OFF1 = "00 FD 01 00 00 00 00 00 00";
inline const std::string OFF2 = "00 FD 02 00 00 00 00 00 00";

// Reports as "00 FF 01 00 00 00 00 00 00".
std::string Hex(const QByteArray& _Report);
std::vector<std::string> Hex(const QList<QByteArray>& _Reports);
// The reports a board received since the last call.
std::vector<std::string> TakeReports(TSimulatedRelayBoard* _Board);
