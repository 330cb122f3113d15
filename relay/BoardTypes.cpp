/*
 * Keeps the table of accepted board kinds and matches a device's vendor and product IDs against
 * it, the first matching row winning. The row's rule then gives the relay count, either fixed or
 * parsed from the product string; if the string names no size, the row's type comes back marked as
 * guessed. A type is also mapped to the integer saved in the database.
 */
#include "relay/BoardTypes.h"

#include <array>

#include "relay/RelayProtocol.h"
#include "relay/hid/THidDevice.h"

namespace {

constexpr std::array<TBoardType, 1> Rows = {{
    // V-USB relay boards name their size in the product string; unreadable: two relays.
    {RelayVendorID, RelayProductID, ccsProductString, tr2Relays},
}};

TBoardMatch CountedType(const TBoardType& _Row, const THidDeviceInfo& _Info) {
    switch (_Row.CountSource) {
    case ccsFixed:
        return {_Row.TypeRelay, false};
    case ccsProductString:
        if (const std::optional<TTypeRelay> type = RelayTypeOfProduct(_Info.Product)) {
            return {*type, false};
        }
        // The product string named no size: the row's fallback, flagged Guessed so fronts can show
        // the size is assumed.
        return {_Row.TypeRelay, true};
    }
    return {_Row.TypeRelay, true}; // a value outside the enumeration
}

bool Padding(QChar _C) {
    return _C == u' ' || _C == u'\0';
}

} // namespace

std::span<const TBoardType> BoardTypes() {
    return Rows;
}

std::optional<TBoardMatch> MatchBoardType(const THidDeviceInfo& _Info,
                                          std::span<const TBoardType> _Table) {
    for (const TBoardType& row : _Table) {
        if (row.VendorID == _Info.VendorID && row.ProductID == _Info.ProductID) {
            return CountedType(row, _Info);
        }
    }
    return std::nullopt;
}

std::optional<TTypeRelay> RelayTypeOf(const THidDeviceInfo& _Info,
                                      std::span<const TBoardType> _Table) {
    const std::optional<TBoardMatch> match = MatchBoardType(_Info, _Table);
    return match ? std::optional(match->TypeRelay) : std::nullopt;
}

std::optional<TTypeRelay> RelayTypeOfProduct(const QString& _Product) {
    qsizetype first = 0;
    qsizetype last = _Product.size();
    // Trims spaces and NULs at both ends: " USBRelay8\0" becomes "USBRelay8", which is 9
    // characters (prefix 8 + 1) ending in '8', giving tr8Relays.
    while (first < last && Padding(_Product.at(first))) {
        ++first;
    }
    while (last > first && Padding(_Product.at(last - 1))) {
        --last;
    }
    const QStringView text = QStringView(_Product).mid(first, last - first);
    static const QString prefix = QStringLiteral("USBRelay");
    // "USBRelay10" fails the length test; "USBRelay3" passes it but falls to the default case and
    // names nothing.
    if (text.size() != prefix.size() + 1 || !text.startsWith(prefix)) {
        return std::nullopt;
    }
    switch (text.back().unicode()) {
    case u'1':
        return tr1Relays;
    case u'2':
        return tr2Relays;
    case u'4':
        return tr4Relays;
    case u'8':
        return tr8Relays;
    default:
        return std::nullopt;
    }
}

int StoredTypeModuleRelais(TTypeRelay _Type) {
    if (_Type == tr2Relays || Ord(_Type) < Ord(tr1Relays) || Ord(_Type) > Ord(tr8Relays)) {
        return 0; // two relays, or a type no board has: the column's default
    }
    // For example, tr4Relays is stored as 4 and tr8Relays as 8.
    return RelayCount(_Type);
}
