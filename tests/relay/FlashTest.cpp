// Flashing channels on a manual clock: the reports and their times across two channels of one
// board (in step, inverted, other periods), the end after DureeS, what stops a flash, and the
// board's single timer sleeping between edges.
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "relay/TCanalRelay.h"
#include "relay/TFlashTimer.h"
#include "relay/TModuleRelay.h"
#include "tests/support/RelayModelSupport.h"
#include "tests/support/ReportBytes.h"
#include "tests/support/TManualClock.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Gives the four single-channel reports a short label for the timelines; any other report keeps
// its full hex, so an unexpected command still shows up in a failing case.
std::string Short(const std::string& _Hex) {
    static const std::map<std::string, std::string> names{
        {ON1, "ON1"}, {ON2, "ON2"}, {OFF1, "OFF1"}, {OFF2, "OFF2"}};
    const auto it = names.find(_Hex);
    return it != names.end() ? it->second : _Hex;
}

// Fills the action in field order: kind, then DureeS, then period, then inversion. So Flash(1000,
// false, 2) is a 1000 ms flash that ends after 2 s; with the default DureeS of 0 the cases below
// flash to the end of their run.
TActionRelay Flash(std::int32_t _PeriodeMs, bool _Inverse = false, std::int32_t _DureeS = 0) {
    return {tarFlash, _DureeS, _PeriodeMs, _Inverse};
}

// Board and Clock are declared before Module, which is built from them; members are destroyed in
// reverse order, so the module goes first.
class FlashTest : public ::testing::Test {
protected:
    TRelayDb Db;
    TSimBoards Boards;
    TSimulatedRelayBoard* Board = Boards.Add(QStringLiteral("ABCDE"));
    TManualClock Clock;
    std::unique_ptr<TModuleRelay> Module =
        std::make_unique<TModuleRelay>(Db.DM(), Board, tr2Relays, QStringLiteral("ABCDE"), Clock);

    // Channel numbers start at 1 and the module's positions at 0. There is no bounds check, so
    // only 1 and 2 are valid on this two-relay board.
    TCanalRelay& Canal(int _Num) { return *Module->GetCanaux(_Num - 1); }
};

