// The relay list through the real controller path: simulated boards (and scripted HID
// devices for odd ones) arrive and leave on the event loop; the list claims, identifies,
// lists, notifies, drives every active channel and saves.
#include <SQLiteCpp/Exception.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "relay/TRelayList.h"
#include "tests/support/EventLoop.h"
#include "tests/support/HidTestRig.h"
#include "tests/support/RelayModelSupport.h"
#include "tests/support/ReportBytes.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

class RelayListTest : public ::testing::Test {
protected:
    RelayListTest() {
        auto controller = std::make_unique<THidDeviceController>(
            std::vector<std::unique_ptr<THidDeviceSource>>{});
        Sim = controller->AddSource(std::make_unique<TSimulatedBoardSource>());
        List = std::make_unique<TRelayList>(Db.DM(), std::move(controller));
        TRelayList* list = List.get();
        QObject::connect(list, &TRelayList::OnListChange, [this](TRelayList* _Sender) {
            EXPECT_EQ(_Sender, List.get());
            Events.push_back("change " + Ids());
        });
        QObject::connect(list, &TRelayList::BoardArrived, [this](const QString& _Id) {
            Events.push_back("arrived " + _Id.toStdString());
        });
        QObject::connect(list, &TRelayList::BoardRemoved, [this](const QString& _Id) {
            Events.push_back("removed " + _Id.toStdString());
        });
        QObject::connect(list, &TRelayList::BoardIgnored, [this](const QString& _Id) {
            Events.push_back("ignored " + _Id.toStdString());
        });
        QObject::connect(list, &TRelayList::OnError, [this](const QString& _Text) {
            Events.push_back("error " + _Text.toStdString());
        });
        QObject::connect(list, &TRelayList::ReportSent,
                         [this](const QString& _Id, const QByteArray& _Report, bool _Ok) {
                             Sent.push_back(_Id.toStdString() + " " + Hex(_Report) +
                                            (_Ok ? "" : " failed"));
                         });
    }

    // "[AAAAA,BBBBB]": the identifiers in list order, read through the public interface.
    std::string Ids() const {
        std::string s = "[";
        for (int i = 0; i < List->Count(); ++i) {
            s += (i ? "," : "") + List->GetList(i)->Id().toStdString();
        }
        return s + "]";
    }
    TSimulatedRelayBoard* Plug(const char* _Id) { return Sim->AddBoard(QString::fromLatin1(_Id)); }
    std::vector<std::string> TakeEvents() { return std::exchange(Events, {}); }
    std::vector<std::string> TakeSent() { return std::exchange(Sent, {}); }

    // A second source of scripted HID devices (other products, failing boards).
    struct TScripted {
        std::vector<THidDeviceInfo> Present;
        std::map<QByteArray, std::shared_ptr<TDeviceScript>> Scripts;
        std::vector<std::string> Trace;
        TScriptedNotifier* Notifier = nullptr;
        int Destroyed = 0;
    };
    TScripted& Scripted() {
        if (!FScripted) {
            FScripted = std::make_unique<TScripted>();
            TScripted* s = FScripted.get();
            auto notifier = std::make_unique<TScriptedNotifier>(s->Trace);
            s->Notifier = notifier.get();
            List->HidDevController().AddSource(std::make_unique<THidEnumeratedSource>(
                [s] { return std::optional(s->Present); }, std::move(notifier),
                [s](const THidDeviceInfo& _Info) -> std::unique_ptr<THidDevice> {
                    auto& script = s->Scripts[_Info.Path];
                    if (!script) {
                        script = std::make_shared<TDeviceScript>();
                    }
                    return std::make_unique<TScriptedDevice>(_Info, script, s->Destroyed);
                }));
        }
        return *FScripted;
    }
    THidDevice* FindDevice(const char* _Path) {
        for (THidDevice* d : List->HidDevController().Devices()) {
            if (d->Path() == _Path) {
                return d;
            }
        }
        return nullptr;
    }

