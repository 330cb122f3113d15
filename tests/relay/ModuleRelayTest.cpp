// The relay module: its channels, its label, saving, and switching the whole board or one
// channel by number.
#include <SQLiteCpp/Exception.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "relay/TModuleRelay.h"
#include "tests/support/RelayModelSupport.h"
#include "tests/support/ReportBytes.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The exact reports that SetAllOFF and SetAllON send.
const std::string ALL_OFF = "00 FC 00 00 00 00 00 00 00";
const std::string ALL_ON = "00 FE 00 00 00 00 00 00 00";

class ModuleRelay : public ::testing::Test {
protected:
    // Builds a module for board ABCDE and discards the statements its loading ran, so a test
    // counts only the statements it causes itself.
    std::unique_ptr<TModuleRelay> Module(TTypeRelay _Type = tr2Relays) {
        auto m = std::make_unique<TModuleRelay>(Db.DM(), Board, _Type, QStringLiteral("ABCDE"));
        Db.TakeStatements();
        return m;
    }

    TRelayDb Db;
    TSimBoards Boards;
    TSimulatedRelayBoard* Board = Boards.Add(QStringLiteral("ABCDE"));
};

TEST_F(ModuleRelay, TypeGivesTheChannelsNumberedFromOneInOrder) {
    // Each type gives a fixed count of channels, numbered 1 to Count at positions 0 to Count - 1.
    const struct {
        TTypeRelay Type;
        int Count;
    } cases[] = {{tr1Relays, 1}, {tr2Relays, 2}, {tr4Relays, 4}, {tr6Relays, 6}, {tr8Relays, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Count);
        auto m = Module(c.Type);
        EXPECT_EQ(m->NbCanal(), c.Count);
        EXPECT_EQ(m->TypeRelay(), c.Type);
        EXPECT_EQ(m->Device(), Board);
        // A newly built module is not active.
        EXPECT_FALSE(m->Active());
        for (int i = 0; i < c.Count; ++i) {
            ASSERT_NE(m->GetCanaux(i), nullptr);
            EXPECT_EQ(m->GetCanaux(i)->NumCanal(), i + 1);
            EXPECT_EQ(m->GetCanaux(i)->ModuleRelay(), m.get());
        }
        // Positions outside 0..Count-1 give null instead of failing.
        EXPECT_EQ(m->GetCanaux(-1), nullptr);
        EXPECT_EQ(m->GetCanaux(c.Count), nullptr);
    }
}

TEST_F(ModuleRelay, LoadsItsLabelAfterItsChannelsAndWritesNothing) {
    Db.Exec("insert into RELAIS_MODULE (IdModule, Libelle) values ('ABCDE', 'Pit lane')");
    auto m = std::make_unique<TModuleRelay>(Db.DM(), Board, tr2Relays, QStringLiteral("ABCDE"));
    EXPECT_EQ(m->Libelle(), "Pit lane");
    // Loading ran 5 statements: 2 for each of the two channels, then the module's own select last.
    const std::vector<std::string> run = Db.TakeStatements();
    ASSERT_EQ(run.size(), 5u) << "two queries a channel, then the module's";
    EXPECT_EQ(run[4], "select * from RELAIS_MODULE\nwhere idModule = :IdModule");

    // A NULL label and a missing row both load as an empty string, and neither writes anything.
    Db.Exec("update RELAIS_MODULE set Libelle = NULL");
    EXPECT_EQ(Module()->Libelle(), "");
    Db.Exec("delete from RELAIS_MODULE");
    EXPECT_EQ(Module()->Libelle(), "");
    EXPECT_EQ(Db.TakeWrites(), 0);
}

TEST_F(ModuleRelay, SaveWritesTheModuleRowThenSevenStatementsAChannel) {
    auto m = Module();
    m->SetLibelle("Start line");
    EXPECT_EQ(Db.TakeWrites(), 0) << "the module's label is saved by Save only";
    EXPECT_EQ(Db.Text("select count(*) from RELAIS_MODULE"), "0");
    Db.TakeCommits();
    // Save runs in one transaction: BEGIN IMMEDIATE, the module row, 7 statements for each of the
    // 2 channels, then COMMIT, which makes 17 statements.
    m->Save();
    const std::vector<std::string> run = Db.TakeStatements();
    ASSERT_EQ(run.size(), 1u + 15u + 1u);
    EXPECT_EQ(run[0], "BEGIN IMMEDIATE");
    EXPECT_EQ(run[1],
              "replace into RELAIS_MODULE (IdModule, Libelle)\n  values(:IdModule, :Libelle)");
    EXPECT_EQ(run.back(), "COMMIT");
    EXPECT_EQ(Db.TakeCommits(), 1);
    // A two-relay module stores 0 as its type; its two channels give 2 channel rows and 12 action
    // rows, 6 for each channel.
    EXPECT_EQ(Db.Text("select Libelle || '/' || TypeModuleRelais from RELAIS_MODULE"),
              "Start line/0");
    EXPECT_EQ(Db.Text("select group_concat(NumCanal) from RELAIS_CANAL"), "1,2");
    EXPECT_EQ(Db.Text("select count(*) from RELAIS_ACTION"), "12");

    auto eight = std::make_unique<TModuleRelay>(Db.DM(), Board, tr8Relays, "BOARD");
    Db.TakeStatements();
    eight->Save();
    // Eight channels give 1 module row plus 8 × 7 = 57 writes.
    EXPECT_EQ(Db.TakeWrites(), 1 + 8 * 7);

    // Unknown to the database: saved with an empty label.
    auto fresh = std::make_unique<TModuleRelay>(Db.DM(), Board, tr1Relays, "NEW");
    fresh->Save();
    EXPECT_EQ(Db.Text("select Libelle from RELAIS_MODULE where IdModule = 'NEW'"), "");
}