// Each case applies actions to channels 1 and 2 at given times, then the clock runs on a
// millisecond at a time: every report is listed with the time it went out.
TEST_F(FlashTest, ReportsAndPhaseAcrossTwoChannels) {
    struct TApply {
        std::int64_t AtMs;
        int Num;
        TActionRelay Action;
    };
    // Edges fall on multiples of the period from clock zero, on for the first half: with 1000 ms,
    // on at 0 and 1000 and off at 500. A flash started at 1250 is inside its on half (250 < 500),
    // so it reports ON2 then and goes off with channel 1 at 1500. For the odd 333 ms period the on
    // half is 166 ms: on at 333, off at 499, and a start at 250 lies in the off half. The 50 ms
    // period flashes like the 200 ms one, with edges every 100 ms.
    const struct {
        const char* Name;
        std::vector<TApply> Applies;
        std::int64_t UntilMs;
        std::vector<std::string> Timeline;
    } cases[] = {
        {"same period, the second one inverted and started later: opposite phase",
         {{0, 1, Flash(1000)}, {300, 2, Flash(1000, true)}},
         2000,
         {"0 ON1", "300 OFF2", "500 OFF1", "500 ON2", "1000 ON1", "1000 OFF2", "1500 OFF1",
          "1500 ON2", "2000 ON1", "2000 OFF2"}},
        {"same period, both normal, started 1250 ms apart: in step",
         {{0, 1, Flash(1000)}, {1250, 2, Flash(1000)}},
         2000,
         {"0 ON1", "500 OFF1", "1000 ON1", "1250 ON2", "1500 OFF1", "1500 OFF2", "2000 ON1",
          "2000 ON2"}},
        {"another period keeps its own edges",
         {{0, 1, Flash(1000)}, {0, 2, Flash(400)}},
         1200,
         {"0 ON1", "0 ON2", "200 OFF2", "400 ON2", "500 OFF1", "600 OFF2", "800 ON2", "1000 ON1",
          "1000 OFF2", "1200 ON2"}},
        {"started inside its off half: off at once; an odd period is on for its lower half",
         {{250, 1, Flash(333)}},
         700,
         {"250 OFF1", "333 ON1", "499 OFF1", "666 ON1"}},
        {"the shortest period",
         {{0, 1, Flash(200)}},
         400,
         {"0 ON1", "100 OFF1", "200 ON1", "300 OFF1", "400 ON1"}},
        {"the longest period, inverted",
         {{0, 2, Flash(10000, true)}},
         10000,
         {"0 OFF2", "5000 ON2", "10000 OFF2"}},
        {"periods out of range are brought into it",
         {{0, 1, Flash(50)}, {0, 2, Flash(20000)}},
         400,
         {"0 ON1", "0 ON2", "100 OFF1", "200 ON1", "300 OFF1", "400 ON1"}},
        {"DureeS: ends with the off command, even on an edge where it would switch on",
         {{0, 1, Flash(1000, false, 2)}},
         4000,
         {"0 ON1", "500 OFF1", "1000 ON1", "1500 OFF1", "2000 OFF1"}},
        {"DureeS: ends off in the middle of an on half",
         {{0, 1, Flash(800, false, 1)}},
         3000,
         {"0 ON1", "400 OFF1", "800 ON1", "1000 OFF1"}},
        {"the next flag's on stops the flash; the other channel flashes on",
         {{0, 1, Flash(1000)}, {0, 2, Flash(1000, true)}, {700, 1, {tarON, 0}}},
         2000,
         {"0 ON1", "0 OFF2", "500 OFF1", "500 ON2", "700 ON1", "1000 OFF2", "1500 ON2",
          "2000 OFF2"}},
        {"off, and a pulse, stop it too",
         {{0, 1, Flash(1000)}, {0, 2, Flash(1000)}, {200, 1, {tarOFF, 0}}, {200, 2, {tarTempo, 1}}},
         2000,
         {"0 ON1", "0 ON2", "200 OFF1", "200 ON2", "1200 OFF2"}},
        {"a flash applied again (the same flag again) stays in step",
         {{0, 1, Flash(1000)}, {600, 1, Flash(1000)}, {1100, 1, Flash(1000)}},
         1600,
         {"0 ON1", "500 OFF1", "600 OFF1", "1000 ON1", "1100 ON1", "1500 OFF1"}},
        {"a new period replaces the old one at once",
         {{0, 1, Flash(1000)}, {100, 1, Flash(400, true)}},
         800,
         {"0 ON1", "100 OFF1", "200 ON1", "400 OFF1", "600 ON1", "800 OFF1"}},
    };
    // Each case gets its own clock and module so that edges count from zero; the fixture's module
    // is replaced, and the board is shared by all cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TManualClock clock;
        Module = std::make_unique<TModuleRelay>(Db.DM(), Board, tr2Relays, "ABCDE", clock);
        // Drops whatever the board already holds, so the timeline starts empty.
        TakeReports(Board);
        std::vector<std::string> timeline;
        // Stamps each report taken from the board with the clock's current time.
        const auto take = [&] {
            for (const std::string& r : TakeReports(Board)) {
                timeline.push_back(std::to_string(clock.NowMs()) + " " + Short(r));
            }
        };
        // At each millisecond the clock is advanced first and the reports of the edges reached are
        // taken, then the actions due at that time are applied. Within one millisecond the actions
        // run in the order listed, as '200 OFF1' before '200 ON2' shows.
        for (std::int64_t t = 0; t <= c.UntilMs; ++t) {
            if (t > 0) {
                clock.Advance(1);
                take();
            }
            for (const TApply& a : c.Applies) {
                if (a.AtMs == t) {
                    Canal(a.Num).ApplyAction(a.Action);
                    take();
                }
            }
        }
        // The whole timeline is compared, so a missing, extra or late report fails the case.
        EXPECT_EQ(timeline, c.Timeline);
        EXPECT_EQ(Db.TakeWrites(), 0) << "flashing writes nothing";
        Module.reset(); // before its clock
    }
}