    TRelayDb Db;
    std::unique_ptr<TScripted> FScripted; // outlives the list, whose devices count into it
    TSimulatedBoardSource* Sim = nullptr;
    std::unique_ptr<TRelayList> List;
    std::vector<std::string> Events;
    std::vector<std::string> Sent;
};

TEST_F(RelayListTest, BoardsPresentAtStartArriveAfterTheFirstTurnInOrder) {
    TSimulatedRelayBoard* a = Plug("AAAAA");
    TSimulatedRelayBoard* b = Plug("BBBBB");
    EXPECT_EQ(List->Count(), 0);
    EXPECT_THAT(Events, IsEmpty()) << "nothing before the event loop runs";
    Pump();
    EXPECT_THAT(TakeEvents(), ElementsAre("arrived AAAAA", "change [AAAAA]", "arrived BBBBB",
                                          "change [AAAAA,BBBBB]"));
    ASSERT_EQ(List->Count(), 2);
    EXPECT_EQ(List->GetList(0)->Device(), a);
    EXPECT_EQ(List->GetList(1)->Device(), b);
    EXPECT_EQ(List->GetList(1)->NbCanal(), 2) << "every board is taken as a two-relay board";
    EXPECT_TRUE(a->IsCheckedOut());
    EXPECT_EQ(a->IdentifierReads(), 1);
    EXPECT_EQ(Db.TakeWrites(), 0) << "an arrival writes nothing";
}

TEST_F(RelayListTest, BoardsAddedLaterToTheControllerTakeTheSamePath) {
    Pump();
    auto* more = List->HidDevController().AddSource(std::make_unique<TSimulatedBoardSource>());
    more->AddBoard("SIM01");
    Pump();
    EXPECT_THAT(TakeEvents(), ElementsAre("arrived SIM01", "change [SIM01]"));
}

TEST_F(RelayListTest, LookupsAreExactAndBounded) {
    Plug("ABCDE");
    Plug("XYZ");
    Pump();
    const struct {
        const char* Id;
        int Index;
    } ids[] = {{"ABCDE", 0}, {"XYZ", 1}, {"abcde", -1}, {"ABCD", -1}, {"ABCDE ", -1}, {"", -1}};
    for (const auto& c : ids) {
        EXPECT_EQ(List->IndexOfId(QString::fromLatin1(c.Id)), c.Index) << c.Id;
    }
    EXPECT_EQ(List->GetList(-1), nullptr);
    EXPECT_EQ(List->GetList(List->Count()), nullptr);
    EXPECT_EQ(List->GetList(1)->Id(), "XYZ");
}

TEST_F(RelayListTest, RemovalDestroysTheModuleClosesUpAndNotifiesOnce) {
    Plug("AAAAA");
    TSimulatedRelayBoard* b = Plug("BBBBB");
    Plug("CCCCC");
    Pump();
    List->GetList(1)->GetCanaux(0)->SetRelayTimer(5);
    TakeEvents();
    TakeSent();

    b->Unplug();
    Pump();
    EXPECT_THAT(TakeEvents(), ElementsAre("removed BBBBB", "change [AAAAA,CCCCC]"));
    EXPECT_EQ(List->IndexOfId("BBBBB"), -1);
    EXPECT_EQ(List->IndexOfId("CCCCC"), 1);
    EXPECT_FALSE(b->IsCheckedOut()) << "handed back";
    EXPECT_THAT(TakeSent(), IsEmpty()) << "nothing is sent to a board that is gone";

    b->Plug(); // handed back and released, so it comes back as a new arrival
    Pump();
    EXPECT_THAT(TakeEvents(), ElementsAre("arrived BBBBB", "change [AAAAA,CCCCC,BBBBB]"));
}

