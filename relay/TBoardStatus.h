#pragma once
// One connected relay board as the fronts show it: listed or not, its identifier, label, size
// and the relay states read back from it.

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QString>

#include "common/RaceTypes.h"

enum class TBoardState : std::uint8_t {
    bsListed,     // in the relay list: configured and switched
    bsIgnored,    // another board has its identifier
    bsUnreadable, // its identifier cannot be read (or reads empty)
    bsWaiting,    // its configuration could not be loaded yet
};
using enum TBoardState;

struct TBoardStatus {
    QByteArray Path;
    QString Id;      // empty when unreadable
    QString Libelle; // the operator's label (listed boards)
    TTypeRelay TypeRelay = tr2Relays;
    bool SizeGuessed = false; // the product string named no size: taken as two relays
    TBoardState State = bsListed;
    // Read back from the board; none before the first read and while reads fail.
    std::optional<std::uint8_t> Relays;
    std::uint8_t Expected = 0;  // what the program commanded, read bits where it commanded none
    std::uint8_t Differing = 0; // relays whose read state differs from the commanded one
    bool ReadFailing = false;

    int RelayCount() const { return ::RelayCount(TypeRelay); }
};

// As the event log writes it: "listed", "ignored", "unreadable", "waiting".
inline QString BoardStateName(TBoardState _State) {
    switch (_State) {
    case bsListed:
        return QStringLiteral("listed");
    case bsIgnored:
        return QStringLiteral("ignored");
    case bsUnreadable:
        return QStringLiteral("unreadable");
    case bsWaiting:
        return QStringLiteral("waiting");
    }
    return QStringLiteral("unknown");
}
