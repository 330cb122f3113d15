// Feature-report length from report descriptors, as Windows' HidP_GetCaps would give it.
#include <QFile>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include "relay/hid/HidReportDescriptor.h"
#include "relay/hid/HidrawDescriptor.h"

namespace {

// Passes the bytes as a pointer and size pair without copying.
int Length(const QByteArray& _Descriptor) {
    return DescriptorFeatureReportByteLength(
        {reinterpret_cast<const std::uint8_t*>(_Descriptor.constData()),
         static_cast<std::size_t>(_Descriptor.size())});
}

// Characters that are not hex digits, such as the spaces in some cases, are skipped by fromHex.
QByteArray Hex(const char* _Text) {
    return QByteArray::fromHex(_Text);
}

// The descriptor file of the relay board, which the backend tests use as well.
TEST(HidReportDescriptor, RelayBoardFixtureGivesNine) {
    QFile file(MARNOX_TEST_DATA "/hid/usbrelay-board.rdesc");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(Length(file.readAll()), 9);
}

// Each case pairs a hand-built descriptor with the length it must give. The names state the rule
// each one checks.
TEST(HidReportDescriptor, Table) {
    struct TCase {
        const char* Name;
        QByteArray Descriptor;
        int Expected;
    };
    // Items used: 06/05 usage page, 09 usage, a1 collection, c0 end, 75 report size,
    // 95 report count, 85 report ID, 81 input, 91 output, b1/b2 feature, a4 push, b4 pop.
    const TCase cases[] = {
        {"empty", {}, 0},
        {"board, one-byte feature item", Hex("0600ff0901a101750895080900b102c0"), 9},
        {"input and output only", Hex("05010906a1017508950881029101c0"), 0},
        {"report IDs: the longest wins, ID byte counted once",
         Hex("a10185017508950881028501950ab102850295107510b102c0"), 33},
        {"fields of one report add up", Hex("75089502b10275019503b1027505950 1b103"), 4},
        {"bits rounded up to bytes", Hex("750c9501b102"), 3},
        {"zero-sized feature still has its number byte", Hex("75009501b102"), 1},
        {"push and pop restore the globals", Hex("75089502a4751095 04b102b4b102"), 11},
        {"pop without push", Hex("7508b4950 1b102"), 0},
        {"4-byte data item", Hex("750897100000 00b102"), 17},
        {"long item skipped", Hex("fe0312aabbcc75089508b102"), 9},
        {"truncated short item", Hex("750895"), 0},
        {"truncated long item", Hex("fe0512aabb"), 0},
        {"huge count capped", Hex("7520 97ffffffff b102"), 0xFFFF},
        {"report ID changes mid-report", Hex("85017508950 2b10285029504b102"), 5},
    };
    // The case name is printed on failure to show which rule broke.
    for (const TCase& c : cases) {
        EXPECT_EQ(Length(c.Descriptor), c.Expected) << c.Name;
    }
}

// A missing path and a regular file both give no value. The temporary file holds a valid
// descriptor, so the refusal comes from what the file is, not from its content.
TEST(HidrawDescriptor, ReadsNothingFromWhatIsNotAHidrawNode) {
    EXPECT_FALSE(ReadHidrawReportDescriptor("/nonexistent/hidraw0").has_value());
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(Hex("0600ff0901a101750895080900b102c0"));
    file.flush();
    EXPECT_FALSE(ReadHidrawReportDescriptor(file.fileName().toLocal8Bit()).has_value());
}

} // namespace