TEST_F(RelayListTest, DuplicateIdentifierLeavesTheSecondBoardClaimedAndUnlisted) {
    TSimulatedRelayBoard* first = Plug("ABCDE");
    TSimulatedRelayBoard* twin = Plug("ABCDE");
    Pump();
    EXPECT_THAT(TakeEvents(), ElementsAre("arrived ABCDE", "change [ABCDE]", "ignored ABCDE"));
    EXPECT_EQ(List->Count(), 1);
    EXPECT_TRUE(twin->IsCheckedOut());
    Db.Exec("insert into RELAIS_ACTION values ('ABCDE', 1, 1, 1, 0)");

    // The listed one goes: the twin is looked at again and takes its place.
    first->Unplug();
    Pump();
    EXPECT_THAT(TakeEvents(),
                ElementsAre("removed ABCDE", "change []", "arrived ABCDE", "change [ABCDE]"));
    ASSERT_EQ(List->Count(), 1);
    EXPECT_EQ(List->GetList(0)->Device(), twin);
    EXPECT_EQ(twin->IdentifierReads(), 2);
    EXPECT_EQ(List->GetList(0)->GetCanaux(0)->TabAction()[1].TypeAction, tarON)
        << "loaded like any arrival";
    List->CheckAction(ecVert);
    EXPECT_THAT(TakeReports(twin), ElementsAre(ON1, OFF2));
}

TEST_F(RelayListTest, IgnoredBoardsAreReportedOnceAndTakeTurns) {
    TSimulatedRelayBoard* a1 = Plug("ABCDE");
    TSimulatedRelayBoard* a2 = Plug("ABCDE");
    TSimulatedRelayBoard* a3 = Plug("ABCDE");
    Plug("OTHER");
    Pump();
    EXPECT_THAT(TakeEvents(),
                ElementsAre("arrived ABCDE", "change [ABCDE]", "ignored ABCDE", "ignored ABCDE",
                            "arrived OTHER", "change [ABCDE,OTHER]"));
    a1->Unplug();
    Pump();
    EXPECT_THAT(TakeEvents(), ElementsAre("removed ABCDE", "change [OTHER]", "arrived ABCDE",
                                          "change [OTHER,ABCDE]"));
    EXPECT_EQ(List->GetList(1)->Device(), a2);
    EXPECT_EQ(a3->IdentifierReads(), 1) << "not read while its identifier is taken anyway";
    a2->Unplug();
    Pump();
    EXPECT_THAT(TakeEvents(), ElementsAre("removed ABCDE", "change [OTHER]", "arrived ABCDE",
                                          "change [OTHER,ABCDE]"));
    EXPECT_EQ(List->GetList(1)->Device(), a3);
}

TEST_F(RelayListTest, BoardsLeavingTogetherCauseNoSpuriousArrival) {
    TSimulatedRelayBoard* a1 = Plug("ABCDE");
    TSimulatedRelayBoard* a2 = Plug("ABCDE");
    Pump();
    TakeEvents();
    // A hub unplugged: both go in one turn; the twin is not listed on its way out.
    a1->Unplug();
    a2->Unplug();
    Pump();
    EXPECT_THAT(TakeEvents(), ElementsAre("removed ABCDE", "change []"));
    EXPECT_EQ(a2->IdentifierReads(), 1);
    EXPECT_FALSE(a2->IsCheckedOut()) << "an unlisted board is handed back too";

    a2->Plug();
    Pump();
    EXPECT_THAT(TakeEvents(), ElementsAre("arrived ABCDE", "change [ABCDE]"));
}

TEST_F(RelayListTest, ListedBoardRepluggedFindsItsTwinInItsPlace) {
    TSimulatedRelayBoard* a1 = Plug("ABCDE");
    TSimulatedRelayBoard* a2 = Plug("ABCDE");
    Pump();
    TakeEvents();
    a1->Unplug();
    a1->Plug();
    Pump();
    EXPECT_THAT(TakeEvents(), ElementsAre("removed ABCDE", "change []", "arrived ABCDE",
                                          "change [ABCDE]", "ignored ABCDE"));
    EXPECT_EQ(List->GetList(0)->Device(), a2);
    EXPECT_TRUE(a1->IsCheckedOut());
}

