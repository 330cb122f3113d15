// The simulated board: what it answers, what the commands do to it, and plugging it in and
// out through the controller like a real board.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "relay/BoardTypes.h"
#include "relay/RelayProtocol.h"
#include "relay/TSimulatedBoardSource.h"
#include "relay/hid/THidDeviceController.h"
#include "tests/support/EventLoop.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// A controller with simulated boards only, claiming every board that arrives and handing it
// back when it goes, as the relay list does.
struct TSimRig {
    // The controller starts with no sources, and the simulated source is added afterwards. The
    // controller holds the source and hands back a plain pointer to it.
    TSimRig() {
        Controller = std::make_unique<THidDeviceController>(
            std::vector<std::unique_ptr<THidDeviceSource>>{});
        Source = Controller->AddSource(std::make_unique<TSimulatedBoardSource>());
        QObject::connect(Controller.get(), &THidDeviceController::OnArrival,
                         [this](THidDevice* _D) {
                             Events.push_back("arrival " + _D->Path().toStdString());
                             if (ClaimOnArrival) {
                                 // Claiming on arrival mirrors the relay list. The replug test
                                 // relies on it, since it checks IsCheckedOut after the second
                                 // arrival.
                                 Controller->CheckOut(_D);
                             }
                         });
        QObject::connect(Controller.get(), &THidDeviceController::OnRemoval,
                         [this](THidDevice* _D) {
                             Events.push_back("removal " + _D->Path().toStdString());
                             if (CheckInOnRemoval) {
                                 // Handing the board back is what lets it arrive again.
                                 // BoardStillHeldReturnsOnlyAfterItWasHandedBack turns this off to
                                 // show the board stays away until CheckIn.
                                 Controller->CheckIn(_D);
                             }
                         });
    }
    std::unique_ptr<THidDeviceController> Controller;
    TSimulatedBoardSource* Source = nullptr;
    std::vector<std::string> Events;
    // Both switches default to the relay list's behaviour, and a test may turn one off before
    // adding boards.
    bool ClaimOnArrival = true;
    bool CheckInOnRemoval = true;
};

TEST(SimulatedRelayBoard, ArrivesAsARelayBoardAndAnswersTheIdentifierRead) {
    TSimRig rig;
    // AddBoard does not announce the board at once. The arrival is queued, so Events stays empty
    // until Pump runs the event loop.
    TSimulatedRelayBoard* board = rig.Source->AddBoard("ABCDE");
    EXPECT_THAT(rig.Events, IsEmpty());
    Pump();
    // Each arrival gets the path "simulated:" plus a number, and a replugged board comes back
    // under the next number.
    ASSERT_THAT(rig.Events, ElementsAre("arrival simulated:1"));
    ASSERT_EQ(rig.Controller->Devices(), std::vector<THidDevice*>{board});
    EXPECT_EQ(RelayTypeOf(board->Info()), tr2Relays);
    EXPECT_EQ(board->Info().Product, "USBRelay2");
    EXPECT_EQ(board->FeatureReportByteLength(), 9);
    EXPECT_EQ(ReadModuleId(board, RelayIdReportId), "ABCDE");

    // Switching relay 2 on sets bit 1 of the state. The 9-byte report with id 3 carries that state
    // in its last byte (0x02), after the identifier's five bytes and two zero bytes.
    SendRelayCommand(board, 2, RelayCmdON);
    std::uint8_t report[9] = {3};
    ASSERT_TRUE(board->GetFeature(report));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(report), 9).toHex(),
              QByteArray::fromHex("034142434445000002").toHex());
}

