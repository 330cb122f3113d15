#pragma once
// The relay boards the program takes, one row a kind: the USB vendor and product IDs it is
// known by, and how its channel count is found. A device no row matches is left alone. A new
// kind of board is a new row here.

#include <cstdint>
#include <optional>
#include <span>

#include "common/RaceTypes.h"

struct THidDeviceInfo;

// How a row finds the channel count of a device it matches.
enum class TChannelCountSource : std::uint8_t {
    ccsFixed, // every such device is the row's TypeRelay
};
using enum TChannelCountSource;

struct TBoardType {
    std::uint16_t VendorID = 0;
    std::uint16_t ProductID = 0;
    TChannelCountSource CountSource = ccsFixed;
    // The type when the count is fixed; the fallback of a rule that reads the device.
    TTypeRelay TypeRelay = tr2Relays;
};

// The program's rows, tried in order.
std::span<const TBoardType> BoardTypes();

// The type a device is taken as: the first row of _Table with its vendor and product IDs,
// counted by that row's rule. None: the device is not one of our boards.
std::optional<TTypeRelay> RelayTypeOf(const THidDeviceInfo& _Info,
                                      std::span<const TBoardType> _Table = BoardTypes());
