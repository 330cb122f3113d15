// The relay list through the real controller path: simulated boards (and scripted HID
// devices for odd ones) arrive and leave on the event loop; the list claims, identifies,
// lists, notifies, drives every active channel and saves.
#include <functional>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "relay/RelayProtocol.h"
#include "relay/TRelayList.h"
#include "tests/support/EventLoop.h"
#include "tests/support/HidTestRig.h"
#include "tests/support/RelayModelSupport.h"
#include "tests/support/ReportBytes.h"
#include "tests/support/TManualClock.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Each test owns a list built on a controller with one simulated source. Every signal the list
// emits becomes a line of text in Events or Sent, so the tests compare whole sequences.
class RelayListTest : public ::testing::Test {
protected:
    RelayListTest() {
        // The controller starts with no sources; the simulated source is added before the
        // controller moves into the list, and Sim keeps a pointer to it.
        auto controller = std::make_unique<THidDeviceController>(
            std::vector<std::unique_ptr<THidDeviceSource>>{});
        Sim = controller->AddSource(std::make_unique<TSimulatedBoardSource>());
        List = std::make_unique<TRelayList>(Db.DM(), std::move(controller), Clock);
        TRelayList* list = List.get();
        // The change line records the list as it stands when the signal fires, so it shows whether
        // the list was updated before the notification.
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
                             // Each report sent gives the board identifier, the bytes in hex, and
                             // ' failed' when sending did not succeed.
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
    // Plugging only places the board with the source; the list sees it after Pump runs the event
    // loop.
    TSimulatedRelayBoard* Plug(const char* _Id) { return Sim->AddBoard(QString::fromLatin1(_Id)); }
    // std::exchange returns the record and leaves it empty, so each check sees only what happened
    // since the last take.
    std::vector<std::string> TakeEvents() { return std::exchange(Events, {}); }
    std::vector<std::string> TakeSent() { return std::exchange(Sent, {}); }

    // The read-back's and renames' signals, into a record of their own.
    void WatchReadBack() {
        TRelayList* list = List.get();
        // RelayBits prints the relays one digit each, starting from relay 1; the checks below pair
        // the mask 0b01111011 on eight relays with the text 11011110.
        QObject::connect(list, &TRelayList::RelaysRead,
                         [this](const QString& _Id, std::uint8_t _State, int _Count) {
                             ReadEvents.push_back("relays " + _Id.toStdString() + " " +
                                                  RelayBits(_State, _Count).toStdString());
                         });
        QObject::connect(
            list, &TRelayList::RelaysMismatch,
            [this](const QString& _Id, std::uint8_t _Expected, std::uint8_t _Read, int _Count) {
                ReadEvents.push_back("mismatch " + _Id.toStdString() + " " +
                                     RelayBits(_Expected, _Count).toStdString() + " " +
                                     RelayBits(_Read, _Count).toStdString());
            });
        QObject::connect(list, &TRelayList::ReadFailed, [this](const QString& _Id) {
            ReadEvents.push_back("read failed " + _Id.toStdString());
        });
        QObject::connect(list, &TRelayList::BoardSizeUnknown,
                         [this](const QString& _Id, int _Count, const QString& _Product) {
                             // The product is quoted so that an empty one still shows as ''.
                             ReadEvents.push_back("size unknown " + _Id.toStdString() + " " +
                                                  std::to_string(_Count) + " '" +
                                                  _Product.toStdString() + "'");
                         });
        QObject::connect(
            list, &TRelayList::BoardRenamed,
            [this](const QString& _Old, const QString& _New, bool _WasListed, bool _Reloaded) {
                // ' unlisted' marks a board that was renamed while it was not in the list; '
                // reloaded' marks a rename that took over a stored configuration.
                Events.push_back("renamed " + _Old.toStdString() + " " + _New.toStdString() +
                                 (_WasListed ? "" : " unlisted") + (_Reloaded ? " reloaded" : ""));
            });
    }
    std::vector<std::string> TakeReadEvents() { return std::exchange(ReadEvents, {}); }
    // Counts the module, channel and action rows stored under one identifier and returns them as
    // 'module/channels/actions'.
    std::string Rows(const char* _Id) {
        const std::string id = _Id;
        return Db.Text("select count(*) from RELAIS_MODULE where IdModule = '" + id + "'") + "/" +
               Db.Text("select count(*) from RELAIS_CANAL where IdModule = '" + id + "'") + "/" +
               Db.Text("select count(*) from RELAIS_ACTION where IdModule = '" + id + "'");
    }

    // A second source of scripted HID devices (other products, failing boards).
    struct TScripted {
        // The devices the scripted source reports as present when it next enumerates.
        std::vector<THidDeviceInfo> Present;
        // One script for each path, shared with the devices, so it lasts across opens and after
        // the devices are gone.
        std::map<QByteArray, std::shared_ptr<TDeviceScript>> Scripts;
        std::vector<std::string> Trace;
        TScriptedNotifier* Notifier = nullptr;
        // Each scripted device adds one to this count as it is destroyed.
        int Destroyed = 0;
    };
    // Adds the scripted source to the list's controller on first use only; later calls return the
    // same record.
    TScripted& Scripted() {
        if (!FScripted) {
            FScripted = std::make_unique<TScripted>();
            TScripted* s = FScripted.get();
            auto notifier = std::make_unique<TScriptedNotifier>(s->Trace);
            s->Notifier = notifier.get();
            List->HidDevController().AddSource(std::make_unique<THidEnumeratedSource>(
                [s] { return std::optional(s->Present); }, std::move(notifier),
                [s](const THidDeviceInfo& _Info) -> std::unique_ptr<THidDevice> {
                    // A path that has no script from the test gets a fresh default script when it
                    // is opened.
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

    TManualClock Clock; // the retries of waiting arrivals count on it
    // Declared before List, so the database outlives the list and its modules.
    TRelayDb Db;
    std::unique_ptr<TScripted> FScripted; // outlives the list, whose devices count into it
    // The controller owns the source; this is only a pointer into it.
    TSimulatedBoardSource* Sim = nullptr;
    std::unique_ptr<TRelayList> List;
    std::vector<std::string> Events;
    std::vector<std::string> Sent;
    std::vector<std::string> ReadEvents;
};

TEST_F(RelayListTest, BoardsPresentAtStartArriveAfterTheFirstTurnInOrder) {
    TSimulatedRelayBoard* a = Plug("AAAAA");
    TSimulatedRelayBoard* b = Plug("BBBBB");
    EXPECT_EQ(List->Count(), 0);
    EXPECT_THAT(Events, IsEmpty()) << "nothing before the event loop runs";
    Pump();
    // Boards plugged before any Pump arrive in plug order, and each arrival is followed by its own
    // change notification.
    EXPECT_THAT(TakeEvents(), ElementsAre("arrived AAAAA", "change [AAAAA]", "arrived BBBBB",
                                          "change [AAAAA,BBBBB]"));
    ASSERT_EQ(List->Count(), 2);
    EXPECT_EQ(List->GetList(0)->Device(), a);
    EXPECT_EQ(List->GetList(1)->Device(), b);
    EXPECT_EQ(List->GetList(1)->NbCanal(), 2) << "every board is taken as a two-relay board";
    // An arrival claims the board and reads its identifier once.
    EXPECT_TRUE(a->IsCheckedOut());
    EXPECT_EQ(a->IdentifierReads(), 1);
    EXPECT_EQ(Db.TakeWrites(), 0) << "an arrival writes nothing";
}

TEST_F(RelayListTest, BoardsAddedLaterToTheControllerTakeTheSamePath) {
    Pump();
    // A source added after start goes through the same arrival path.
    auto* more = List->HidDevController().AddSource(std::make_unique<TSimulatedBoardSource>());
    more->AddBoard("SIM01");
    Pump();
    EXPECT_THAT(TakeEvents(), ElementsAre("arrived SIM01", "change [SIM01]"));
}

TEST_F(RelayListTest, LookupsAreExactAndBounded) {
    Plug("ABCDE");
    Plug("XYZ");
    Pump();
    // IndexOfId compares whole identifiers, case and spaces included; any other text gives -1.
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
    // A pulse is left running on the board that is about to go.
    List->GetList(1)->GetCanaux(0)->SetRelayTimer(5);
    TakeEvents();
    TakeSent();

    // Removal sends nothing, not even the end of the pulse, and hands the board back to the
    // controller.
    b->Unplug();
    Pump();
    EXPECT_THAT(TakeEvents(), ElementsAre("removed BBBBB", "change [AAAAA,CCCCC]"));
    EXPECT_EQ(List->IndexOfId("BBBBB"), -1);
    EXPECT_EQ(List->IndexOfId("CCCCC"), 1);
    EXPECT_FALSE(b->IsCheckedOut()) << "handed back";
    EXPECT_THAT(TakeSent(), IsEmpty()) << "nothing is sent to a board that is gone";

    b->Plug(); // handed back and released, so it comes back as a new arrival
    Pump();
    // A returning board is appended at the end rather than put back in its old place.
    EXPECT_THAT(TakeEvents(), ElementsAre("arrived BBBBB", "change [AAAAA,CCCCC,BBBBB]"));
}

TEST_F(RelayListTest, DuplicateIdentifierLeavesTheSecondBoardClaimedAndUnlisted) {
    TSimulatedRelayBoard* first = Plug("ABCDE");
    TSimulatedRelayBoard* twin = Plug("ABCDE");
    Pump();
    // The second board with the same identifier is claimed but only reported as ignored, so the
    // list keeps one entry.
    EXPECT_THAT(TakeEvents(), ElementsAre("arrived ABCDE", "change [ABCDE]", "ignored ABCDE"));
    EXPECT_EQ(List->Count(), 1);
    EXPECT_TRUE(twin->IsCheckedOut());
    // This row, written after both boards arrived, switches channel 1 on for ecVert; the twin must
    // load it when it takes over.
    Db.Exec("insert into RELAIS_ACTION values ('ABCDE', 1, 1, 1, 0, NULL, 0)");

    // The listed one goes: the twin is looked at again and takes its place.
    first->Unplug();
    Pump();
    EXPECT_THAT(TakeEvents(),
                ElementsAre("removed ABCDE", "change []", "arrived ABCDE", "change [ABCDE]"));
    ASSERT_EQ(List->Count(), 1);
    EXPECT_EQ(List->GetList(0)->Device(), twin);
    // The twin's identifier is read a second time when the twin is looked at again.
    EXPECT_EQ(twin->IdentifierReads(), 2);
    EXPECT_EQ(List->GetList(0)->GetCanaux(0)->TabAction()[1].TypeAction, tarON)
        << "loaded like any arrival";
    List->CheckAction(ecVert);
    // Channel 2 has no row, so ecVert switches it off.
    EXPECT_THAT(TakeReports(twin), ElementsAre(ON1, OFF2));
}

TEST_F(RelayListTest, IgnoredBoardsAreReportedOnceAndTakeTurns) {
    TSimulatedRelayBoard* a1 = Plug("ABCDE");
    TSimulatedRelayBoard* a2 = Plug("ABCDE");
    TSimulatedRelayBoard* a3 = Plug("ABCDE");
    Plug("OTHER");
    Pump();
    // Each duplicate is reported once, and OTHER arrives after them.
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
    // The duplicates take the freed place one at a time, in the order they came.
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
    // Both leave in one turn, so there is one removal and the twin never passes through the list.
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
    // When the board is unplugged and replugged in one turn, the twin that waited takes the place
    // and the replugged board becomes the ignored duplicate.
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
    // An unlisted twin that leaves changes nothing visible.
    EXPECT_THAT(TakeEvents(), IsEmpty());
    EXPECT_FALSE(twin->IsCheckedOut());
    first->Unplug();
    Pump();
    EXPECT_THAT(TakeEvents(), ElementsAre("removed ABCDE", "change []"));
}

TEST_F(RelayListTest, OtherDevicesAreNeitherClaimedNorHandedBack) {
    TScripted& s = Scripted();
    // Two devices that the list does not take as relay boards.
    s.Present = {THidRig::Info("other-pid", 0x16C0, 0x0001),
                 THidRig::Info("other-vid", 0x1234, 0x05DF)};
    Pump();
    EXPECT_EQ(List->HidDevController().Devices().size(), 2u);
    for (const char* path : {"other-pid", "other-vid"}) {
        THidDevice* d = FindDevice(path);
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->IsCheckedOut()) << path;
        // These devices are not read at all: no feature report is fetched from them.
        EXPECT_THAT(s.Scripts[path]->Gets, IsEmpty()) << "not even identified";
    }
    s.Present.clear();
    // Fires the removal of both paths.
    s.Notifier->Fire({"other-pid", "other-vid"});
    Pump();
    EXPECT_THAT(TakeEvents(), IsEmpty());
    // Both devices are destroyed, which shows that the list held nothing of them.
    EXPECT_EQ(s.Destroyed, 2) << "nothing of ours held them";
}

TEST_F(RelayListTest, UnreadableIdentifiersAreNeverListedAndAreTriedAgain) {
    TScripted& s = Scripted();
    // Three failures: the read itself fails, an answer the list refuses, and a device that gives a
    // length of zero.
    s.Present = {THidRig::Info("fails"), THidRig::Info("blank"), THidRig::Info("no-length")};
    s.Scripts["fails"] = std::make_shared<TDeviceScript>();
    s.Scripts["fails"]->FailGet = true;
    s.Scripts["blank"] = std::make_shared<TDeviceScript>();
    s.Scripts["blank"]->Answer = QByteArray::fromHex("0320000A0D000000");
    s.Scripts["no-length"] = std::make_shared<TDeviceScript>();
    s.Scripts["no-length"]->Length = 0;
    Pump();
    // One error line is given for each device, in order; none of them is listed, and all three
    // wait while still claimed.
    EXPECT_THAT(TakeEvents(),
                ElementsAre(HasSubstr("error Relay board fails: its identifier cannot be read"),
                            HasSubstr("error Relay board blank:"),
                            HasSubstr("error Relay board no-length:")));
    EXPECT_EQ(List->Count(), 0);
    EXPECT_EQ(List->IndexOfId(""), -1);
    EXPECT_EQ(List->WaitingCount(), 3);
    EXPECT_TRUE(FindDevice("fails")->IsCheckedOut());

    // Retried on the clock, quietly while it still fails.
    const auto tries = s.Scripts["fails"]->Gets.size();
    // Retries run on the clock: one millisecond short of RetryMs brings no new read, and RetryMs
    // itself brings one more read but no new error line.
    Clock.Advance(TRelayList::RetryMs - 1);
    EXPECT_EQ(s.Scripts["fails"]->Gets.size(), tries);
    Clock.Advance(1);
    EXPECT_THAT(TakeEvents(), IsEmpty());
    EXPECT_EQ(s.Scripts["fails"]->Gets.size(), tries + 1);
    s.Scripts["fails"]->FailGet = false;
    // The report byte and the identifier are separate literals because a hex escape would swallow
    // the hex letters that follow it; the length 6 keeps every byte.
    s.Scripts["fails"]->Answer = QByteArray("\x03"
                                            "FIXED",
                                            6);
    Clock.Advance(TRelayList::RetryMs);
    EXPECT_THAT(TakeEvents(), ElementsAre("arrived FIXED", "change [FIXED]"));

    // And at the next device event, before the newcomer: the list keeps arrival order.
    s.Scripts["blank"]->Answer = QByteArray("\x03"
                                            "BLANK",
                                            6);
    // The waiting board is retried at the next device event, before the newcomer is handled, so it
    // keeps its earlier place.
    Plug("LATER");
    Pump();
    EXPECT_THAT(TakeEvents(), ElementsAre("arrived BLANK", "change [FIXED,BLANK]", "arrived LATER",
                                          "change [FIXED,BLANK,LATER]"));

    // Unplugged while waiting: handed back, and no more tries.
    s.Present.pop_back();
    // The last present entry is removed and its removal fired: the waiting board is handed back
    // and forgotten, so the retry times that follow pass with nothing.
    s.Notifier->Fire({"no-length"});
    Pump();
    EXPECT_EQ(List->WaitingCount(), 0);
    EXPECT_EQ(s.Destroyed, 1) << "handed back and released";
    Clock.Advance(10 * TRelayList::RetryMs);
    EXPECT_THAT(TakeEvents(), IsEmpty());
}

TEST_F(RelayListTest, CheckActionDrivesEveryActiveChannelInListOrder) {
    // AAAAA's channel 2 is inactive, and both AAAAA channels switch on for ecVert. BBBBB's channel
    // 1 pulses for 5 s on ecVert and has action 4 on ecDamier; its channel 2 switches on for
    // ecJaune.
    Db.Exec("insert into RELAIS_CANAL values ('AAAAA', 2, 'off duty', 0);"
            "insert into RELAIS_ACTION values ('AAAAA', 1, 1, 1, 0, NULL, 0);"
            "insert into RELAIS_ACTION values ('AAAAA', 2, 1, 1, 0, NULL, 0);"
            "insert into RELAIS_ACTION values ('BBBBB', 1, 1, 2, 5, NULL, 0);"
            "insert into RELAIS_ACTION values ('BBBBB', 2, 2, 1, 0, NULL, 0);"
            "insert into RELAIS_ACTION values ('BBBBB', 1, 4, 4, 0, NULL, 0);");
    List->CheckAction(ecVert);
    // An empty list sends nothing.
    EXPECT_THAT(TakeSent(), IsEmpty()) << "empty list";
    Plug("AAAAA");
    Plug("BBBBB");
    Pump();
    // BBBBB's channel 1, the pulsing one.
    const TCanalRelay* pulse = List->GetList(1)->GetCanaux(0);

    // Reports go in list order, channel by channel. The inactive AAAAA channel 2 is never sent,
    // and a channel with no row for the state is switched off.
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
    // The two green rounds each started the pulse.
    EXPECT_EQ(pulse->Timer().Starts(), 2u);
}

TEST_F(RelayListTest, PulseOfAChannelMadeInactiveStillEnds) {
    Db.Exec("insert into RELAIS_ACTION values ('AAAAA', 1, 1, 2, 5, NULL, 0)");
    Plug("AAAAA");
    Pump();
    TCanalRelay* canal = List->GetList(0)->GetCanaux(0);
    List->CheckAction(ecVert);
    canal->SetActif(false);
    // After SetActif(false), the second green round skips channel 1 but still switches channel 2
    // off.
    List->CheckAction(ecVert);
    EXPECT_THAT(TakeSent(), ElementsAre("AAAAA " + ON1, "AAAAA " + OFF2, "AAAAA " + OFF2));
    // The pulse started earlier still ends with its off report.
    ASSERT_TRUE(TCanalRelayTestAccess::Expire(*canal));
    EXPECT_THAT(TakeSent(), ElementsAre("AAAAA " + OFF1));
}

TEST_F(RelayListTest, ReportsNameTheBoardAndCarryAllTheirBytes) {
    TSimulatedRelayBoard* b = Plug("LONGR");
    Pump();
    // Reports take the board's report length, which is 12 bytes here.
    b->SetReportLength(12);
    List->GetList(0)->SetAllON();
    b->SetReportLength(200); // clamped to the 128-byte buffer
    List->GetList(0)->SetRelayON(2);
    const std::vector<std::string> sent = TakeSent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "LONGR 00 FE 00 00 00 00 00 00 00 00 00 00");
    // Each byte adds a space and two hex digits after the identifier: 5 + 128 × 3 = 389
    // characters.
    EXPECT_EQ(sent[1].size(), std::string("LONGR").size() + 128 * 3);
    EXPECT_THAT(sent[1], ::testing::StartsWith("LONGR 00 FF 02 00"));
}

TEST_F(RelayListTest, ArrivalDuringADatabaseLockWaitsAndIsTriedAgain) {
    // Another process holds a write lock past the busy time-out (none here: it fails at once).
    Db.DM().FDConnection1().setBusyTimeout(0);
    // A second connection to the same file; its exclusive transaction makes the list's access fail
    // at once.
    SQLite::Database other(Db.DM().DatabaseFileName().toStdString(), SQLite::OPEN_READWRITE);
    other.exec("BEGIN EXCLUSIVE");
    TSimulatedRelayBoard* a = Plug("AAAAA");
    Pump();
    // One error line is given, and the board stays claimed and waiting.
    EXPECT_THAT(TakeEvents(), ElementsAre(HasSubstr("error database is locked")));
    EXPECT_EQ(List->Count(), 0);
    EXPECT_TRUE(a->IsCheckedOut());
    // Two more retries fail without a word.
    Clock.Advance(2 * TRelayList::RetryMs);
    EXPECT_THAT(TakeEvents(), IsEmpty()) << "one error line for the failure, not one a retry";

    other.exec("COMMIT");
    // After the commit, the next retry lists the board one full RetryMs after the previous retry.
    Clock.Advance(TRelayList::RetryMs - 1);
    EXPECT_THAT(TakeEvents(), IsEmpty());
    Clock.Advance(1);
    EXPECT_THAT(TakeEvents(), ElementsAre("arrived AAAAA", "change [AAAAA]"));
    EXPECT_EQ(List->WaitingCount(), 0);

    // Locked again when B arrives; released before C: C's arrival lists B first.
    other.exec("BEGIN EXCLUSIVE");
    TSimulatedRelayBoard* b = Plug("BBBBB");
    Pump();
    EXPECT_THAT(TakeEvents(), ElementsAre(HasSubstr("error database is locked")));
    other.exec("COMMIT");
    // B waits; C's device event retries B first, so B is listed before C.
    Plug("CCCCC");
    Pump();
    EXPECT_THAT(TakeEvents(), ElementsAre("arrived BBBBB", "change [AAAAA,BBBBB]", "arrived CCCCC",
                                          "change [AAAAA,BBBBB,CCCCC]"));

    // A board unplugged while it waits is handed back and forgotten.
    other.exec("BEGIN EXCLUSIVE");
    TSimulatedRelayBoard* d = Plug("DDDDD");
    Pump();
    TakeEvents();
    // D is unplugged while it waits and is handed back; after the lock goes, its retry time passes
    // without an arrival.
    d->Unplug();
    Pump();
    other.exec("COMMIT");
    Clock.Advance(TRelayList::RetryMs);
    EXPECT_THAT(TakeEvents(), IsEmpty());
    EXPECT_FALSE(d->IsCheckedOut());
    EXPECT_TRUE(b->IsCheckedOut());
}

TEST_F(RelayListTest, SaveWritesEveryBoardInOneCommit) {
    Plug("AAAAA");
    Plug("BBBBB");
    Pump();
    Db.TakeCommits();
    List->Save();
    // Two boards at 15 writes each, under one commit.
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
        // FailStatement makes the given statement of the next run fail; the whole save rolls back,
        // and the committed labels stay as they were.
        Db.FailStatement(failing);
        EXPECT_THROW(List->Save(), SQLite::Exception);
        EXPECT_EQ(Db.CommittedText(rows), "AAAAA,BBBBB");
        EXPECT_EQ(Db.TakeCommits(), 0);
    }
    // With no failure, the same save commits both new labels.
    List->Save();
    EXPECT_EQ(Db.CommittedText(rows), "AAAAAstart,BBBBBfinish");
}

TEST_F(RelayListTest, RewrittenIdentifierDoesNotStrandTheDictionaries) {
    TSimulatedRelayBoard* a = Plug("AAAAA");
    Pump();
    // The module's identifier is rewritten directly on the module, and the list's lookup follows
    // it.
    List->GetList(0)->SetId("ZZZZZ");
    EXPECT_EQ(List->IndexOfId("ZZZZZ"), 0);
    a->Unplug();
    Pump();
    TakeEvents();
    Plug("AAAAA");
    Pump();
    // The removal still found the module, so AAAAA arrives as a new board instead of being ignored
    // as taken.
    EXPECT_THAT(TakeEvents(), ElementsAre("arrived AAAAA", "change [AAAAA]"));
}

TEST_F(RelayListTest, ReplacingAModuleRefilesIt) {
    TSimulatedRelayBoard* a = Plug("AAAAA");
    TSimulatedRelayBoard* b = Plug("BBBBB");
    Pump();
    TakeEvents();
    auto clash = std::make_unique<TModuleRelay>(Db.DM(), a, tr2Relays, "BBBBB");
    // Three refusals: an identifier clash, a device that belongs to another module, and an index
    // past the end; clash stays with the caller each time.
    EXPECT_FALSE(List->SetList(0, std::move(clash))) << "BBBBB is listed elsewhere";
    auto onB = std::make_unique<TModuleRelay>(Db.DM(), b, tr2Relays, "NEWID");
    EXPECT_FALSE(List->SetList(0, std::move(onB))) << "b's device belongs to another module";
    EXPECT_FALSE(List->SetList(2, std::move(clash)));
    ASSERT_NE(clash, nullptr);

    auto renamed = std::make_unique<TModuleRelay>(Db.DM(), a, tr2Relays, "RENAM");
    TModuleRelay* r = renamed.get();
    // A valid replacement takes position 0 quietly, with no removal, arrival or change signal.
    EXPECT_TRUE(List->SetList(0, std::move(renamed)));
    EXPECT_EQ(List->GetList(0), r);
    EXPECT_EQ(List->IndexOfId("RENAM"), 0);
    EXPECT_THAT(TakeEvents(), IsEmpty());
    // The old identifier is free, the new module goes with its device.
    Plug("AAAAA");
    Pump();
    a->Unplug();
    Pump();
    // The newly plugged AAAAA is free to arrive; unplugging a then removes the module at position
    // 0, RENAM.
    EXPECT_THAT(TakeEvents(), ElementsAre("arrived AAAAA", "change [RENAM,BBBBB,AAAAA]",
                                          "removed RENAM", "change [BBBBB,AAAAA]"));
}

TEST_F(RelayListTest, DestroyingTheListSendsNothing) {
    // A scripted board: its record of reports outlives the controller and its devices.
    TScripted& s = Scripted();
    // A scripted board whose answer carries the identifier AAAAA.
    s.Present = {THidRig::Info("board")};
    auto script = std::make_shared<TDeviceScript>();
    script->Answer = QByteArray("\x03"
                                "AAAAA",
                                6);
    s.Scripts["board"] = script;
    Pump();
    ASSERT_EQ(List->IndexOfId("AAAAA"), 0);
    // A 3 s pulse on channel 2 sends one set report.
    List->GetList(0)->GetCanaux(1)->SetRelayTimer(3);
    ASSERT_EQ(script->Sets.size(), 1);
    // Destroying the list with the pulse running sends no off report, and closes and destroys the
    // device.
    List.reset();
    Pump();
    EXPECT_EQ(script->Sets.size(), 1);
    EXPECT_GE(script->Closes, 1) << "handed back";
    EXPECT_EQ(s.Destroyed, 1);
}

TEST_F(RelayListTest, RelaysAreReadOnceAfterASwitchingAndEverySecond) {
    WatchReadBack();
    TSimulatedRelayBoard* a = Plug("AAAAA");
    TSimulatedRelayBoard* e = Sim->AddBoard("EIGHT", 8);
    Pump();
    EXPECT_THAT(TakeReadEvents(), ElementsAre("relays AAAAA 00", "relays EIGHT 00000000"))
        << "the identifier read carries the first state";
    // EIGHT was added with 8 relays and loads with 8 channels.
    ASSERT_EQ(List->GetList(1)->NbCanal(), 8);
    const int readsA = a->IdentifierReads();
    const int readsE = e->IdentifierReads();

    // Nine commands in one handler: one read a board, once the handler is done.
    List->GetList(1)->SetAllON();
    for (int n : {3, 8}) {
        List->GetList(1)->SetRelayOFF(n);
    }
    List->GetList(0)->SetRelayON(2);
    // No read happens while the handler runs; the pump then runs one read for each board.
    EXPECT_EQ(e->IdentifierReads(), readsE);
    Pump();
    EXPECT_EQ(a->IdentifierReads(), readsA + 1);
    EXPECT_EQ(e->IdentifierReads(), readsE + 1);
    // EIGHT has every relay on except 3 and 8; AAAAA has relay 2 on.
    EXPECT_THAT(TakeReadEvents(), ElementsAre("relays EIGHT 11011110", "relays AAAAA 01"));

    // Polled every second; an unchanged state says nothing.
    Clock.Advance(TRelayList::PollMs - 1);
    // The poll is due exactly PollMs after the last read.
    EXPECT_EQ(a->IdentifierReads(), readsA + 1);
    Clock.Advance(1);
    EXPECT_EQ(a->IdentifierReads(), readsA + 2);
    EXPECT_EQ(e->IdentifierReads(), readsE + 2);
    // The states are unchanged since the last read, so no signal is given.
    EXPECT_THAT(TakeReadEvents(), IsEmpty());
    const std::vector<TBoardStatus> boards = List->Boards();
    ASSERT_EQ(boards.size(), 2u);
    // The same state as a mask, with bit 0 for relay 1: bits 2 and 7, relays 3 and 8, are clear.
    EXPECT_EQ(boards[1].Relays, 0b01111011);
    EXPECT_EQ(boards[1].RelayCount(), 8);
    EXPECT_EQ(boards[1].Differing, 0);
    // Reads and polls send no report that begins with 00 FA, the prefix of the rename reports
    // further down.
    EXPECT_THAT(TakeSent(), ::testing::Not(::testing::Contains(HasSubstr("00 FA"))));
}

TEST_F(RelayListTest, AFlashingRelayIsNoMismatch) {
    // Every edge is a command: the reads after it and the polls between see what was sent last.
    WatchReadBack();
    Plug("AAAAA");
    Pump();
    // Both channels flash with a 700 ms period, the second inverted.
    List->GetList(0)->GetCanaux(0)->SetRelayFlash(700, false, 0);
    List->GetList(0)->GetCanaux(1)->SetRelayFlash(700, true, 0);
    Pump();
    TakeReadEvents();
    // Every 50 ms for 10 s the read signals are checked, and no mismatch line may appear.
    for (int ms = 0; ms < 10000; ms += 50) {
        Clock.Advance(50);
        Pump();
        for (const std::string& e : TakeReadEvents()) {
            EXPECT_EQ(e.rfind("mismatch", 0), std::string::npos) << e << " at " << ms << " ms";
        }
    }
    EXPECT_EQ(List->Boards()[0].Differing, 0);
}

TEST_F(RelayListTest, AMismatchIsSentOnceMoreThenOnlyReported) {
    WatchReadBack();
    TSimulatedRelayBoard* a = Plug("AAAAA");
    Pump();
    TCanalRelay* pulse = List->GetList(0)->GetCanaux(0);
    // A 10 s pulse on channel 1 keeps relay 1 commanded on through all the steps.
    pulse->SetRelayTimer(10);
    Pump();
    TakeSent();
    TakeReadEvents();

    // Each step runs its action, then compares the read signals and the reports sent during it.
    const struct {
        const char* Name;
        std::function<void()> Do;
        std::vector<std::string> Read, Sent;
    } steps[] = {
        {"a power glitch: relay 1 is commanded again, relay 2 was never commanded",
         [&] {
             a->Glitch(0b10);
             Clock.Advance(TRelayList::PollMs);
         },
         {"relays AAAAA 01", "mismatch AAAAA 11 01"},
         {"AAAAA " + ON1}},
        {"the read after the re-send matches", [] { Pump(); }, {"relays AAAAA 11"}, {}},
        {"a relay driver that no longer switches: one re-send",
         [&] {
             a->SetStuck(true);
             // With the board stuck, the re-send that follows this mismatch does not change what
             // the next read shows.
             a->Glitch(0);
             Clock.Advance(TRelayList::PollMs);
         },
         {"relays AAAAA 00", "mismatch AAAAA 10 00"},
         {"AAAAA " + ON1}},
        {"it did not help: reported once more, nothing sent",
         [] { Pump(); },
         {"mismatch AAAAA 10 00"},
         {}},
        {"never retried in a loop", [&] { Clock.Advance(5 * TRelayList::PollMs); }, {}, {}},
        {"a fresh command gives a fresh chance",
         [&] {
             // A new command gives the mismatch one more re-send, this time of both relays.
             List->GetList(0)->SetRelayON(2);
             Pump();
         },
         {"mismatch AAAAA 11 00", "mismatch AAAAA 11 00"},
         {"AAAAA " + ON2, "AAAAA " + ON1, "AAAAA " + ON2}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Do();
        EXPECT_EQ(TakeReadEvents(), step.Read);
        EXPECT_EQ(TakeSent(), step.Sent);
    }
    // Both relays are flagged as differing.
    EXPECT_EQ(List->Boards()[0].Differing, 0b11);
    // The steps advanced the clock by 1, 1 and 5 polls, so 7 × PollMs came off the 10 s pulse.
    EXPECT_EQ(pulse->Timer().RemainingMs(), 10000 - 7 * TRelayList::PollMs)
        << "the re-send left the pulse running";

    // Working again: the next read matches and the red goes.
    a->SetStuck(false);
    a->Glitch(0b11);
    // A matching read clears the flags.
    Clock.Advance(TRelayList::PollMs);
    EXPECT_THAT(TakeReadEvents(), ElementsAre("relays AAAAA 11"));
    EXPECT_EQ(List->Boards()[0].Differing, 0);
}

TEST_F(RelayListTest, AFailedReadIsReportedOnceUntilAReadSucceeds) {
    WatchReadBack();
    TScripted& s = Scripted();
    s.Present = {THidRig::Info("board")};
    auto script = std::make_shared<TDeviceScript>();
    // The list takes this answer as a board of unknown size 2 with an empty product name and relay
    // 2 on.
    script->Answer = QByteArray::fromHex("034141414141000002");
    s.Scripts["board"] = script;
    Pump();
    EXPECT_THAT(TakeReadEvents(), ElementsAre("size unknown AAAAA 2 ''", "relays AAAAA 01"));
    script->FailGet = true;
    // Three failing polls give a single line.
    Clock.Advance(3 * TRelayList::PollMs);
    EXPECT_THAT(TakeReadEvents(), ElementsAre("read failed AAAAA"));
    // The status marks the failure and drops the last state.
    EXPECT_TRUE(List->Boards()[0].ReadFailing);
    EXPECT_FALSE(List->Boards()[0].Relays.has_value());
    script->FailGet = false;
    Clock.Advance(TRelayList::PollMs);
    // A successful read resets the failure, so the next failure is reported again.
    EXPECT_THAT(TakeReadEvents(), ElementsAre("relays AAAAA 01"));
    script->FailGet = true;
    Clock.Advance(TRelayList::PollMs);
    EXPECT_THAT(TakeReadEvents(), ElementsAre("read failed AAAAA"));
}

TEST_F(RelayListTest, NewIdentifierMovesAListedBoardsConfigurationInOneTransaction) {
    Db.Exec("insert into RELAIS_MODULE values ('AAAAA', 'Start line', 0);"
            "insert into RELAIS_CANAL values ('AAAAA', 1, 'red', 1);"
            "insert into RELAIS_ACTION values ('AAAAA', 1, 1, 1, 0, NULL, 0);"
            "insert into RELAIS_ACTION values ('AAAAA', 2, 3, 2, 7, NULL, 0);");
    TSimulatedRelayBoard* a = Plug("AAAAA");
    Plug("BBBBB");
    Pump();
    WatchReadBack();
    TakeEvents();
    TModuleRelay* module = List->GetList(0);
    // A 5 s pulse on channel 2 is running when the rename starts.
    module->GetCanaux(1)->SetRelayTimer(5);
    a->ClearReports();
    Db.TakeStatements();

    // With false, the board's own configuration moves to the new identifier instead of a stored
    // one being taken over.
    const TRenameResult r = List->RenameBoard("AAAAA", "POST1", false);
    EXPECT_TRUE(r.Ok()) << static_cast<int>(r.Error);
    EXPECT_EQ(r.OldId, "AAAAA");
    EXPECT_EQ(a->Identifier(), "POST1");
    // One report goes to the board, which afterwards gives POST1 as its identifier.
    EXPECT_EQ(TakeReports(a), (std::vector<std::string>{"00 FA 50 4F 53 54 31 00 00"}));
    EXPECT_THAT(TakeEvents(), ElementsAre("renamed AAAAA POST1", "change [POST1,BBBBB]"));
    EXPECT_EQ(List->GetList(0), module) << "the same module, its pulse running on";
    EXPECT_EQ(module->Id(), "POST1");
    // The running pulse is not restarted.
    EXPECT_EQ(module->GetCanaux(1)->Timer().RemainingMs(), 5000);
    EXPECT_EQ(List->IndexOfId("AAAAA"), -1);
    EXPECT_EQ(Rows("AAAAA"), "0/0/0");
    // Every row moved: the module row, 2 channel rows and 12 action rows, with none left under
    // AAAAA.
    EXPECT_EQ(Rows("POST1"), "1/2/12");
    EXPECT_EQ(Db.Text("select Libelle from RELAIS_MODULE where IdModule = 'POST1'"), "Start line");
    EXPECT_EQ(Db.Text("select Action || '/' || DureeS from RELAIS_ACTION where IdModule = "
                      "'POST1' and NumCanal = 2 and EtatCourse = 3"),
              "2/7");
    // Every write between the transaction's begin and its commit.
    const std::vector<std::string> run = Db.TakeStatements();
    // Any update, delete or replace must lie between the BEGIN and the COMMIT of a single
    // transaction.
    const auto begin = std::find_if(run.begin(), run.end(),
                                    [](const std::string& _S) { return _S.starts_with("BEGIN"); });
    const auto commit = std::find(run.begin(), run.end(), "COMMIT");
    ASSERT_TRUE(begin != run.end() && commit != run.end() && begin < commit);
    for (auto it = run.begin(); it != run.end(); ++it) {
        const bool write =
            it->starts_with("update") || it->starts_with("delete") || it->starts_with("replace");
        EXPECT_TRUE(!write || (it > begin && it < commit)) << *it;
    }

    // Unplugged and back, it is found under its new identifier.
    a->Unplug();
    Pump();
    a->Plug();
    Pump();
    // Replugged, the board is appended after BBBBB and loads the label that was moved.
    EXPECT_EQ(List->GetList(1)->Id(), "POST1");
    EXPECT_EQ(List->GetList(1)->Libelle(), "Start line");
}

TEST_F(RelayListTest, NewIdentifierRefusedChangesNothing) {
    // STORE has a channel row of its own; AAAAA has one action row.
    Db.Exec("insert into RELAIS_CANAL values ('STORE', 1, 'kept', 1);"
            "insert into RELAIS_ACTION values ('AAAAA', 1, 1, 1, 0, NULL, 0);");
    TSimulatedRelayBoard* a = Plug("AAAAA");
    TSimulatedRelayBoard* b = Plug("BBBBB");
    TSimulatedRelayBoard* twin = Plug("BBBBB");
    Pump();
    WatchReadBack();
    TakeEvents();
    for (TSimulatedRelayBoard* board : {a, b, twin}) {
        board->ClearReports();
    }
    Db.TakeStatements();
    // Boards are named by identifier or by path, and simulated:1 names a, the first plugged. BBBBB
    // is ambiguous because two boards carry it, and STORE is refused because rows are stored under
    // it.
    const struct {
        const char* Board;
        const char* NewId;
        TRenameError Error;
    } cases[] = {
        {"AAAAA", "ab1", reInvalid},        {"AAAAA", "TOOLONG", reInvalid},
        {"AAAAA", "A-1", reInvalid},        {"AAAAA", "AAAAA", reUnchanged},
        {"AAAAA", "BBBBB", reTakenByBoard}, {"simulated:3", "AAAAA", reTakenByBoard},
        {"BBBBB", "XYZ", reAmbiguous},      {"NOPE", "XYZ", reNoBoard},
        {"AAAAA", "STORE", reStored},       {"simulated:3", "BBBBB", reTakenByBoard},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Board) + " -> " + c.NewId);
        EXPECT_EQ(List->RenameBoard(c.Board, c.NewId, false).Error, c.Error);
    }

    // The board does not take it: read back, refused, nothing stored changes.
    a->SetAcceptsNewId(false);
    const TRenameResult r = List->RenameBoard("simulated:1", "NEWID", false);
    EXPECT_EQ(r.Error, reReadBack);
    EXPECT_EQ(r.Detail, "AAAAA");
    EXPECT_EQ(TakeReports(a), (std::vector<std::string>{"00 FA 4E 45 57 49 44 00 00"}));
    for (TSimulatedRelayBoard* board : {b, twin}) {
        EXPECT_THAT(TakeReports(board), IsEmpty());
    }
    // Only selects ran, so nothing was written.
    EXPECT_THAT(Db.TakeStatements(), ::testing::Each(::testing::StartsWith("select")));
    EXPECT_THAT(TakeEvents(), IsEmpty());
    EXPECT_EQ(Ids(), "[AAAAA,BBBBB]");
    EXPECT_EQ(Rows("AAAAA"), "0/0/1");
    EXPECT_EQ(Rows("STORE"), "0/1/0");
}

TEST_F(RelayListTest, TakingOverAStoredConfiguration) {
    Db.Exec("insert into RELAIS_MODULE values ('POST1', 'Pit exit', 0);"
            "insert into RELAIS_ACTION values ('POST1', 1, 1, 1, 0, NULL, 0);"
            "insert into RELAIS_ACTION values ('HURTM', 1, 1, 2, 3, NULL, 0);");
    TSimulatedRelayBoard* a = Plug("HURTM");
    Pump();
    WatchReadBack();
    TakeEvents();
    List->GetList(0)->GetCanaux(0)->SetRelayTimer(3);
    // With true, the board takes over POST1's stored configuration, which is loaded into the
    // module.
    const TRenameResult r = List->RenameBoard("HURTM", "POST1", true);
    ASSERT_TRUE(r.Ok());
    EXPECT_THAT(TakeEvents(), ElementsAre("renamed HURTM POST1 reloaded", "change [POST1]"));
    TModuleRelay* m = List->GetList(0);
    EXPECT_EQ(m->Libelle(), "Pit exit");
    EXPECT_EQ(m->GetCanaux(0)->TabAction()[1].TypeAction, tarON);
    EXPECT_EQ(m->Device(), a);
    EXPECT_EQ(Rows("HURTM"), "0/0/1") << "its own configuration stays stored";
}

TEST_F(RelayListTest, DuplicatesRenamedAreListedOneByOne) {
    Db.Exec("insert into RELAIS_ACTION values ('HURTM', 1, 1, 1, 0, NULL, 0);");
    Plug("HURTM");
    TSimulatedRelayBoard* second = Plug("HURTM");
    TSimulatedRelayBoard* third = Plug("HURTM");
    Pump();
    WatchReadBack();
    TakeEvents();

    // An ignored duplicate, named by its path, becomes a board of its own with defaults.
    ASSERT_TRUE(List->RenameBoard("simulated:2", "POST2", false).Ok());
    EXPECT_THAT(TakeEvents(), ElementsAre("renamed HURTM POST2 unlisted", "arrived POST2",
                                          "change [HURTM,POST2]"));
    EXPECT_EQ(List->GetList(1)->Device(), second);
    EXPECT_EQ(List->GetList(1)->GetCanaux(0)->TabAction()[1].TypeAction, tarOFF);
    EXPECT_EQ(Rows("HURTM"), "0/0/1");

    // The listed one renamed: its identifier is free, the last duplicate takes it.
    EXPECT_EQ(List->RenameBoard("HURTM", "POST1", false).Error, reAmbiguous);
    ASSERT_TRUE(List->RenameBoard("simulated:1", "POST1", false).Ok());
    // The rename frees HURTM, and the pump lets the third board arrive under it.
    Pump();
    EXPECT_THAT(TakeEvents(), ElementsAre("renamed HURTM POST1", "change [POST1,POST2]",
                                          "arrived HURTM", "change [POST1,POST2,HURTM]"));
    EXPECT_EQ(List->GetList(2)->Device(), third);
    // POST1 now holds a full configuration, and nothing is stored under HURTM.
    EXPECT_EQ(Rows("POST1"), "1/2/12");
    EXPECT_EQ(Rows("HURTM"), "0/0/0");
    const std::vector<TBoardStatus> boards = List->Boards();
    ASSERT_EQ(boards.size(), 3u);
    // All three boards are listed.
    for (const TBoardStatus& b : boards) {
        EXPECT_EQ(b.State, bsListed) << b.Id.toStdString();
    }
}

TEST_F(RelayListTest, AFailureHalfWayLeavesTheOldRowsAndTheOldIdentifier) {
    // The trigger aborts any update of RELAIS_ACTION, so the rename fails inside its transaction.
    Db.Exec("insert into RELAIS_MODULE values ('AAAAA', 'Start', 0);"
            "insert into RELAIS_CANAL values ('AAAAA', 1, 'red', 1);"
            "insert into RELAIS_ACTION values ('AAAAA', 1, 1, 1, 0, NULL, 0);"
            "create trigger half_way before update on RELAIS_ACTION "
            "begin select raise(abort, 'disk gone'); end;");
    TSimulatedRelayBoard* a = Plug("AAAAA");
    Pump();
    WatchReadBack();
    TakeEvents();
    a->ClearReports();
    const TRenameResult r = List->RenameBoard("AAAAA", "POST1", false);
    EXPECT_EQ(r.Error, reDatabase);
    EXPECT_THAT(r.Detail.toStdString(), HasSubstr("disk gone"));
    // Restored means the board was given its old identifier back, by a second report after the
    // first.
    EXPECT_TRUE(r.Restored);
    EXPECT_EQ(a->Identifier(), "AAAAA");
    EXPECT_EQ(TakeReports(a), (std::vector<std::string>{"00 FA 50 4F 53 54 31 00 00",
                                                        "00 FA 41 41 41 41 41 00 00"}));
    // No signal is given, and the list and the stored rows stay as they were.
    EXPECT_THAT(TakeEvents(), IsEmpty());
    EXPECT_EQ(List->GetList(0)->Id(), "AAAAA");
    EXPECT_EQ(List->IndexOfId("AAAAA"), 0);
    EXPECT_EQ(Rows("AAAAA"), "1/1/1");
    EXPECT_EQ(Rows("POST1"), "0/0/0");
}

} // namespace