TEST_F(ModuleRelay, AWiderBoardKeepsAnOldFilesChannelsAndStoresItsSize) {
    // A file from the time every board counted two channels: 0 in TypeModuleRelais.
    Db.Exec("insert into RELAIS_MODULE values ('ABCDE', 'Post 3', 0);"
            "insert into RELAIS_CANAL values ('ABCDE', 2, 'siren', 1);"
            "insert into RELAIS_ACTION values ('ABCDE', 2, 3, 2, 4, NULL, 0);");
    // The stored rows fill channel 2 even though the stored type is 0.
    auto m = Module(tr8Relays);
    ASSERT_EQ(m->NbCanal(), 8);
    EXPECT_EQ(m->GetCanaux(1)->Libelle(), "siren");
    // The stored row for state 3 of channel 2 carries DureeS 4, which is read back at index 3.
    EXPECT_EQ(m->GetCanaux(1)->TabAction()[3].DureeS, 4);
    for (int i : {2, 7}) { // beyond what was stored: a new channel's defaults
        EXPECT_EQ(m->GetCanaux(i)->Libelle(), "");
        EXPECT_TRUE(m->GetCanaux(i)->Actif());
        EXPECT_EQ(m->GetCanaux(i)->TabAction()[1].TypeAction, tarOFF);
    }
    // SaveRow writes the module row alone, now with the type 8.
    m->SaveRow();
    EXPECT_EQ(Db.Text("select Libelle || '/' || TypeModuleRelais from RELAIS_MODULE"), "Post 3/8");
    EXPECT_EQ(Db.TakeWrites(), 1) << "the row alone";
    Module(tr2Relays)->SaveRow();
    EXPECT_EQ(Db.Text("select TypeModuleRelais from RELAIS_MODULE"), "0")
        << "a two-relay board writes what every old row holds";
}

TEST_F(ModuleRelay, ByNumberSwitchingFindsTheChannelOrDoesNothing) {
    auto m = Module();
    // A two-relay module holds channels 1 and 2 only, so numbers 3, 0 and -1 find nothing and send
    // no report.
    m->SetRelayON(3);
    m->SetRelayOFF(0);
    m->SetRelayTimer(-1, 5);
    EXPECT_THAT(TakeReports(Board), IsEmpty());
    m->SetRelayON(2);
    // A 4 s pulse on channel 1 sends ON1 and sets an interval of 4000 ms on the channel's timer.
    m->SetRelayTimer(1, 4);
    m->SetRelayOFF(2);
    // The reports follow the order of the calls.
    EXPECT_THAT(TakeReports(Board), ElementsAre(ON2, ON1, OFF2));
    EXPECT_EQ(m->GetCanaux(0)->LastAction(), tarTempo);
    EXPECT_EQ(m->GetCanaux(0)->Timer().Interval(), 4000u);
    EXPECT_EQ(m->GetCanaux(1)->LastAction(), tarOFF);
}

TEST_F(ModuleRelay, AllOffCancelsPulsesWithOneCommandAllOnLeavesThem) {
    auto m = Module();
    // A 5 s pulse on channel 1 and a 0 s pulse on channel 2; the reports they send are dropped.
    m->SetRelayTimer(1, 5);
    m->SetRelayTimer(2, 0);
    TakeReports(Board);

    m->SetAllON();
    EXPECT_THAT(TakeReports(Board), ElementsAre(ALL_ON));
    EXPECT_TRUE(m->GetCanaux(0)->Timer().Running()) << "all-on leaves pulses running";
    // Both relays are on: mask bits 0 and 1.
    EXPECT_EQ(Board->RelayMask(), 0x03);

    m->SetAllOFF();
    EXPECT_THAT(TakeReports(Board), ElementsAre(ALL_OFF));
    for (int i = 0; i < 2; ++i) {
        // All-off stops each pulse timer but leaves tarTempo as the last action; a forced expiry
        // afterwards sends nothing and returns false.
        EXPECT_FALSE(m->GetCanaux(i)->Timer().Enabled());
        EXPECT_EQ(m->GetCanaux(i)->LastAction(), tarTempo) << "left as it was";
    }
    EXPECT_FALSE(TCanalRelayTestAccess::Expire(*m->GetCanaux(0))) << "no later off";
    EXPECT_THAT(TakeReports(Board), IsEmpty());
    EXPECT_EQ(Board->RelayMask(), 0);
}