TEST_F(FlashTest, LastActionAndTheBoardsOneTimerSleepingUntilTheNextEdge) {
    // The module's one flash timer serves every channel.
    TFlashTimer& timer = Module->FlashTimer();
    EXPECT_FALSE(timer.Active());
    Clock.Advance(120);
    Canal(1).SetRelayFlash(1000, false, 0);
    // Channel 2 flashes at 400 ms, inverted, ending after 3 s; both channels start at 120 ms.
    Canal(2).SetRelayFlash(400, true, 3);
    EXPECT_EQ(Canal(1).LastAction(), tarFlash);
    EXPECT_EQ(Canal(2).Flash(), (TActionRelay{tarFlash, 3, 400, true}));
    EXPECT_FALSE(Canal(1).Timer().Running()) << "no pulse timer of its own";
    // One timer for both, asleep until the first edge of either: 200 ms (channel 2).
    EXPECT_EQ(timer.Count(), 2u);
    // Channel 2's edges fall every 200 ms, half of 400, so its first edge after 120 is at 200, 80
    // ms away; channel 1's first edge is at 500.
    EXPECT_EQ(timer.RemainingMs(), 80);
    Clock.Advance(80);
    EXPECT_EQ(timer.RemainingMs(), 200); // 400: channel 2 again
    Clock.Advance(200);
    EXPECT_EQ(timer.RemainingMs(), 100); // 500: channel 1
    // Channel 2's three seconds end at 3120.
    Clock.Advance(3000 - 400);
    // Now at 3000, channel 2 still has 120 ms to run, so both channels stay on the timer.
    EXPECT_EQ(timer.Count(), 2u);
    Clock.Advance(120);
    // At 3120 channel 2 ends: it leaves the timer, is switched off and keeps tarOFF as its last
    // action.
    EXPECT_EQ(timer.Count(), 1u);
    EXPECT_EQ(Canal(2).LastAction(), tarOFF);
    EXPECT_FALSE(Canal(2).Flash().has_value());
    EXPECT_FALSE(Board->RelayOn(2));
    // Switching the last flashing channel off takes it off the timer as well.
    Canal(1).SetRelayOFF();
    EXPECT_EQ(timer.Count(), 0u);
    EXPECT_FALSE(timer.Active()) << "nothing flashes: the timer sleeps for good";
}

TEST_F(FlashTest, AllOffAndDestructionStopFlashesWithoutCommandsOfTheirOwn) {
    // Both channels flash from clock zero, one of them inverted; their first reports are dropped
    // so that only the all-off is seen.
    Canal(1).SetRelayFlash(1000, false, 0);
    Canal(2).SetRelayFlash(1000, true, 0);
    TakeReports(Board);
    // One all-off report covers both channels and takes both off the timer, so no edge follows in
    // the next 5000 ms.
    Module->SetAllOFF();
    EXPECT_FALSE(Module->FlashTimer().Active());
    Clock.Advance(5000);
    EXPECT_THAT(TakeReports(Board), ElementsAre("00 FC 00 00 00 00 00 00 00"));

    // A channel replaced while it flashes leaves the board's timer, and so does a board that
    // goes: nothing more is sent, nothing dangles.
    Canal(1).SetRelayFlash(1000, false, 0);
    Canal(2).SetRelayFlash(1000, false, 0);
    // A new channel numbered 1 replaces position 0; the old channel, still flashing, leaves the
    // timer, and only channel 2 remains on it.
    ASSERT_TRUE(
        Module->SetCanaux(0, std::make_unique<TCanalRelay>(Db.DM(), Module.get(), 1, Clock)));
    EXPECT_EQ(Module->FlashTimer().Count(), 1u);
    TakeReports(Board);
    // The flashes started at 5000, so 500 ms later comes channel 2's off edge; the replaced
    // channel sends nothing.
    Clock.Advance(500);
    EXPECT_THAT(TakeReports(Board), ElementsAre(OFF2));
    // Once the module is destroyed, its timer sends nothing more.
    Module.reset();
    Clock.Advance(5000);
    EXPECT_THAT(TakeReports(Board), IsEmpty());
}

TEST_F(FlashTest, AnUnpluggedBoardCostsTheFlashNothing) {
    // Reports to an unplugged board never show up, yet the channel keeps tarFlash as its last
    // action and the timer keeps running.
    Board->Unplug();
    Canal(1).SetRelayFlash(1000, false, 0);
    Clock.Advance(2000);
    EXPECT_THAT(TakeReports(Board), IsEmpty());
    EXPECT_EQ(Canal(1).LastAction(), tarFlash);
    EXPECT_TRUE(Module->FlashTimer().Active());
}

} // namespace
