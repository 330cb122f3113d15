// The boards' wire protocol: exact command bytes and the identifier rule, on scripted devices
// of any report length.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "relay/RelayProtocol.h"
#include "tests/support/EventLoop.h"
#include "tests/support/HidTestRig.h"

namespace {

// Tests the relay boards' protocol functions on scripted rig devices: each case claims one device
// with a chosen report length, calls a protocol function, then checks the returned value or the
// bytes the script recorded in Sets (writes) and Gets (reads). Tables of cases use SCOPED_TRACE so
// a failure names its row. Expected and recorded bytes are compared through toHex, so a mismatch
// prints as readable hex. Hex turns hex text into those expected bytes.
QByteArray Hex(const char* _Text) {
    return QByteArray::fromHex(_Text);
}

// One claimed device with the given report length.
struct TClaimed {
    // The script's length is set and the device plugged, then the notifier fired and the event
    // loop pumped so the rig registers it; Find runs after that and CheckOut claims the device for
    // the protocol calls.
    explicit TClaimed(int _Length) {
        rig.Script("/dev/hidraw0")->Length = _Length;
        rig.Plug("/dev/hidraw0");
        rig.Notifier->Fire();
        Pump();
        Device = rig.Find("/dev/hidraw0");
        rig.Controller->CheckOut(Device);
    }
    // Gives the test the device's script, where it sets Length, Answer and the failure flags and
    // reads back Sets and Gets.
    TDeviceScript& Script() { return *rig.Script("/dev/hidraw0"); }
    THidRig rig;
    THidDevice* Device = nullptr;
};

// Expected layout: byte 0 is zero, byte 1 the command's low byte, byte 2 the channel's low byte,
// the rest zeros up to the report length. For example, 0x1FF and 0x101 give ff and 01. Lengths 1
// and 2 cut the command short, 0 or negative sends nothing, and 300 is capped at 128 bytes (3 +
// 125).
TEST(RelayProtocol, CommandReportBytes) {
    struct TCase {
        const char* Name;
        int Length;
        int NumCanal;
        int Command;
        QByteArray Expected; // empty: nothing reaches the device
    };
    const TCase cases[] = {
        {"on, channel 2", 9, 2, RelayCmdON, Hex("00ff02000000000000")},
        {"off, channel 2", 9, 2, RelayCmdOFF, Hex("00fd02000000000000")},
        {"all on", 9, 0, RelayCmdAllON, Hex("00fe00000000000000")},
        {"all off", 9, 0, RelayCmdAllOFF, Hex("00fc00000000000000")},
        {"low bytes only", 9, 0x101, 0x1FF, Hex("00ff01000000000000")},
        {"longer report", 17, 1, RelayCmdON, Hex("00ff01") + QByteArray(14, '\0')},
        {"three bytes", 3, 1, RelayCmdON, Hex("00ff01")},
        {"two bytes", 2, 1, RelayCmdON, Hex("00ff")},
        {"one byte", 1, 1, RelayCmdON, Hex("00")},
        {"no report", 0, 1, RelayCmdON, {}},
        {"more than the buffer", 300, 1, RelayCmdON, Hex("00ff01") + QByteArray(125, '\0')},
        {"negative length", -4, 1, RelayCmdON, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TClaimed board(c.Length);
        SendRelayCommand(board.Device, c.NumCanal, c.Command);
        // An empty expectation means no write was recorded at all, not an empty write.
        if (c.Expected.isEmpty()) {
            EXPECT_TRUE(board.Script().Sets.isEmpty());
        } else {
            ASSERT_EQ(board.Script().Sets.size(), 1);
            EXPECT_EQ(board.Script().Sets[0].toHex(), c.Expected.toHex());
        }
    }
}

TEST(RelayProtocol, LengthIsAskedAtEveryCall) {
    TClaimed board(9);
    SendRelayCommand(board.Device, 1, RelayCmdON);
    // Shrinking the length between calls must shrink the second write to 4 bytes, so the length is
    // not cached from the first call.
    board.Script().Length = 4;
    SendRelayCommand(board.Device, 1, RelayCmdOFF);
    ASSERT_EQ(board.Script().Sets.size(), 2);
    EXPECT_EQ(board.Script().Sets[1].toHex(), Hex("00fd0100").toHex());
}

// The cases expect each byte to become the code point of the same value, and bytes up to 0x20 to
// be trimmed from both ends only. So a leading report number 03 or a trailing bitmask 03
// disappears, while a leading 0x41 stays.
TEST(RelayProtocol, IdentifierFromTheReportBytes) {
    struct TCase {
        const char* Name;
        int Length;
        QByteArray Answer;
        QString Expected;
    };
    const TCase cases[] = {
        {"report number, five letters, zeros", 9, Hex("034142434445000000"), "ABCDE"},
        {"relay bitmask after the zeros is trimmed", 9, Hex("034142434445000003"), "ABCDE"},
        {"interior zeros stay", 9, Hex("004100420000430000"), QString::fromUtf16(u"A\0B\0\0C", 6)},
        {"interior blanks stay", 6, Hex("2041202042"), "A  B"},
        {"bytes 0x80-0xFF are the same code points", 5, Hex("0380e9ff41"),
         QString::fromUtf16(u"\u0080\u00E9\u00FFA")},
        {"UTF-8 lookalike is not decoded", 4, Hex("20c3a920"), QString::fromUtf16(u"\u00C3\u00A9")},
        {"byte 0 is part of the text", 4, Hex("41424344"), "ABCD"},
        {"only bytes up to 0x20", 9, Hex("0300200a1f0d090120"), ""},
        {"short report", 3, Hex("034142"), "AB"},
        {"no report", 0, Hex("034142"), ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TClaimed board(c.Length);
        board.Script().Answer = c.Answer;
        EXPECT_EQ(ReadModuleId(board.Device, RelayIdReportId), c.Expected);
    }
}

// The request is report-length bytes with only byte 0 set, to the report id's low byte: 0x103
// gives 03.
TEST(RelayProtocol, IdentifierRequestBytes) {
    TClaimed board(9);
    board.Script().Answer = Hex("034142434445000000");
    ReadModuleId(board.Device, 0x103); // low byte only
    ASSERT_EQ(board.Script().Gets.size(), 1);
    EXPECT_EQ(board.Script().Gets[0].toHex(), Hex("030000000000000000").toHex());
}

// A declared length of 1000 is capped at a 128-byte read; byte 0 (3) is trimmed, leaving 127 'Z',
// and the extra 'Y' bytes are never read.
TEST(RelayProtocol, IdentifierOfADeviceDeclaringMoreThanTheBuffer) {
    TClaimed board(1000);
    QByteArray answer(128, 'Z');
    answer[0] = 3;
    board.Script().Answer = answer + QByteArray(872, 'Y'); // the device would send more
    const QString id = ReadModuleId(board.Device, RelayIdReportId);
    ASSERT_EQ(board.Script().Gets.size(), 1);
    EXPECT_EQ(board.Script().Gets[0].size(), 128);
    EXPECT_EQ(id, QString(127, 'Z'));
}

// For length 9 the cases expect this: when byte 0 is the report number 3, the state is byte 8 and
// the identifier comes from bytes 1–7. Otherwise the state is byte 7 and the identifier comes from
// bytes 0–6. Any other length yields no state.
TEST(RelayProtocol, BoardReportStateWithAndWithoutTheReportNumberShift) {
    struct TCase {
        const char* Name;
        int Length;
        QByteArray Answer;
        QString Id;
        std::optional<std::uint8_t> State;
    };
    const TCase cases[] = {
        // The report number stays in byte 0, the data follows (Windows, simulated boards).
        {"number kept", 9, Hex("034142434445000005"), "ABCDE", 0x05},
        // Linux hidraw for report 3: the data from byte 0, byte 8 as it was sent (0).
        {"shifted by the kernel", 9, Hex("414243444500000500"), "ABCDE", 0x05},
        {"eight relays all on: not part of the identifier", 9, Hex("0341424344450000ff"), "ABCDE",
         0xFF},
        {"shifted, all on", 9, Hex("41424344450000ff00"), "ABCDE", 0xFF},
        {"the byte before the state stays in the identifier rule", 9, Hex("034142434445004181"),
         QString::fromUtf16(u"ABCDE\0A", 7), 0x81},
        {"a short identifier", 9, Hex("034142000000000002"), "AB", 0x02},
        {"blank identifier, relays on", 9, Hex("0300000000000000ff"), "", 0xFF},
        {"another length has no state", 12, Hex("0341424344450000ff"), QString(), std::nullopt},
        {"short report has no state", 5, Hex("0341424344"), "ABCD", std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TClaimed board(c.Length);
        board.Script().Answer = c.Answer;
        const std::optional<TBoardReport> report = ReadBoardReport(board.Device);
        ASSERT_TRUE(report.has_value());
        if (c.State) {
            EXPECT_EQ(report->Id, c.Id);
        } else {
            // Without a state byte the identifier rule is ReadModuleId's.
            EXPECT_EQ(report->Id, ReadModuleId(board.Device, RelayIdReportId));
        }
        EXPECT_EQ(report->State, c.State);
        ASSERT_FALSE(board.Script().Gets.isEmpty());
        // Every read request must carry the identifier report number in byte 0.
        EXPECT_EQ(static_cast<std::uint8_t>(board.Script().Gets[0][0]), RelayIdReportId);
    }
    // A failed read and a null device give no report at all, rather than an empty one.
    TClaimed failing(9);
    failing.Script().FailGet = true;
    EXPECT_FALSE(ReadBoardReport(failing.Device).has_value());
    EXPECT_FALSE(ReadBoardReport(nullptr).has_value());
}

// Expected layout: byte 0 zero, byte 1 0xFA, then the identifier NUL-padded to five bytes, then
// zeros up to the report length. Length 6 leaves room for only four characters, so even "AB" is
// refused. The return value is true only when a write happened.
TEST(RelayProtocol, NewIdentifierReportBytes) {
    struct TCase {
        const char* Name;
        int Length;
        QString Id;
        QByteArray Expected; // empty: nothing sent
    };
    const TCase cases[] = {
        {"five characters", 9, "POST1", Hex("00fa504f53543100") + Hex("00")},
        {"shorter: NUL-padded", 9, "A7", Hex("00fa413700000000") + Hex("00")},
        {"longer report: zeros", 12, "ABCDE", Hex("00fa414243444500000000") + Hex("00")},
        {"lower case refused", 9, "post1", {}},
        {"six characters refused", 9, "POST12", {}},
        {"empty refused", 9, "", {}},
        {"punctuation refused", 9, "A-B", {}},
        {"no room for five characters", 6, "AB", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TClaimed board(c.Length);
        EXPECT_EQ(SendBoardId(board.Device, c.Id), !c.Expected.isEmpty());
        if (c.Expected.isEmpty()) {
            EXPECT_TRUE(board.Script().Sets.isEmpty());
        } else {
            ASSERT_EQ(board.Script().Sets.size(), 1);
            EXPECT_EQ(board.Script().Sets[0].toHex(), c.Expected.toHex());
        }
    }
    TClaimed refusing(9);
    // The script refuses the write, so the call must report false even though the identifier is
    // valid.
    refusing.Script().FailSet = true;
    EXPECT_FALSE(SendBoardId(refusing.Device, "ABC")) << "the device's refusal is told";

    // Valid new identifiers are one to five upper-case letters or digits; lower case, blanks,
    // non-ASCII, empty and six characters are refused.
    const std::pair<const char*, bool> ids[] = {{"A", true},       {"Z9Z9Z", true},  {"0", true},
                                                {"ABCDEF", false}, {"", false},      {"ab", false},
                                                {"A B", false},    {"\u00C9", false}};
    for (const auto& [id, valid] : ids) {
        EXPECT_EQ(IsValidNewBoardId(QString::fromUtf8(id)), valid) << id;
    }
    // Character i is bit i of the state, least significant first, for the given count: 0x05 over 4
    // gives "1010", and bits past the count are ignored.
    EXPECT_EQ(RelayBits(0x05, 4), "1010");
    EXPECT_EQ(RelayBits(0x80, 8), "00000001");
    EXPECT_EQ(RelayBits(0xFF, 2), "11");
}

// A failed read, a checked-in device and a null device all give the empty identifier; a checked-in
// device must not even be read.
TEST(RelayProtocol, FailedOrRefusedReadGivesTheEmptyIdentifier) {
    TClaimed failing(9);
    failing.Script().Answer = Hex("034142434445000000");
    failing.Script().FailGet = true;
    EXPECT_EQ(ReadModuleId(failing.Device, RelayIdReportId), "");

    TClaimed unclaimed(9);
    unclaimed.Script().Answer = Hex("034142434445000000");
    unclaimed.rig.Controller->CheckIn(unclaimed.Device);
    EXPECT_EQ(ReadModuleId(unclaimed.Device, RelayIdReportId), "");
    EXPECT_TRUE(unclaimed.Script().Gets.isEmpty());

    EXPECT_EQ(ReadModuleId(nullptr, RelayIdReportId), "");
    // Passing a null device must not crash and must do nothing.
    SendRelayCommand(nullptr, 1, RelayCmdON); // silently nothing
}

} // namespace
