#pragma once
// The relay boards the program takes, one row a kind: the USB vendor and product IDs it is
// known by, and how its channel count is found. A device no row matches is left alone. A new
// kind of board is a new row here.

#include <cstdint>
#include <optional>
#include <span>

#include <QString>

#include "common/RaceTypes.h"

struct THidDeviceInfo;

// How a row finds the channel count of a device it matches.
enum class TChannelCountSource : std::uint8_t {
    ccsFixed,         // every such device is the row's TypeRelay
    ccsProductString, // "USBRelayN" in the USB product string; the row's TypeRelay otherwise
};
using enum TChannelCountSource;

struct TBoardType {
    std::uint16_t VendorID = 0;
    std::uint16_t ProductID = 0;
    TChannelCountSource CountSource = ccsFixed;
    // The type when the count is fixed; the fallback of a rule that reads the device.
    TTypeRelay TypeRelay = tr2Relays;
};

// What a row made of a device: its type, and whether the row's rule could not tell and the
// fallback was taken.
struct TBoardMatch {
    TTypeRelay TypeRelay = tr2Relays;
    bool Guessed = false;
};

// The program's rows, tried in order.
std::span<const TBoardType> BoardTypes();

// How a device is taken: the first row of _Table with its vendor and product IDs, counted by
// that row's rule. None: the device is not one of our boards.
std::optional<TBoardMatch> MatchBoardType(const THidDeviceInfo& _Info,
                                          std::span<const TBoardType> _Table = BoardTypes());
// The type alone.
std::optional<TTypeRelay> RelayTypeOf(const THidDeviceInfo& _Info,
                                      std::span<const TBoardType> _Table = BoardTypes());

// The size a product string names: "USBRelay" and one digit 1, 2, 4 or 8, surrounding spaces
// (and NULs) allowed. Anything else names none.
std::optional<TTypeRelay> RelayTypeOfProduct(const QString& _Product);

// The value stored in RELAIS_MODULE.TypeModuleRelais: 0 for a two-relay board (what every row
// held before the size was read from the board, so old files keep meaning two channels), the
// channel count for the other sizes (1, 4, 6, 8); 0 for a value outside the enumeration. It
// records what the board was when saved;
// the board's product string decides at every arrival.
int StoredTypeModuleRelais(TTypeRelay _Type);
