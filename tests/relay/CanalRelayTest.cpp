// The relay channel on a real database file and a simulated board: what it loads, what each
// switching operation sends and leaves behind, and what each edit writes.
#include <functional>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>

#include <SQLiteCpp/Exception.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "relay/TCanalRelay.h"
#include "relay/TModuleRelay.h"
#include "tests/support/EventLoop.h"
#include "tests/support/RelayModelSupport.h"
#include "tests/support/ReportBytes.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Places each state's action at that state's ordinal and leaves every other entry
// value-initialised, so Tab() is the all-default table that a channel without action rows loads.
TTabActionRelay Tab(std::initializer_list<std::pair<TEtatCourse, TActionRelay>> _Set = {}) {
    TTabActionRelay tab{};
    for (const auto& [etat, action] : _Set) {
        tab[static_cast<std::size_t>(Ord(etat))] = action;
    }
    return tab;
}

// Renders each entry as kind/seconds/period, with "i" added when inverted, so comparing two tables
// compares strings and a mismatch prints readably. A 4 s flash every 250 ms, inverted, reads as
// its kind followed by "/4/250i".
std::string Describe(const TTabActionRelay& _Tab) {
    std::ostringstream s;
    for (const TActionRelay& a : _Tab) {
        s << Ord(a.TypeAction) << "/" << a.DureeS << "/" << a.PeriodeMs << (a.Inverse ? "i" : "")
          << " ";
    }
    return s.str();
}

class CanalRelay : public ::testing::Test {
protected:
    // The statements that building the module ran are taken here, so each test sees only the
    // statements of its own steps.
    std::unique_ptr<TModuleRelay> Module(TTypeRelay _Type = tr2Relays) {
        auto m = std::make_unique<TModuleRelay>(Db.DM(), Board, _Type, QStringLiteral("ABCDE"));
        Db.TakeStatements();
        return m;
    }

    // Boards must be declared before Board, whose initialiser adds the simulated board to it,
    // because members initialise in declaration order.
    TRelayDb Db;
    TSimBoards Boards;
    TSimulatedRelayBoard* Board = Boards.Add(QStringLiteral("ABCDE"));
};