// The identifier always fills five bytes. "AB" is padded with zeros and "ABCDEFG" is cut to five
// characters.
TEST(SimulatedRelayBoard, ShortOrLongReportsAndShortIdentifiers) {
    TSimRig rig;
    TSimulatedRelayBoard* shortId = rig.Source->AddBoard("AB");
    TSimulatedRelayBoard* longId = rig.Source->AddBoard("ABCDEFG");
    Pump();
    EXPECT_EQ(ReadModuleId(shortId, RelayIdReportId), "AB");
    EXPECT_EQ(ReadModuleId(longId, RelayIdReportId), "ABCDE");
    // A report length of 4 leaves room for the report id and three identifier bytes only, so the
    // read gives "ABC".
    longId->SetReportLength(4);
    EXPECT_EQ(ReadModuleId(longId, RelayIdReportId), "ABC");
    longId->SetReportLength(12);
    // The buffer is filled with 0xEE so the expected result proves the board writes every byte of
    // a 12-byte report: zeros replace the fill after the state byte.
    std::uint8_t report[12];
    std::fill(std::begin(report), std::end(report), 0xEE);
    report[0] = 3;
    ASSERT_TRUE(longId->GetFeature(report));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(report), 12).toHex(),
              QByteArray::fromHex("034142434445000000000000").toHex());
}

TEST(SimulatedRelayBoard, CommandsDriveTheRelaysAndEveryReportIsRecorded) {
    TSimRig rig;
    TSimulatedRelayBoard* board = rig.Source->AddBoard("ABCDE");
    Pump();
    std::vector<int> changes;
    QObject::connect(board, &TSimulatedRelayBoard::RelaysChanged,
                     [&](std::uint8_t _M) { changes.push_back(_M); });
    struct TStep {
        int NumCanal;
        int Command;
        std::uint8_t Mask;
    };
    // On a two-relay board, channel 3 and the unknown command 0x42 leave the mask as it was.
    // AllOFF and AllON set both bits at once, for example 0x00 and then 0x03.
    const TStep steps[] = {
        {1, RelayCmdON, 0x01},  {2, RelayCmdON, 0x03},     {1, RelayCmdOFF, 0x02},
        {3, RelayCmdON, 0x02},  {0, RelayCmdAllOFF, 0x00}, {0, RelayCmdAllON, 0x03},
        {2, RelayCmdOFF, 0x01}, {0, 0x42, 0x01},
    };
    for (const TStep& s : steps) {
        SendRelayCommand(board, s.NumCanal, s.Command);
        EXPECT_EQ(board->RelayMask(), s.Mask) << s.NumCanal << " " << s.Command;
    }
    EXPECT_TRUE(board->RelayOn(1));
    EXPECT_FALSE(board->RelayOn(2));
    // Reports records all eight commands, including the two that changed nothing.
    ASSERT_EQ(board->Reports().size(), 8);
    // The fourth command, channel 3 on, was recorded as report id 0, then the command byte, then
    // channel 3.
    EXPECT_EQ(board->Reports()[3].toHex(), QByteArray::fromHex("00ff03000000000000").toHex());
    // RelaysChanged is emitted only when the mask changes, so eight commands give six changes. The
    // steps for channel 3 and for 0x42 emit nothing.
    EXPECT_THAT(changes, ElementsAre(0x01, 0x03, 0x02, 0x00, 0x03, 0x01));
}

// The second argument makes an eight-relay board, which names itself USBRelay8.
TEST(SimulatedRelayBoard, NamesItsSizeAndTakesANewIdentifierLikeARealBoard) {
    TSimRig rig;
    TSimulatedRelayBoard* board = rig.Source->AddBoard("HURTM", 8);
    Pump();
    EXPECT_EQ(board->Info().Product, "USBRelay8");
    EXPECT_EQ(RelayTypeOf(board->Info()), tr8Relays);
    // After all eight relays are switched on and the identifier is set to "P7", the report holds
    // "P7" padded with zeros to five bytes, then the state 0xff.
    SendRelayCommand(board, 0, RelayCmdAllON);
    ASSERT_TRUE(SendBoardId(board, "P7"));
    std::uint8_t report[9] = {3};
    ASSERT_TRUE(board->GetFeature(report));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(report), 9).toHex(),
              QByteArray::fromHex("03503700000000"
                                  "00ff")
                  .toHex())
        << "the new identifier in the report afterwards, the relays as they were";
    EXPECT_EQ(board->Identifier(), "P7");

    // Firmware without the command, a stuck driver, a reset: the faults tests play.
    board->SetAcceptsNewId(false);
    // With new identifiers refused, the send still returns true, yet the board keeps "P7".
    ASSERT_TRUE(SendBoardId(board, "P8"));
    EXPECT_EQ(ReadBoardReport(board)->Id, "P7");
    // A stuck board ignores commands, so AllOFF leaves 0xFF. Glitch sets the state directly, and a
    // later read sees 0x0F.
    board->SetStuck(true);
    SendRelayCommand(board, 0, RelayCmdAllOFF);
    EXPECT_EQ(board->RelayMask(), 0xFF);
    board->Glitch(0x0F);
    EXPECT_EQ(ReadBoardReport(board)->State, 0x0F);
}