TEST_F(RelayListTest, UnlistedTwinUnpluggedIsOnlyHandedBack) {
    TSimulatedRelayBoard* first = Plug("ABCDE");
    TSimulatedRelayBoard* twin = Plug("ABCDE");
    Pump();
    TakeEvents();
    twin->Unplug();
    Pump();
    EXPECT_THAT(TakeEvents(), IsEmpty());
    EXPECT_FALSE(twin->IsCheckedOut());
    first->Unplug();
    Pump();
    EXPECT_THAT(TakeEvents(), ElementsAre("removed ABCDE", "change []"));
}

TEST_F(RelayListTest, OtherDevicesAreNeitherClaimedNorHandedBack) {
    TScripted& s = Scripted();
    s.Present = {THidRig::Info("other-pid", 0x16C0, 0x0001),
                 THidRig::Info("other-vid", 0x1234, 0x05DF)};
    Pump();
    EXPECT_EQ(List->HidDevController().Devices().size(), 2u);
    for (const char* path : {"other-pid", "other-vid"}) {
        THidDevice* d = FindDevice(path);
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->IsCheckedOut()) << path;
        EXPECT_THAT(s.Scripts[path]->Gets, IsEmpty()) << "not even identified";
    }
    s.Present.clear();
    s.Notifier->Fire({"other-pid", "other-vid"});
    Pump();
    EXPECT_THAT(TakeEvents(), IsEmpty());
    EXPECT_EQ(s.Destroyed, 2) << "nothing of ours held them";
}

TEST_F(RelayListTest, UnreadableIdentifiersAreListedUnderTheEmptyOne) {
    TScripted& s = Scripted();
    s.Present = {THidRig::Info("fails"), THidRig::Info("blank"), THidRig::Info("no-length")};
    s.Scripts["fails"] = std::make_shared<TDeviceScript>();
    s.Scripts["fails"]->FailGet = true;
    s.Scripts["blank"] = std::make_shared<TDeviceScript>();
    s.Scripts["blank"]->Answer = QByteArray::fromHex("0320000A0D000000");
    s.Scripts["no-length"] = std::make_shared<TDeviceScript>();
    s.Scripts["no-length"]->Length = 0;
    Pump();
    EXPECT_THAT(TakeEvents(), ElementsAre("arrived ", "change []", "ignored ", "ignored "));
    EXPECT_EQ(List->IndexOfId(""), 0);
}

