#pragma once
// The timing protocols the program reads, their names (the stored setting, the command line)
// and the port their software usually listens on, and the reader of each.

#include <memory>
#include <optional>

#include <QString>
#include <QStringList>

#include "common/TClock.h"

class TFeedProtocol;

// Ordinals are the settings page's items.
enum class TTimingProtocol {
    tpBlocks,   // race-information blocks, after "$3" and "$6"
    tpRMonitor, // the RMonitor scoreboard feed, only read
};
inline constexpr int TimingProtocolCount = 2;

// "blocks", "rmonitor".
QString TimingProtocolName(TTimingProtocol _Protocol);
// A name as TimingProtocolName writes it, in any letter case and with spaces around; else none.
std::optional<TTimingProtocol> TimingProtocolFromName(const QString& _Name);
QStringList TimingProtocolNames();
// 14000 for the blocks, 50000 for RMonitor.
quint16 DefaultTimingPort(TTimingProtocol _Protocol);

// The reader of _Protocol; the blocks' check counts on _Clock.
std::unique_ptr<TFeedProtocol> CreateFeedProtocol(TTimingProtocol _Protocol,
                                                  TClock& _Clock = TClock::System());