TEST(SimulatedRelayBoard, UnplugAndPlugTakeTheRealBoardsPath) {
    TSimRig rig;
    TSimulatedRelayBoard* board = rig.Source->AddBoard("ABCDE");
    Pump();
    SendRelayCommand(board, 1, RelayCmdON);
    rig.Events.clear();

    // Unplugging makes the board unreachable at once: the command after it is not recorded, so
    // Reports keeps only the one from the earlier command, and the identifier read gives an empty
    // string.
    board->Unplug();
    EXPECT_EQ(board->RelayMask(), 0); // a board without power drops its relays
    // Gone at once, before the controller has heard of it.
    SendRelayCommand(board, 1, RelayCmdON);
    EXPECT_EQ(board->Reports().size(), 1);
    EXPECT_EQ(ReadModuleId(board, RelayIdReportId), "");
    // The controller reports the removal only when the event loop runs.
    Pump();
    EXPECT_THAT(rig.Events, ElementsAre("removal simulated:1"));
    EXPECT_TRUE(rig.Controller->Devices().empty());

    // Plugging back in takes the arrival path again, under the next path number.
    board->Plug();
    Pump();
    EXPECT_THAT(rig.Events, ElementsAre("removal simulated:1", "arrival simulated:2"));
    EXPECT_EQ(ReadModuleId(board, RelayIdReportId), "ABCDE");
}

// Unplugging and plugging with no event loop turn in between still gives a removal followed by an
// arrival, not nothing. The arrival handler then claims the board again.
TEST(SimulatedRelayBoard, ReplugWithinOneTurnIsARemovalThenAnArrival) {
    TSimRig rig;
    TSimulatedRelayBoard* board = rig.Source->AddBoard("ABCDE");
    Pump();
    rig.Events.clear();
    board->Unplug();
    board->Plug();
    Pump();
    EXPECT_THAT(rig.Events, ElementsAre("removal simulated:1", "arrival simulated:2"));
    EXPECT_TRUE(board->IsCheckedOut());
    EXPECT_EQ(ReadModuleId(board, RelayIdReportId), "ABCDE");
}

// The removal handler does not hand the board back here. The board then stays held by the
// controller, and no arrival follows the Plug until CheckIn.
TEST(SimulatedRelayBoard, BoardStillHeldReturnsOnlyAfterItWasHandedBack) {
    TSimRig rig;
    rig.CheckInOnRemoval = false;
    TSimulatedRelayBoard* board = rig.Source->AddBoard("ABCDE");
    Pump();
    rig.Events.clear();
    board->Unplug();
    Pump();
    board->Plug();
    Pump();
    EXPECT_THAT(rig.Events, ElementsAre("removal simulated:1"));
    // While the board is still held, GetFeature returns false.
    EXPECT_FALSE(board->GetFeature(std::span<std::uint8_t>()));
    rig.Controller->CheckIn(board);
    Pump();
    EXPECT_THAT(rig.Events, ElementsAre("removal simulated:1", "arrival simulated:2"));
}

TEST(SimulatedRelayBoard, UnpluggedAtStartArrivesWhenPlugged) {
    TSimRig rig;
    // The third argument adds the board unplugged. Since it never arrived, its first arrival gets
    // number 1.
    TSimulatedRelayBoard* board = rig.Source->AddBoard("ABCDE", 2, false);
    Pump();
    EXPECT_THAT(rig.Events, IsEmpty());
    board->Plug();
    Pump();
    EXPECT_THAT(rig.Events, ElementsAre("arrival simulated:1"));
}

} // namespace
