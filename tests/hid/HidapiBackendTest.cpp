// The hidapi backend against the link-time fake of hidapi: enumeration copies, lazy open,
// exact bytes through get and send feature, failures, and a device that vanishes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include "relay/BoardTypes.h"
#include "relay/RelayProtocol.h"
#include "relay/hid/HidReportDescriptor.h"
#include "relay/hid/HidapiEnumerate.h"
#include "relay/hid/THidChangeNotifier.h"
#include "relay/hid/THidDeviceController.h"
#include "relay/hid/THidEnumeratedSource.h"
#include "relay/hid/THidapiDevice.h"
#include "tests/hid/FakeHidapi.h"
#include "tests/support/EventLoop.h"

using ::testing::ElementsAre;

namespace {

// Turns hex text into bytes in the shape of the recorded Sent entries.
std::vector<std::uint8_t> Bytes(const char* _Hex) {
    const QByteArray b = QByteArray::fromHex(_Hex);
    return {b.begin(), b.end()};
}

// A device with TDevice's default identity and a fixed get-feature answer, from which ReadModuleId
// reads "ABCDE" in these tests.
fakehid::TDevice Board(const char* _Path) {
    fakehid::TDevice d;
    d.Path = _Path;
    d.Answer = Bytes("034142434445000000");
    return d;
}

// Start succeeds without any system monitor. Fire emits Changed on demand, optionally naming
// removed nodes.
class TTrigger : public THidChangeNotifier {
public:
    bool Start() override { return true; }
    void Fire(const QList<QByteArray>& _Removed = {}) { Q_EMIT Changed(_Removed); }
};

// The system's source with a scripted trigger in place of udev, and the report length read
// from the boards' descriptor fixture instead of a hidraw node.
class HidapiBackend : public ::testing::Test {
protected:
    // The hidapi state is global to the executable, so it is reset before each test.
    void SetUp() override {
        fakehid::Reset();
        QFile file(MARNOX_TEST_DATA "/hid/usbrelay-board.rdesc");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        Descriptor = file.readAll();
    }

    // Builds a controller whose one source uses the real HidapiEnumerate, this trigger, and
    // THidapiDevice objects whose length reader counts its calls and can be made to fail. The
    // handlers claim every arrival, hand back every removal and record every report. The final
    // Pump delivers the first arrivals, so devices present at start are already claimed when Start
    // returns.
    void Start() {
        auto trigger = std::make_unique<TTrigger>();
        // The source owns the trigger. This pointer stays valid while Controller lives.
        Trigger = trigger.get();
        std::vector<std::unique_ptr<THidDeviceSource>> sources;
        sources.push_back(std::make_unique<THidEnumeratedSource>(
            HidapiEnumerate, std::move(trigger), [this](const THidDeviceInfo& _Info) {
                return std::make_unique<THidapiDevice>(
                    _Info, [this](const QByteArray&) -> std::optional<int> {
                        ++LengthReads;
                        if (FailLengthRead) {
                            return std::nullopt;
                        }
                        return DescriptorFeatureReportByteLength(
                            {reinterpret_cast<const std::uint8_t*>(Descriptor.constData()),
                             static_cast<std::size_t>(Descriptor.size())});
                    });
            }));
        Controller = std::make_unique<THidDeviceController>(std::move(sources));
        QObject::connect(Controller.get(), &THidDeviceController::OnArrival,
                         [this](THidDevice* _D) {
                             Events.push_back("arrival " + _D->Path().toStdString());
                             Controller->CheckOut(_D);
                         });
        QObject::connect(Controller.get(), &THidDeviceController::OnRemoval,
                         [this](THidDevice* _D) {
                             Events.push_back("removal " + _D->Path().toStdString());
                             Controller->CheckIn(_D);
                         });
        QObject::connect(Controller.get(), &THidDeviceController::ReportSent,
                         [this](THidDevice*, const QByteArray& _B, bool _Ok) {
                             Reports.push_back(_B.toHex().toStdString() + (_Ok ? "" : " failed"));
                         });
        Pump();
    }