TEST_F(ModuleRelay, ReplacingAChannelStaysInsideTheChannelsHeld) {
    auto m = Module();
    auto spare = std::make_unique<TCanalRelay>(Db.DM(), m.get(), 7);
    // std::move only casts, so when SetCanaux refuses positions -1 and 2 the pointer is left with
    // the caller.
    EXPECT_FALSE(m->SetCanaux(-1, std::move(spare)));
    EXPECT_FALSE(m->SetCanaux(2, std::move(spare)));
    ASSERT_NE(spare, nullptr) << "a refused channel stays with the caller";
    std::unique_ptr<TCanalRelay> none;
    // An empty pointer is refused too.
    EXPECT_FALSE(m->SetCanaux(0, std::move(none)));
    TCanalRelay* seven = spare.get();
    EXPECT_TRUE(m->SetCanaux(1, std::move(spare)));
    EXPECT_EQ(m->GetCanaux(1), seven);
    // Number 2 is gone; the lookup by number finds 7 at position 1.
    m->SetRelayON(2);
    EXPECT_THAT(TakeReports(Board), IsEmpty());
    m->SetRelayON(7);
    // The lookup by number reaches the replacement, and the report it sends differs from the ones
    // sent for channels 1 and 2.
    EXPECT_THAT(TakeReports(Board), ElementsAre("00 FF 07 00 00 00 00 00 00"));
}

TEST_F(ModuleRelay, CountWrittenAfterCreationNeverWalksPastTheChannelsHeld) {
    auto m = Module();
    // A count of 8 set after creation changes nothing that is stored: Save still writes 15 (the
    // module row and 7 for each of the 2 channels held), and all-off still sends one report.
    m->SetNbCanal(8);
    m->Save();
    EXPECT_EQ(Db.TakeWrites(), 15);
    m->SetAllOFF();
    EXPECT_THAT(TakeReports(Board), ElementsAre(ALL_OFF));

    // A smaller type lowers the count to 1 but keeps both channels. Number 2 is now out of reach,
    // and Save writes the row plus one channel's 7, which makes 8.
    m->SetTypeRelay(tr1Relays);
    EXPECT_EQ(m->NbCanal(), 1);
    ASSERT_NE(m->GetCanaux(1), nullptr) << "no channel is removed";
    m->SetRelayON(2);
    EXPECT_THAT(TakeReports(Board), IsEmpty()) << "number 2 lies beyond the count now";
    m->Save();
    EXPECT_EQ(Db.TakeWrites(), 8);

    // Type 9 is not one of the known types, so the count stays at 1; a negative count then leaves
    // only the module row to save.
    m->SetTypeRelay(static_cast<TTypeRelay>(9));
    EXPECT_EQ(m->NbCanal(), 1) << "an unknown type leaves the count";
    m->SetNbCanal(-4);
    m->Save();
    EXPECT_EQ(Db.TakeWrites(), 1);
}

TEST_F(ModuleRelay, DatabaseErrorsLeaveNothingBehind) {
    // The module's own query fails after its channels were built: the error reaches the
    // creator (the channels go with the half-built module; the asan build sees a leak).
    Db.Exec("drop table RELAIS_MODULE");
    // The temporary is built inside EXPECT_THROW, and the exception escapes its constructor.
    EXPECT_THROW(TModuleRelay(Db.DM(), Board, tr2Relays, "ABCDE"), SQLite::Exception);

    Db.Exec("create table RELAIS_MODULE (IdModule VARCHAR(30) NOT NULL PRIMARY KEY, "
            "Libelle VARCHAR(50), TypeModuleRelais INTEGER NOT NULL DEFAULT 0)");
    // The table is recreated so that this module loads. The channel table is then dropped, so Save
    // fails after it has written the module row.
    auto m = Module();
    Db.Exec("drop table RELAIS_CANAL");
    EXPECT_THROW(m->Save(), SQLite::Exception);
    EXPECT_EQ(Db.Text("select count(*) from RELAIS_MODULE"), "0")
        << "the module row written before the failure goes with the rest of the save";
    // The failed save leaves no transaction open on the connection.
    EXPECT_FALSE(Db.DM().InTransaction());
}

} // namespace
