// Which HID devices are taken as relay boards, and as which type: the program's rows, and the
// lookup's rule on a table of our own.
#include <iomanip>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "relay/BoardTypes.h"
#include "relay/hid/THidDevice.h"

namespace {

THidDeviceInfo Device(std::uint16_t _Vendor, std::uint16_t _Product,
                      const char* _ProductText = "USBRelay2") {
    THidDeviceInfo info;
    info.Path = "/dev/hidraw0";
    info.VendorID = _Vendor;
    info.ProductID = _Product;
    info.Product = QString::fromLatin1(_ProductText);
    return info;
}

std::string Ids(const THidDeviceInfo& _Info) {
    std::ostringstream s;
    s << std::hex << std::setfill('0') << std::setw(4) << _Info.VendorID << ':' << std::setw(4)
      << _Info.ProductID << ' ' << _Info.Product.toStdString();
    return s.str();
}

TEST(BoardTypes, TheProgramTakesVUsbBoardsByTheirIdsOnly) {
    const struct {
        THidDeviceInfo Info;
        std::optional<TTypeRelay> Type;
    } cases[] = {
        {Device(0x16C0, 0x05DF), tr2Relays},
        // The size is the product string's (table over the strings in tests/hid).
        {Device(0x16C0, 0x05DF, "USBRelay8"), tr8Relays},
        {Device(0x16C0, 0x05DF, ""), tr2Relays},
        {Device(0x16C0, 0x05DC), std::nullopt},
        {Device(0x046D, 0x05DF), std::nullopt},
        {Device(0x05DF, 0x16C0), std::nullopt},
        {Device(0x0000, 0x0000, ""), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RelayTypeOf(c.Info), c.Type) << Ids(c.Info);
    }
}

TEST(BoardTypes, TheFirstRowWithBothIdsGivesItsType) {
    const TBoardType table[] = {
        {0x1111, 0x0001, ccsFixed, tr1Relays},
        {0x1111, 0x0002, ccsFixed, tr8Relays},
        {0x2222, 0x0001, ccsFixed, tr4Relays},
        {0x1111, 0x0002, ccsFixed, tr6Relays}, // shadowed by the second row
    };
    const struct {
        THidDeviceInfo Info;
        std::optional<TTypeRelay> Type;
    } cases[] = {
        {Device(0x1111, 0x0001), tr1Relays},    {Device(0x1111, 0x0002), tr8Relays},
        {Device(0x2222, 0x0001), tr4Relays},    {Device(0x2222, 0x0002), std::nullopt},
        {Device(0x16C0, 0x05DF), std::nullopt}, // not in this table
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RelayTypeOf(c.Info, table), c.Type) << Ids(c.Info);
    }
    EXPECT_EQ(RelayTypeOf(Device(0x1111, 0x0001), {}), std::nullopt) << "no rows, no boards";
}

TEST(BoardTypes, StoredTypeKeepsZeroForTwoRelays) {
    // Every row written before the size was read holds 0 and means two channels.
    const std::pair<TTypeRelay, int> cases[] = {
        {tr1Relays, 1}, {tr2Relays, 0}, {tr4Relays, 4}, {tr6Relays, 6}, {tr8Relays, 8}};
    for (const auto& [type, stored] : cases) {
        EXPECT_EQ(StoredTypeModuleRelais(type), stored) << RelayCount(type);
    }
}

} // namespace
