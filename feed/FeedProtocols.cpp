/*
 * Maps each timing protocol to its stored name, its usual port and a new reader; a name is looked
 * up by comparing it with the name of every ordinal below TimingProtocolCount.
 */
#include "feed/FeedProtocols.h"

#include "feed/TRMonitorInformation.h"
#include "feed/TRaceInformation.h"

QString TimingProtocolName(TTimingProtocol _Protocol) {
    switch (_Protocol) {
    case TTimingProtocol::tpBlocks:
        return QStringLiteral("blocks");
    case TTimingProtocol::tpRMonitor:
        return QStringLiteral("rmonitor");
    }
    // Reached only for a value outside the enumerators; it falls back to the blocks' name.
    return QStringLiteral("blocks");
}

std::optional<TTimingProtocol> TimingProtocolFromName(const QString& _Name) {
    const QString name = _Name.trimmed();
    for (int i = 0; i < TimingProtocolCount; ++i) {
        const auto protocol = static_cast<TTimingProtocol>(i);
        if (name.compare(TimingProtocolName(protocol), Qt::CaseInsensitive) == 0) {
            return protocol;
        }
    }
    return std::nullopt;
}

QStringList TimingProtocolNames() {
    QStringList names;
    for (int i = 0; i < TimingProtocolCount; ++i) {
        names << TimingProtocolName(static_cast<TTimingProtocol>(i));
    }
    return names;
}

quint16 DefaultTimingPort(TTimingProtocol _Protocol) {
    return _Protocol == TTimingProtocol::tpRMonitor ? 50000 : 14000;
}

std::unique_ptr<TFeedProtocol> CreateFeedProtocol(TTimingProtocol _Protocol, TClock& _Clock) {
    if (_Protocol == TTimingProtocol::tpRMonitor) {
        return std::make_unique<TRMonitorInformation>();
    }
    // Any other protocol gets the blocks' reader, the only one given _Clock.
    return std::make_unique<TRaceInformation>(_Clock);
}