    // Searches by path and returns null if no device has it.
    THidDevice* Device(const char* _Path) {
        for (THidDevice* d : Controller->Devices()) {
            if (d->Path() == _Path) {
                return d;
            }
        }
        return nullptr;
    }

    QByteArray Descriptor;
    bool FailLengthRead = false;
    int LengthReads = 0;
    TTrigger* Trigger = nullptr;
    std::unique_ptr<THidDeviceController> Controller;
    std::vector<std::string> Events;
    std::vector<std::string> Reports;
};

// Of three entries, the path-less one is dropped. Null strings become empty, and ListsOutstanding
// returning to 0 shows the list was freed.
TEST_F(HidapiBackend, EnumerationCopiesEveryDeviceAndFreesHidapisList) {
    fakehid::TDevice keyboard;
    keyboard.Path = "/dev/hidraw1";
    keyboard.VendorID = 0x046D;
    keyboard.ProductID = 0xC31C;
    keyboard.Manufacturer = nullptr;
    keyboard.Serial = L"K-123";
    fakehid::State().Devices = {Board("/dev/hidraw0"), keyboard};
    fakehid::State().NullPathEntry = true;

    const auto listed = HidapiEnumerate();
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 2u); // the entry without a path cannot be opened: skipped
    const THidDeviceInfo& board = (*listed)[0];
    EXPECT_EQ(board.Path, "/dev/hidraw0");
    EXPECT_EQ(board.VendorID, 0x16C0);
    EXPECT_EQ(board.ProductID, 0x05DF);
    EXPECT_EQ(board.Manufacturer, "www.dcttech.com");
    EXPECT_EQ(board.Product, "USBRelay2");
    EXPECT_EQ(board.SerialNumber, "");
    EXPECT_EQ(board.UsagePage, 0xFF00);
    const THidDeviceInfo& kb = (*listed)[1];
    EXPECT_EQ(kb.VendorID, 0x046D);
    EXPECT_EQ(kb.Manufacturer, "");
    EXPECT_EQ(kb.SerialNumber, "K-123");
    EXPECT_EQ(fakehid::State().ListsOutstanding, 0);
}