TEST_F(RelayListTest, CheckActionDrivesEveryActiveChannelInListOrder) {
    Db.Exec("insert into RELAIS_CANAL values ('AAAAA', 2, 'off duty', 0);"
            "insert into RELAIS_ACTION values ('AAAAA', 1, 1, 1, 0);"
            "insert into RELAIS_ACTION values ('AAAAA', 2, 1, 1, 0);"
            "insert into RELAIS_ACTION values ('BBBBB', 1, 1, 2, 5);"
            "insert into RELAIS_ACTION values ('BBBBB', 2, 2, 1, 0);"
            "insert into RELAIS_ACTION values ('BBBBB', 1, 4, 3, 0);");
    List->CheckAction(ecVert);
    EXPECT_THAT(TakeSent(), IsEmpty()) << "empty list";
    Plug("AAAAA");
    Plug("BBBBB");
    Pump();
    const TCanalRelay* pulse = List->GetList(1)->GetCanaux(0);

    const struct {
        const char* Name;
        TEtatCourse Etat;
        std::vector<std::string> Sent;
    } cases[] = {
        {"green: on for the active channel only, a pulse, an off",
         ecVert,
         {"AAAAA " + ON1, "BBBBB " + ON1, "BBBBB " + OFF2}},
        {"green again: the same again, the pulse restarts",
         ecVert,
         {"AAAAA " + ON1, "BBBBB " + ON1, "BBBBB " + OFF2}},
        {"yellow: defaults are off", ecJaune, {"AAAAA " + OFF1, "BBBBB " + OFF1, "BBBBB " + ON2}},
        {"chequered: an action kind no save writes does nothing",
         ecDamier,
         {"AAAAA " + OFF1, "BBBBB " + OFF2}},
        {"a state outside the six does nothing", static_cast<TEtatCourse>(6), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        List->CheckAction(c.Etat);
        EXPECT_EQ(TakeSent(), c.Sent);
    }
    EXPECT_EQ(pulse->Timer().Starts(), 2u);
}

TEST_F(RelayListTest, PulseOfAChannelMadeInactiveStillEnds) {
    Db.Exec("insert into RELAIS_ACTION values ('AAAAA', 1, 1, 2, 5)");
    Plug("AAAAA");
    Pump();
    TCanalRelay* canal = List->GetList(0)->GetCanaux(0);
    List->CheckAction(ecVert);
    canal->SetActif(false);
    List->CheckAction(ecVert);
    EXPECT_THAT(TakeSent(), ElementsAre("AAAAA " + ON1, "AAAAA " + OFF2, "AAAAA " + OFF2));
    ASSERT_TRUE(TCanalRelayTestAccess::Expire(*canal));
    EXPECT_THAT(TakeSent(), ElementsAre("AAAAA " + OFF1));
}

TEST_F(RelayListTest, ReportsNameTheBoardAndCarryAllTheirBytes) {
    TSimulatedRelayBoard* b = Plug("LONGR");
    Pump();
    b->SetReportLength(12);
    List->GetList(0)->SetAllON();
    b->SetReportLength(200); // clamped to the 128-byte buffer
    List->GetList(0)->SetRelayON(2);
    const std::vector<std::string> sent = TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "LONGR 00 FE 00 00 00 00 00 00 00 00 00 00");
    EXPECT_EQ(sent[1].size(), std::string("LONGR").size() + 128 * 3);
    EXPECT_THAT(sent[1], ::testing::StartsWith("LONGR 00 FF 02 00"));
}

TEST_F(RelayListTest, DatabaseErrorOnArrivalLeavesTheBoardClaimedAndUnlisted) {
    Db.Exec("alter table RELAIS_CANAL rename to RELAIS_CANAL_saved");
    TSimulatedRelayBoard* a = Plug("AAAAA");
    Pump();
    const std::vector<std::string> events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_THAT(events[0], HasSubstr("error no such table: RELAIS_CANAL"));
    EXPECT_EQ(List->Count(), 0);
    EXPECT_TRUE(a->IsCheckedOut());

    Db.Exec("alter table RELAIS_CANAL_saved rename to RELAIS_CANAL");
    Plug("BBBBB");
    Pump();
    EXPECT_THAT(TakeEvents(), ElementsAre("arrived BBBBB", "change [BBBBB]"));
    a->Unplug();
    Pump();
    EXPECT_THAT(TakeEvents(), IsEmpty());
    EXPECT_FALSE(a->IsCheckedOut());
}

TEST_F(RelayListTest, SaveWritesEveryBoardInOneCommit) {
    Plug("AAAAA");
    Plug("BBBBB");
    Pump();
    Db.TakeCommits();
    List->Save();
    EXPECT_EQ(Db.TakeWrites(), 30);
    EXPECT_EQ(Db.TakeCommits(), 1);
    EXPECT_EQ(Db.Text("select group_concat(IdModule) from RELAIS_MODULE"), "AAAAA,BBBBB");
}

