#include "relay/BoardTypes.h"

#include <array>

#include "relay/RelayProtocol.h"
#include "relay/hid/THidDevice.h"

namespace {

constexpr std::array<TBoardType, 1> Rows = {{
    // Every V-USB relay board is taken as a two-relay board.
    {RelayVendorID, RelayProductID, ccsFixed, tr2Relays},
}};

TTypeRelay CountedType(const TBoardType& _Row, const THidDeviceInfo& /*_Info*/) {
    switch (_Row.CountSource) {
    case ccsFixed:
        return _Row.TypeRelay;
    }
    return _Row.TypeRelay; // a value outside the enumeration
}

} // namespace

std::span<const TBoardType> BoardTypes() {
    return Rows;
}

std::optional<TTypeRelay> RelayTypeOf(const THidDeviceInfo& _Info,
                                      std::span<const TBoardType> _Table) {
    for (const TBoardType& row : _Table) {
        if (row.VendorID == _Info.VendorID && row.ProductID == _Info.ProductID) {
            return CountedType(row, _Info);
        }
    }
    return std::nullopt;
}