// Cases whose name is exactly "USBRelay" plus one of the digits 1, 2, 4 or 8, optionally followed
// by spaces, give that size. Every other case falls back to two relays marked as guessed.
TEST_F(HidapiBackend, TheProductStringNamesTheBoardsSize) {
    const struct {
        const char* Name;
        const wchar_t* Product; // null: hidapi had none
        TTypeRelay Type;
        bool Guessed;
    } cases[] = {
        {"one", L"USBRelay1", tr1Relays, false},
        {"two", L"USBRelay2", tr2Relays, false},
        {"four", L"USBRelay4", tr4Relays, false},
        {"eight", L"USBRelay8", tr8Relays, false},
        {"trailing spaces", L"USBRelay8  ", tr8Relays, false},
        {"missing", nullptr, tr2Relays, true},
        {"empty", L"", tr2Relays, true},
        {"a size no board has", L"USBRelay9", tr2Relays, true},
        {"not a digit", L"USBRelayX", tr2Relays, true},
        {"two digits", L"USBRelay16", tr2Relays, true},
        {"another case", L"usbrelay4", tr2Relays, true},
        {"garbage", L"\x01\x7f??", tr2Relays, true},
        {"non-ASCII digit", L"USBRelay\uFF18", tr2Relays, true},
        {"non-ASCII letter", L"USBR\u00E9lay4", tr2Relays, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // SetUp runs once for the whole loop, so each case resets the hidapi state itself.
        fakehid::Reset();
        fakehid::TDevice board = Board("/dev/hidraw0");
        board.Product = c.Product;
        fakehid::State().Devices = {board};
        const auto listed = HidapiEnumerate();
        ASSERT_TRUE(listed.has_value());
        ASSERT_EQ(listed->size(), 1u);
        const std::optional<TBoardMatch> match = MatchBoardType((*listed)[0]);
        ASSERT_TRUE(match.has_value());
        EXPECT_EQ(match->TypeRelay, c.Type);
        EXPECT_EQ(match->Guessed, c.Guessed);
    }
}

// Both calls get a null list from hidapi. Only the error message tells "no devices", an empty
// value, from a failure, no value.
TEST_F(HidapiBackend, NullListMeansNoDeviceOrAFailureByHidapisMessage) {
    const auto none = HidapiEnumerate();
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
    fakehid::State().FailEnumeration = true;
    EXPECT_FALSE(HidapiEnumerate().has_value());
}

// A failed enumeration removes nothing. An empty listing is a real answer, so the board leaves
// then.
TEST_F(HidapiBackend, FailedEnumerationDropsNoBoardButTheLastBoardLeavingDoes) {
    fakehid::State().Devices = {Board("/dev/hidraw0")};
    Start();
    fakehid::State().FailEnumeration = true;
    Trigger->Fire();
    Pump();
    EXPECT_THAT(Events, ElementsAre("arrival /dev/hidraw0"));
    fakehid::State().FailEnumeration = false;
    fakehid::State().Devices.clear(); // hidapi: null list, "No HID devices found"
    Trigger->Fire();
    Pump();
    EXPECT_THAT(Events, ElementsAre("arrival /dev/hidraw0", "removal /dev/hidraw0"));
}

// Claiming opens nothing. The first request opens the handle, later requests reuse it, CheckIn
// closes it, and a request after a new claim opens it again.
TEST_F(HidapiBackend, OpensOnTheFirstRequestKeepsOpenAndClosesWhenHandedBack) {
    fakehid::State().Devices = {Board("/dev/hidraw0")};
    Start();
    THidDevice* board = Device("/dev/hidraw0");
    ASSERT_NE(board, nullptr);
    ASSERT_TRUE(board->IsCheckedOut());
    EXPECT_EQ(fakehid::State().Opens, 0);

    EXPECT_EQ(ReadModuleId(board, RelayIdReportId), "ABCDE");
    SendRelayCommand(board, 2, RelayCmdON);
    SendRelayCommand(board, 0, RelayCmdAllOFF);
    const fakehid::TDevice& fake = *fakehid::Find("/dev/hidraw0");
    // One get of 9 bytes, the length taken from the descriptor fixture.
    EXPECT_THAT(fake.GetLengths, ElementsAre(9u));
    EXPECT_THAT(fake.Sent, ElementsAre(Bytes("00ff02000000000000"), Bytes("00fc00000000000000")));
    EXPECT_THAT(Reports, ElementsAre("00ff02000000000000", "00fc00000000000000"));
    EXPECT_EQ(fakehid::State().Opens, 1);

    Controller->CheckIn(board);
    EXPECT_EQ(fakehid::State().Closes, 1);
    EXPECT_EQ(fakehid::State().OpenHandles, 0);
    ASSERT_TRUE(Controller->CheckOut(board));
    SendRelayCommand(board, 1, RelayCmdOFF);
    EXPECT_EQ(fakehid::State().Opens, 2);
}

// Failures show only as an empty id or a failed report. A failed open keeps no handle, so the next
// request tries to open again.
TEST_F(HidapiBackend, FailuresAreSilentAndAFailedOpenIsTriedAgain) {
    fakehid::State().Devices = {Board("/dev/hidraw0")};
    fakehid::Find("/dev/hidraw0")->FailOpen = true;
    Start();
    THidDevice* board = Device("/dev/hidraw0");
    EXPECT_EQ(ReadModuleId(board, RelayIdReportId), "");
    EXPECT_EQ(fakehid::State().OpenHandles, 0);

    fakehid::TDevice& fake = *fakehid::Find("/dev/hidraw0");
    fake.FailOpen = false;
    fake.FailGet = true;
    EXPECT_EQ(ReadModuleId(board, RelayIdReportId), "");
    fake.FailGet = false;
    EXPECT_EQ(ReadModuleId(board, RelayIdReportId), "ABCDE");
    // One counted open over both reads: the handle from the read that failed at the get stage was
    // kept.
    EXPECT_EQ(fakehid::State().Opens, 1);

    fake.FailSet = true;
    SendRelayCommand(board, 1, RelayCmdON);
    EXPECT_THAT(Reports, ElementsAre("00ff01000000000000 failed"));
}

// A vanished device fails every request while it is still listed by the controller. Its removal
// comes only with the next event, when the handler's CheckIn closes its handle and the other board
// stays.
TEST_F(HidapiBackend, DeviceThatVanishesFailsUntilItsRemovalThenIsClosedAndReleased) {
    fakehid::State().Devices = {Board("/dev/hidraw0"), Board("/dev/hidraw1")};
    Start();
    THidDevice* board = Device("/dev/hidraw0");
    SendRelayCommand(board, 1, RelayCmdON);
    ASSERT_EQ(fakehid::State().OpenHandles, 1);

    fakehid::TDevice& fake = *fakehid::Find("/dev/hidraw0");
    fake.Vanished = true;
    // Listed false also drops it from the enumeration that follows the event.
    fake.Listed = false;
    SendRelayCommand(board, 1, RelayCmdOFF);
    EXPECT_EQ(ReadModuleId(board, RelayIdReportId), "");
    EXPECT_THAT(Reports, ElementsAre("00ff01000000000000", "00fd01000000000000 failed"));

    Trigger->Fire({"/dev/hidraw0"});
    Pump();
    EXPECT_THAT(Events, ElementsAre("arrival /dev/hidraw0", "arrival /dev/hidraw1",
                                    "removal /dev/hidraw0"));
    EXPECT_EQ(fakehid::State().OpenHandles, 0);
    EXPECT_EQ(fakehid::State().Closes, 1);
    EXPECT_EQ(Controller->Devices().size(), 1u);
}

// While the length cannot be read, no get reaches the device. Once read, the length is kept: two
// reads, one failed and one successful, with no read for the send.
TEST_F(HidapiBackend, ReportLengthIsReadAgainUntilItCouldBeRead) {
    fakehid::State().Devices = {Board("/dev/hidraw0")};
    FailLengthRead = true;
    Start();
    THidDevice* board = Device("/dev/hidraw0");
    EXPECT_EQ(ReadModuleId(board, RelayIdReportId), "");
    EXPECT_TRUE(fakehid::Find("/dev/hidraw0")->GetLengths.empty());
    FailLengthRead = false;
    EXPECT_EQ(ReadModuleId(board, RelayIdReportId), "ABCDE");
    SendRelayCommand(board, 1, RelayCmdON);
    EXPECT_EQ(LengthReads, 2);
}

// The default controller sets up hidapi and the real udev monitor. hid_init runs once, and
// hid_exit runs only after destruction, with no handle open at that point.
TEST_F(HidapiBackend, PlatformControllerInitialisesHidapiOnceAndExitsAfterTheLastClose) {
    fakehid::State().Devices = {Board("/dev/hidraw0"), Board("/dev/hidraw5")};
    {
        THidDeviceController controller; // hidapi + the real udev monitor
        std::vector<std::string> arrivals;
        QObject::connect(&controller, &THidDeviceController::OnArrival, [&](THidDevice* _D) {
            arrivals.push_back(_D->Path().toStdString());
            controller.CheckOut(_D);
        });
        Pump();
        EXPECT_THAT(arrivals, ElementsAre("/dev/hidraw0", "/dev/hidraw5"));
        const std::uint8_t report[3] = {0x00, 0xFF, 0x01};
        // Opens a handle for the first board only. The second board is claimed but never opened.
        EXPECT_TRUE(controller.Devices()[0]->SetFeature(report)); // opens a handle
        EXPECT_EQ(fakehid::State().OpenHandles, 1);
        EXPECT_EQ(fakehid::State().Inits, 1);
        EXPECT_EQ(fakehid::State().Exits, 0);
    }
    EXPECT_EQ(fakehid::State().Exits, 1);
    EXPECT_EQ(fakehid::State().HandlesOpenAtExit, 0);
}

} // namespace