TEST_F(RelayListTest, ASaveCutShortLeavesEveryBoardAsItWas) {
    Plug("AAAAA");
    Plug("BBBBB");
    Pump();
    List->Save();
    const std::string rows = "select group_concat(IdModule || Libelle) from "
                             "(select * from RELAIS_MODULE order by IdModule)";
    ASSERT_EQ(Db.CommittedText(rows), "AAAAA,BBBBB");
    Db.TakeCommits();
    List->GetList(0)->SetLibelle("start");
    List->GetList(1)->SetLibelle("finish");
    // 32 statements: BEGIN, then 15 a board. Cut at the first board's row, inside its
    // channels, at the second board's row, and at its last action row.
    for (const int failing : {2, 9, 17, 31}) {
        SCOPED_TRACE(failing);
        Db.TakeStatements();
        Db.FailStatement(failing);
        EXPECT_THROW(List->Save(), SQLite::Exception);
        EXPECT_EQ(Db.CommittedText(rows), "AAAAA,BBBBB");
        EXPECT_EQ(Db.TakeCommits(), 0);
    }
    List->Save();
    EXPECT_EQ(Db.CommittedText(rows), "AAAAAstart,BBBBBfinish");
}

TEST_F(RelayListTest, RewrittenIdentifierDoesNotStrandTheDictionaries) {
    TSimulatedRelayBoard* a = Plug("AAAAA");
    Pump();
    List->GetList(0)->SetId("ZZZZZ");
    EXPECT_EQ(List->IndexOfId("ZZZZZ"), 0);
    a->Unplug();
    Pump();
    TakeEvents();
    Plug("AAAAA");
    Pump();
    EXPECT_THAT(TakeEvents(), ElementsAre("arrived AAAAA", "change [AAAAA]"));
}

TEST_F(RelayListTest, ReplacingAModuleRefilesIt) {
    TSimulatedRelayBoard* a = Plug("AAAAA");
    TSimulatedRelayBoard* b = Plug("BBBBB");
    Pump();
    TakeEvents();
    auto clash = std::make_unique<TModuleRelay>(Db.DM(), a, tr2Relays, "BBBBB");
    EXPECT_FALSE(List->SetList(0, std::move(clash))) << "BBBBB is listed elsewhere";
    auto onB = std::make_unique<TModuleRelay>(Db.DM(), b, tr2Relays, "NEWID");
    EXPECT_FALSE(List->SetList(0, std::move(onB))) << "b's device belongs to another module";
    EXPECT_FALSE(List->SetList(2, std::move(clash)));
    ASSERT_NE(clash, nullptr);

    auto renamed = std::make_unique<TModuleRelay>(Db.DM(), a, tr2Relays, "RENAM");
    TModuleRelay* r = renamed.get();
    EXPECT_TRUE(List->SetList(0, std::move(renamed)));
    EXPECT_EQ(List->GetList(0), r);
    EXPECT_EQ(List->IndexOfId("RENAM"), 0);
    EXPECT_THAT(TakeEvents(), IsEmpty());
    // The old identifier is free, the new module goes with its device.
    Plug("AAAAA");
    Pump();
    a->Unplug();
    Pump();
    EXPECT_THAT(TakeEvents(), ElementsAre("arrived AAAAA", "change [RENAM,BBBBB,AAAAA]",
                                          "removed RENAM", "change [BBBBB,AAAAA]"));
}

TEST_F(RelayListTest, DestroyingTheListSendsNothing) {
    // A scripted board: its record of reports outlives the controller and its devices.
    TScripted& s = Scripted();
    s.Present = {THidRig::Info("board")};
    auto script = std::make_shared<TDeviceScript>();
    script->Answer = QByteArray("\x03"
                                "AAAAA",
                                6);
    s.Scripts["board"] = script;
    Pump();
    ASSERT_EQ(List->IndexOfId("AAAAA"), 0);
    List->GetList(0)->GetCanaux(1)->SetRelayTimer(3);
    ASSERT_EQ(script->Sets.size(), 1);
    List.reset();
    Pump();
    EXPECT_EQ(script->Sets.size(), 1);
    EXPECT_GE(script->Closes, 1) << "handed back";
    EXPECT_EQ(s.Destroyed, 1);
}

} // namespace