TEST_F(CanalRelay, LoadsItsRowsAndNothingElse) {
    // Action rows give idModule, NumCanal, EtatCourse, Action, DureeS, period and inversion in
    // that order. Action 0 to 3 stores off, on, pulse and flash, and EtatCourse 0 to 5 are ecNull,
    // ecVert, ecJaune, ecRouge, ecDamier and ecStop, as the save test's rows show.
    const struct {
        const char* Name;
        std::vector<std::string> Rows;
        QString Libelle;
        bool Actif;
        TTabActionRelay TabAction;
    } cases[] = {
        {"no rows: empty, active, all off", {}, "", true, Tab()},
        {"actions for two states only",
         {"insert into RELAIS_CANAL values ('ABCDE', 1, 'Pit exit', 1)",
          "insert into RELAIS_ACTION values ('ABCDE', 1, 3, 2, 7, NULL, 0)",
          "insert into RELAIS_ACTION values ('ABCDE', 1, 1, 1, 0, NULL, 0)"},
         "Pit exit",
         true,
         Tab({{ecVert, {tarON, 0}}, {ecRouge, {tarTempo, 7}}})},
        {"NULL label, inactive",
         {"insert into RELAIS_CANAL values ('ABCDE', 1, NULL, 0)"},
         "",
         false,
         Tab()},
        {"Actif keeps its low byte: 256 is inactive",
         {"insert into RELAIS_CANAL values ('ABCDE', 1, 'x', 256)"},
         "x",
         false,
         Tab()},
        {"Actif 2 is active",
         {"insert into RELAIS_CANAL values ('ABCDE', 1, 'x', 2)"},
         "x",
         true,
         Tab()},
        {"rows of other channels and boards, and a case-different identifier, are not ours",
         {"insert into RELAIS_CANAL values ('ABCDE', 2, 'two', 0)",
          "insert into RELAIS_CANAL values ('abcde', 1, 'lower', 0)",
          "insert into RELAIS_ACTION values ('ABCDE', 2, 1, 1, 0, NULL, 0)",
          "insert into RELAIS_ACTION values ('ABCD', 1, 1, 1, 0, NULL, 0)",
          "insert into RELAIS_ACTION values ('ABCDEF', 1, 1, 1, 0, NULL, 0)"},
         "",
         true,
         Tab()},
        {"race states outside the six are ignored, even when their low 32 bits are one",
         {"insert into RELAIS_ACTION values ('ABCDE', 1, -1, 1, 0, NULL, 0)",
          "insert into RELAIS_ACTION values ('ABCDE', 1, 6, 1, 0, NULL, 0)",
          "insert into RELAIS_ACTION values ('ABCDE', 1, 4294967297, 1, 0, NULL, 0)"},
         "",
         true,
         Tab()},
        {"Action keeps its low byte; DureeS saturates instead of wrapping",
         {"insert into RELAIS_ACTION values ('ABCDE', 1, 0, 257, 4294967301, NULL, 0)",
          "insert into RELAIS_ACTION values ('ABCDE', 1, 5, 2, -5, NULL, 0)"},
         "",
         true,
         Tab({{ecNull, {tarON, 2147483647}}, {ecStop, {tarTempo, -5}}})},
        {"flash rows: kind 3, period and inversion; an earlier version's NULL period is 1000",
         {"insert into RELAIS_ACTION values ('ABCDE', 1, 3, 3, 0, 300, 1)",
          "insert into RELAIS_ACTION values ('ABCDE', 1, 2, 3, 20, NULL, 0)"},
         "",
         true,
         Tab({{ecJaune, {tarFlash, 20, 1000, false}}, {ecRouge, {tarFlash, 0, 300, true}}})},
        {"periods out of range are brought into it; any non-zero inversion is one",
         {"insert into RELAIS_ACTION values ('ABCDE', 1, 0, 3, 0, 5, 256)",
          "insert into RELAIS_ACTION values ('ABCDE', 1, 1, 3, 0, 99999999999, 0)"},
         "",
         true,
         Tab({{ecNull, {tarFlash, 0, 200, true}}, {ecVert, {tarFlash, 0, 10000, false}}})},
        {"label in any script",
         {"insert into RELAIS_CANAL values ('ABCDE', 1, 'Départ ✓ 終', 1)"},
         QStringLiteral(u"Départ ✓ 終"),
         true,
         Tab()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Clearing both tables in every case keeps the rows of one case out of the next.
        Db.Exec("delete from RELAIS_CANAL; delete from RELAIS_ACTION;");
        for (const std::string& row : c.Rows) {
            Db.Exec(row);
        }
        // In a one-relay module, channel index 0 is the one that loads the rows with NumCanal 1.
        auto m = std::make_unique<TModuleRelay>(Db.DM(), Board, tr1Relays, "ABCDE");
        // Loading runs selects only, so it leaves a write count of zero.
        EXPECT_EQ(Db.TakeWrites(), 0) << "loading writes nothing";
        const TCanalRelay* canal = m->GetCanaux(0);
        ASSERT_NE(canal, nullptr);
        EXPECT_EQ(canal->Libelle(), c.Libelle);
        EXPECT_EQ(canal->Actif(), c.Actif);
        EXPECT_EQ(Describe(canal->TabAction()), Describe(c.TabAction));
        // A freshly loaded channel has not switched yet: its last action is off and no timer is
        // enabled.
        EXPECT_EQ(canal->LastAction(), tarOFF);
        EXPECT_FALSE(canal->Timer().Enabled());
    }
}

TEST_F(CanalRelay, LoadRunsTheTwoQueriesByModuleAndNumber) {
    auto m = Module();
    // Constructing a channel loads it on its own. The statements are first taken in their prepared
    // form with named parameters: the channel select, then the action select ordered by
    // EtatCourse.
    TCanalRelay canal(Db.DM(), m.get(), 2);
    EXPECT_THAT(Db.TakeStatements(),
                ElementsAre("select * from RELAIS_CANAL\n"
                            "where idModule = :IdModule and NumCanal = :NumCanal",
                            "select * from RELAIS_ACTION\n"
                            "where idModule = :IdModule and NumCanal = :NumCanal\n"
                            "order by EtatCourse"));
    // The second load is read back with its parameters filled in, which shows that the module's
    // identifier and channel number 2 are the values bound.
    TCanalRelay again(Db.DM(), m.get(), 2);
    for (const std::string& s : Db.TakeExpanded()) {
        EXPECT_THAT(s, ::testing::HasSubstr("idModule = 'ABCDE' and NumCanal = 2"));
    }
}

// Steps: "on", "off", "tN" (SetRelayTimer N), "expire" (the running pulse runs out),
// "still" (the timer is not running, so no expiry can come). Starts counts countdowns begun,
// the timer's own restart as it fires included (the expiry then stops it).
TEST_F(CanalRelay, SwitchingSendsAndLeavesTheStateTheTableSays) {
    // Each case builds a fresh module, drives channel index 1 through its steps, and then compares
    // the board's reports, the last action and every timer property at once. Interval is in
    // milliseconds: a 5 s pulse gives 5000. 4294967 s is the longest pulse whose milliseconds fit
    // in 32 bits (4294967000 is at most 4294967295), and longer pulses are cut to it.
    const struct {
        const char* Name;
        std::vector<std::string> Steps;
        std::vector<std::string> Reports;
        TTypeActionRelay Last;
        bool Enabled;
        std::uint32_t Interval;
        bool Running;
        std::uint64_t Starts;
    } cases[] = {
        {"on", {"on"}, {ON2}, tarON, false, 0, false, 0},
        {"off", {"off"}, {OFF2}, tarOFF, false, 0, false, 0},
        {"a pulse counts down its seconds", {"t5"}, {ON2}, tarTempo, true, 5000, true, 1},
        {"expiry sends off once and leaves tarOFF",
         {"t5", "expire", "still"},
         {ON2, OFF2},
         tarOFF,
         false,
         5000,
         false,
         2},
        {"a second pulse sends on again and counts afresh",
         {"t5", "t5"},
         {ON2, ON2},
         tarTempo,
         true,
         5000,
         true,
         2},
        {"... and ends with one off",
         {"t5", "t5", "expire", "still"},
         {ON2, ON2, OFF2},
         tarOFF,
         false,
         5000,
         false,
         3},
        {"ON ends a pulse: no off",
         {"t5", "on", "still"},
         {ON2, ON2},
         tarON,
         false,
         5000,
         false,
         1},
        {"OFF ends a pulse: one off at once, none later",
         {"t5", "off", "still"},
         {ON2, OFF2},
         tarOFF,
         false,
         5000,
         false,
         1},
        {"a zero pulse holds the relay on", {"t0", "still"}, {ON2}, tarTempo, true, 0, false, 0},
        {"a negative pulse acts as zero", {"t-3", "still"}, {ON2}, tarTempo, true, 0, false, 0},
        {"the longest pulse", {"t4294967"}, {ON2}, tarTempo, true, 4294967000u, true, 1},
        {"a longer one is cut to the longest",
         {"t2147483647", "expire"},
         {ON2, OFF2},
         tarOFF,
         false,
         4294967000u,
         false,
         2},
        {"a pulse after a held zero pulse",
         {"t0", "t2"},
         {ON2, ON2},
         tarTempo,
         true,
         2000,
         true,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto m = Module();
        TCanalRelay& canal = *m->GetCanaux(1);
        for (const std::string& step : c.Steps) {
            if (step == "on") {
                canal.SetRelayON();
            } else if (step == "off") {
                canal.SetRelayOFF();
            } else if (step == "expire") {
                // Expire fires the running pulse's timer through the test access and returns false
                // when no pulse was running, which this step counts as a failure.
                EXPECT_TRUE(TCanalRelayTestAccess::Expire(canal)) << "no pulse running";
            } else if (step == "still") {
                EXPECT_FALSE(canal.Timer().Running());
            } else {
                // Any other step is "t" followed by a signed number of seconds, so std::stoi reads
                // "t-3" as -3.
                canal.SetRelayTimer(std::stoi(step.substr(1)));
            }
        }
        EXPECT_EQ(TakeReports(Board), c.Reports);
        EXPECT_EQ(canal.LastAction(), c.Last);
        EXPECT_EQ(canal.Timer().Enabled(), c.Enabled);
        EXPECT_EQ(canal.Timer().Interval(), c.Interval);
        EXPECT_EQ(canal.Timer().Running(), c.Running);
        EXPECT_EQ(canal.Timer().Starts(), c.Starts);
        // None of the switching steps may touch the database.
        EXPECT_EQ(Db.TakeWrites(), 0) << "switching writes nothing";
    }
}

TEST_F(CanalRelay, ApplyActionSwitchesAsTheActionSays) {
    const TTypeActionRelay unknown = static_cast<TTypeActionRelay>(4);
    const struct {
        const char* Name;
        TActionRelay Action;
        std::vector<std::string> Reports;
        TTypeActionRelay Last;
        std::uint32_t Interval;
        bool Running;
    } cases[] = {
        {"off ends the running pulse", {tarOFF, 9}, {OFF2}, tarOFF, 5000, false},
        {"on ends it and ignores the seconds", {tarON, 9}, {ON2}, tarON, 5000, false},
        {"a pulse of its own seconds", {tarTempo, 7}, {ON2}, tarTempo, 7000, true},
        {"a pulse of 0 s holds the relay on", {tarTempo, 0}, {ON2}, tarTempo, 0, false},
        {"an unknown kind: nothing sent, the pulse runs on",
         {unknown, 7},
         {},
         tarTempo,
         5000,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto m = Module();
        TCanalRelay& canal = *m->GetCanaux(1);
        // Each action is applied over a running 5 s pulse, and the on report that pulse sent is
        // drained first, so the reports compared are the action's alone. An unknown kind (4) sends
        // nothing and leaves LastAction, the 5000 ms interval and the running timer as the pulse
        // set them.
        canal.SetRelayTimer(5);
        TakeReports(Board);
        canal.ApplyAction(c.Action);
        EXPECT_EQ(TakeReports(Board), c.Reports);
        EXPECT_EQ(canal.LastAction(), c.Last);
        EXPECT_EQ(canal.Timer().Interval(), c.Interval);
        EXPECT_EQ(canal.Timer().Running(), c.Running);
    }
}

TEST_F(CanalRelay, DestroyedDuringAPulseSendsNothing) {
    auto m = Module();
    m->GetCanaux(0)->SetRelayTimer(5);
    // The module is destroyed while channel 0's pulse runs, then the event loop is pumped so any
    // pending event gets its chance. Only the on report from the start of the pulse reaches the
    // board.
    m.reset();
    Pump();
    EXPECT_THAT(TakeReports(Board), ElementsAre(ON1));
}

TEST_F(CanalRelay, FailedCommandsChangeNothingInTheChannel) {
    auto m = Module();
    // With the board unplugged, no report arrives, yet the channel still records the pulse and
    // starts its timer.
    Board->Unplug();
    TCanalRelay& canal = *m->GetCanaux(0);
    canal.SetRelayTimer(5);
    EXPECT_THAT(TakeReports(Board), IsEmpty());
    EXPECT_EQ(canal.LastAction(), tarTempo);
    EXPECT_TRUE(canal.Timer().Running());
}

TEST_F(CanalRelay, EditsThatSaveWriteSevenStatementsInOneCommitOthersNone) {
    const struct {
        const char* Name;
        std::function<void(TCanalRelay&)> Edit;
        int Writes;
    } cases[] = {
        {"Libelle", [](TCanalRelay& _C) { _C.SetLibelle("Feu"); }, 7},
        {"Actif", [](TCanalRelay& _C) { _C.SetActif(false); }, 7},
        {"EditAction", [](TCanalRelay& _C) { _C.EditAction(ecJaune, tarTempo); }, 7},
        {"EditDuree", [](TCanalRelay& _C) { _C.EditDuree(ecJaune, 12); }, 7},
        {"EditPeriode", [](TCanalRelay& _C) { _C.EditPeriode(ecJaune, 200); }, 7},
        {"EditInverse", [](TCanalRelay& _C) { _C.EditInverse(ecJaune, true); }, 7},
        {"EditPeriode out of range is refused and changes nothing",
         [](TCanalRelay& _C) {
             const TTabActionRelay before = _C.TabAction();
             // 199 and 10001 lie one past each end of the accepted 200 to 10000 ms range. 0 and a
             // negative value are refused the same way, each with a message naming the value.
             for (const std::int32_t periode : {199, 10001, 0, -1000}) {
                 try {
                     _C.EditPeriode(ecJaune, periode);
                     ADD_FAILURE() << periode << " accepted";
                 } catch (const std::out_of_range& e) {
                     EXPECT_EQ(e.what(), "Flashing period " + std::to_string(periode) +
                                             " ms refused: it must be from 200 to 10000 ms");
                 }
             }
             // A refused period leaves the whole table as it was.
             EXPECT_EQ(Describe(_C.TabAction()), Describe(before));
         },
         0},
        {"Save", [](TCanalRelay& _C) { _C.Save(); }, 7},
        {"NumCanal", [](TCanalRelay& _C) { _C.SetNumCanal(5); }, 0},
        {"TabAction",
         [](TCanalRelay& _C) {
             _C.SetTabAction(Tab({{ecVert, {tarON, 0}}}));
         },
         0},
        {"ModuleRelay", [](TCanalRelay& _C) { _C.SetModuleRelay(_C.ModuleRelay()); }, 0},
        {"EditAction outside the six states",
         [](TCanalRelay& _C) { _C.EditAction(static_cast<TEtatCourse>(6), tarON); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto m = Module();
        // Commits made while building the module are drained first, so the count after the edit is
        // the edit's own. A save is seven writes, one channel row and six action rows, under one
        // commit; setters that only change memory write nothing.
        Db.TakeCommits();
        c.Edit(*m->GetCanaux(1));
        EXPECT_EQ(Db.TakeWrites(), c.Writes);
        EXPECT_EQ(Db.TakeCommits(), c.Writes > 0 ? 1 : 0);
        EXPECT_THAT(TakeReports(Board), IsEmpty()) << "no edit switches the relay";
    }
}

TEST_F(CanalRelay, SaveWritesTheChannelRowThenSixActionRowsInStateOrder) {
    auto m = Module();
    TCanalRelay& canal = *m->GetCanaux(1);
    // SetTabAction changes only memory; the SetActif that follows saves the whole channel.
    canal.SetTabAction(
        Tab({{ecVert, {tarON, 0}}, {ecRouge, {tarTempo, 9}}, {ecJaune, {tarFlash, 4, 250, true}}}));
    canal.SetActif(false);
    // The save runs BEGIN IMMEDIATE, replaces the channel row with its empty label and Actif 0,
    // and writes one row per state in EtatCourse order 0 to 5 before the COMMIT. Unset states are
    // written as off, 0 s, period 1000 and no inversion.
    EXPECT_THAT(Db.TakeExpanded(),
                ElementsAre("BEGIN IMMEDIATE",
                            "replace into RELAIS_CANAL (IdModule, NumCanal, Libelle, Actif)\n"
                            "  values('ABCDE', 2, '', 0)",
                            ::testing::EndsWith("values('ABCDE', 2, 0, 0, 0, 1000, 0)"),
                            ::testing::EndsWith("values('ABCDE', 2, 1, 1, 0, 1000, 0)"),
                            ::testing::EndsWith("values('ABCDE', 2, 2, 3, 4, 250, 1)"),
                            ::testing::EndsWith("values('ABCDE', 2, 3, 2, 9, 1000, 0)"),
                            ::testing::EndsWith("values('ABCDE', 2, 4, 0, 0, 1000, 0)"),
                            ::testing::EndsWith("values('ABCDE', 2, 5, 0, 0, 1000, 0)"), "COMMIT"));

    // Each of these three edits saves on its own. The module is then destroyed, and a new one
    // reloads channel index 1 from the file.
    canal.SetLibelle(QStringLiteral(u"Sortie des stands é"));
    canal.EditAction(ecDamier, tarTempo);
    canal.EditDuree(ecDamier, 30);
    m.reset();
    // A new channel object reads back what was saved.
    auto again = Module();
    const TCanalRelay& loaded = *again->GetCanaux(1);
    EXPECT_EQ(loaded.Libelle(), QStringLiteral(u"Sortie des stands é"));
    EXPECT_FALSE(loaded.Actif());
    EXPECT_EQ(Describe(loaded.TabAction()), Describe(Tab({{ecVert, {tarON, 0}},
                                                          {ecJaune, {tarFlash, 4, 250, true}},
                                                          {ecRouge, {tarTempo, 9}},
                                                          {ecDamier, {tarTempo, 30}}})));
    // All six action rows belong to NumCanal 2. Index 0 (NumCanal 1) was never edited, so nothing
    // was written for it.
    EXPECT_EQ(Db.Text("select count(*) from RELAIS_ACTION"), "6") << "channel 1 was never saved";
}

TEST_F(CanalRelay, ASaveCutShortLeavesThePreviousRowsWhole) {
    auto m = Module();
    TCanalRelay& canal = *m->GetCanaux(1);
    canal.SetTabAction(Tab({{ecVert, {tarON, 0}}, {ecRouge, {tarTempo, 9}}}));
    canal.SetLibelle("before");
    // The query joins the label and Actif of every channel row, then the Action:DureeS pairs of
    // the action rows in state order. "before1/0:0,1:0,0:0,2:9,0:0,0:0" means label "before",
    // active, ecVert on and ecRouge a 9 s pulse.
    const std::string rows = "select (select group_concat(Libelle || Actif) from RELAIS_CANAL) "
                             "|| '/' || group_concat(Action || ':' || DureeS) "
                             "from (select * from RELAIS_ACTION order by EtatCourse)";
    const std::string before = Db.CommittedText(rows);
    ASSERT_EQ(before, "before1/0:0,1:0,0:0,2:9,0:0,0:0");

    // Every row of the next save differs; it fails at its first statement (BEGIN), at the
    // channel row or at any of the six action rows.
    canal.SetTabAction(Tab({{ecNull, {tarON, 0}},
                            {ecVert, {tarTempo, 3}},
                            {ecJaune, {tarON, 0}},
                            {ecRouge, {tarON, 0}},
                            {ecDamier, {tarON, 0}},
                            {ecStop, {tarON, 0}}}));
    // Statements 1 to 8 are BEGIN, the channel row and the six action rows. Failing any of them
    // must throw, commit nothing, keep the committed rows as before and leave no transaction open.
    for (int failing = 1; failing <= 8; ++failing) {
        SCOPED_TRACE(failing);
        Db.TakeCommits();
        Db.FailStatement(failing);
        EXPECT_THROW(canal.SetActif(false), SQLite::Exception);
        EXPECT_EQ(Db.TakeCommits(), 0);
        EXPECT_EQ(Db.CommittedText(rows), before);
        EXPECT_FALSE(Db.DM().InTransaction());
    }
    // The connection is fine afterwards: the next save goes through whole.
    canal.Save();
    EXPECT_EQ(Db.TakeCommits(), 1);
    EXPECT_EQ(Db.CommittedText(rows), "before0/1:0,2:3,1:0,1:0,1:0,1:0");
}

TEST_F(CanalRelay, DatabaseErrorsReachTheCaller) {
    auto m = Module();
    // Without RELAIS_ACTION, both a save (SetLibelle) and a load (constructing channel 1) pass the
    // SQLite::Exception on to the caller.
    Db.Exec("drop table RELAIS_ACTION");
    EXPECT_THROW(m->GetCanaux(0)->SetLibelle("x"), SQLite::Exception);
    EXPECT_THROW(TCanalRelay(Db.DM(), m.get(), 1), SQLite::Exception);
}

} // namespace
