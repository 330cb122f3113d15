// The controller against scripted enumeration and change events: what arrives and leaves
// when, claim and hand-back, and the report hook.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "tests/support/EventLoop.h"
#include "tests/support/HidTestRig.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// Nine zero bytes, used as a non-empty feature buffer whose contents do not matter.
std::uint8_t Zero[9] = {};

// Arrivals wait for the event loop and follow the enumerated order, not path order: hidraw3 comes
// before hidraw1.
TEST(HidDeviceController, PresentDevicesArriveOnceTheLoopRunsInEnumerationOrder) {
    THidRig rig({THidRig::Info("/dev/hidraw3"), THidRig::Info("/dev/hidraw1", 0x046D, 0xC077)});
    EXPECT_THAT(rig.Events, IsEmpty()); // nothing during construction
    Pump();
    EXPECT_THAT(rig.TakeEvents(), ElementsAre("arrival /dev/hidraw3", "arrival /dev/hidraw1"));
    // The monitor is listening before the first enumeration.
    ASSERT_GE(rig.Trace.size(), 2u);
    // The trace shows "start" before the first "enumerate", so the monitor is already running when
    // the first list is taken.
    EXPECT_EQ(rig.Trace[0], "start");
    EXPECT_EQ(rig.Trace[1], "enumerate");
    // A second turn with nothing changed reports nothing again.
    Pump();
    EXPECT_THAT(rig.Events, IsEmpty());
}

TEST(HidDeviceController, EveryEventEnumeratesAfreshAndOnlyDifferencesAreReported) {
    THidRig rig({THidRig::Info("/dev/hidraw0"), THidRig::Info("/dev/hidraw1")});
    Pump();
    rig.TakeEvents();

    // Firing with no removed nodes only causes a fresh enumeration. Since the list is unchanged,
    // nothing is reported.
    rig.Notifier->Fire(); // an event that changed nothing (a "change" on a known node)
    Pump();
    EXPECT_THAT(rig.TakeEvents(), IsEmpty());

    rig.Plug("/dev/hidraw2");
    rig.Notifier->Fire();
    Pump();
    EXPECT_THAT(rig.TakeEvents(), ElementsAre("arrival /dev/hidraw2"));

    rig.Unplug("/dev/hidraw0");
    // The removal event names the node as well as the node leaving the listing.
    rig.Notifier->Fire({"/dev/hidraw0"});
    Pump();
    EXPECT_THAT(rig.TakeEvents(), ElementsAre("removal /dev/hidraw0"));
    // Destroyed counts the device objects the rig has seen destroyed. An unclaimed device is
    // released once its removal has been emitted.
    EXPECT_EQ(rig.Destroyed, 1); // never claimed: released after its notification
    // hidraw1 and hidraw2 remain.
    EXPECT_EQ(rig.Controller->Devices().size(), 2u);

    // A removal seen only through the diff (its event lost or merged) counts the same.
    rig.Unplug("/dev/hidraw1");
    rig.Notifier->Fire();
    Pump();
    EXPECT_THAT(rig.TakeEvents(), ElementsAre("removal /dev/hidraw1"));
}

// Three events fired before one loop turn lead to exactly one more enumeration and one arrival.
TEST(HidDeviceController, EventsOfOneWakeUpOrOneLoopTurnShareOneEnumeration) {
    THidRig rig;
    Pump();
    const auto before = std::count(rig.Trace.begin(), rig.Trace.end(), "enumerate");
    rig.Plug("/dev/hidraw0");
    rig.Notifier->Fire();
    rig.Notifier->Fire();
    rig.Notifier->Fire();
    Pump();
    EXPECT_EQ(std::count(rig.Trace.begin(), rig.Trace.end(), "enumerate"), before + 1);
    EXPECT_THAT(rig.TakeEvents(), ElementsAre("arrival /dev/hidraw0"));
}

// The node stays listed throughout. Whether the batch named it as removed or the vendor simply
// changed, the old object is removed and a new one arrives: Created counts both objects, Destroyed
// the old one.
TEST(HidDeviceController, NodeReusedBeforeTheNextEnumerationIsARemovalThenAnArrival) {
    struct TCase {
        const char* Name;
        QList<QByteArray> Removed; // nodes of "remove" events in the batch
        std::uint16_t NewVendor;
    };
    const TCase cases[] = {
        {"same board re-plugged, remove event seen", {"/dev/hidraw0"}, 0x16C0},
        {"another device took the node, events merged", {}, 0x046D},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        THidRig rig({THidRig::Info("/dev/hidraw0")});
        Pump();
        rig.TakeEvents();
        // Present is replaced directly rather than through Unplug and Plug, so the node is never
        // missing from a listing.
        rig.Present = {THidRig::Info("/dev/hidraw0", c.NewVendor)};
        rig.Notifier->Fire(c.Removed);
        Pump();
        EXPECT_THAT(rig.TakeEvents(), ElementsAre("removal /dev/hidraw0", "arrival /dev/hidraw0"));
        EXPECT_EQ(rig.Created, 2);
        EXPECT_EQ(rig.Destroyed, 1);
        ASSERT_NE(rig.Find("/dev/hidraw0"), nullptr);
        // Find now returns the new object, which carries the vendor of the second listing.
        EXPECT_EQ(rig.Find("/dev/hidraw0")->VendorID(), c.NewVendor);
    }
}

// A failed enumeration is taken as no news, so known devices stay. An explicit remove event still
// removes its node.
TEST(HidDeviceController, FailedEnumerationKeepsKnownDevicesButHonoursRemoveEvents) {
    THidRig rig({THidRig::Info("/dev/hidraw0"), THidRig::Info("/dev/hidraw1")});
    Pump();
    rig.TakeEvents();
    rig.FailEnumeration = true;
    rig.Notifier->Fire();
    Pump();
    EXPECT_THAT(rig.TakeEvents(), IsEmpty());
    rig.Notifier->Fire({"/dev/hidraw1"});
    Pump();
    EXPECT_THAT(rig.TakeEvents(), ElementsAre("removal /dev/hidraw1"));
    EXPECT_EQ(rig.Controller->Devices().size(), 1u);
}

// Requests go through only between CheckOut and CheckIn. Requests made outside that window fail
// before reaching the scripted device.
TEST(HidDeviceController, FeatureRequestsAreServedOnlyWhileClaimed) {
    THidRig rig({THidRig::Info("/dev/hidraw0")});
    Pump();
    THidDevice* d = rig.Find("/dev/hidraw0");
    ASSERT_NE(d, nullptr);
    auto script = rig.Script("/dev/hidraw0");

    EXPECT_FALSE(d->GetFeature(Zero));
    EXPECT_FALSE(d->SetFeature(Zero));
    EXPECT_TRUE(script->Gets.isEmpty() && script->Sets.isEmpty()); // refused before the device

    EXPECT_TRUE(rig.Controller->CheckOut(d));
    // Claiming an already claimed device returns false.
    EXPECT_FALSE(rig.Controller->CheckOut(d)); // already ours
    EXPECT_TRUE(d->IsCheckedOut());
    EXPECT_TRUE(d->GetFeature(Zero));
    EXPECT_TRUE(d->SetFeature(Zero));
    // An empty buffer fails without a request.
    EXPECT_FALSE(d->GetFeature({})); // nothing to ask for

    // Handing back closes the handle. Sets stays at the one set made while the device was claimed.
    rig.Controller->CheckIn(d);
    EXPECT_EQ(script->Closes, 1);
    EXPECT_FALSE(d->SetFeature(Zero));
    EXPECT_EQ(script->Sets.size(), 1);

    EXPECT_TRUE(rig.Controller->CheckOut(d)); // a plugged device can be claimed again
    int destroyed = 0;
    // A device the controller never listed: CheckOut refuses it, and CheckIn leaves it untouched
    // and unclosed.
    TScriptedDevice stranger(THidRig::Info("/dev/other"), rig.Script("/dev/other"), destroyed);
    EXPECT_FALSE(rig.Controller->CheckOut(&stranger));
    rig.Controller->CheckIn(&stranger); // not ours: ignored
    EXPECT_EQ(rig.Script("/dev/other")->Closes, 0);
}

// Inside OnRemoval the device already reads as unplugged and refuses requests. A CheckIn there
// does not destroy it during the handler (0) but right after (1), and the source holds nothing
// afterwards.
TEST(HidDeviceController, CheckInInsideTheRemovalOfThatDeviceReleasesItAfterTheNotification) {
    THidRig rig({THidRig::Info("/dev/hidraw0")});
    int removals = 0;
    int destroyedDuringHandler = -1;
    QObject::connect(rig.Controller.get(), &THidDeviceController::OnArrival,
                     [&](THidDevice* _D) { rig.Controller->CheckOut(_D); });
    QObject::connect(rig.Controller.get(), &THidDeviceController::OnRemoval, [&](THidDevice* _D) {
        ++removals;
        EXPECT_FALSE(_D->IsPluggedIn());
        EXPECT_FALSE(_D->GetFeature(Zero));
        rig.Controller->CheckIn(_D);
        destroyedDuringHandler = rig.Destroyed;
    });
    Pump();
    rig.Unplug("/dev/hidraw0");
    rig.Notifier->Fire({"/dev/hidraw0"});
    Pump();
    EXPECT_EQ(removals, 1);
    EXPECT_EQ(destroyedDuringHandler, 0);
    EXPECT_EQ(rig.Destroyed, 1);
    EXPECT_EQ(rig.Source->HeldCount(), 0);
}

// A removed device that is still claimed has its handle closed but keeps its object. Requests fail
// and it cannot be claimed again until CheckIn frees it.
TEST(HidDeviceController, DeviceStillClaimedAfterRemovalLivesUntilCheckIn) {
    THidRig rig({THidRig::Info("/dev/hidraw0")});
    Pump();
    THidDevice* d = rig.Find("/dev/hidraw0");
    rig.Controller->CheckOut(d);
    rig.Unplug("/dev/hidraw0");
    rig.Notifier->Fire({"/dev/hidraw0"});
    Pump();
    EXPECT_EQ(rig.Destroyed, 0);
    EXPECT_EQ(rig.Script("/dev/hidraw0")->Closes, 1); // its handle is useless now
    EXPECT_FALSE(d->GetFeature(Zero));                // gone: requests fail
    EXPECT_FALSE(rig.Controller->CheckOut(d));
    rig.Controller->CheckIn(d);
    EXPECT_EQ(rig.Destroyed, 1);
}

// Only set requests of a claimed device are reported, with their exact bytes. Failed sets are
// reported too, with Ok false. Gets and refused sets are not reported.
TEST(HidDeviceController, EverySetFeatureReachingADeviceIsReportedWithItsBytesAndOutcome) {
    THidRig rig({THidRig::Info("/dev/hidraw0")});
    Pump();
    THidDevice* d = rig.Find("/dev/hidraw0");
    struct TSent {
        THidDevice* Device;
        QByteArray Bytes;
        bool Ok;
    };
    std::vector<TSent> sent;
    QObject::connect(rig.Controller.get(), &THidDeviceController::ReportSent,
                     [&](THidDevice* _D, const QByteArray& _B, bool _Ok) {
                         sent.push_back({_D, _B, _Ok});
                     });
    const std::uint8_t on[3] = {0x00, 0xFF, 0x01};
    d->SetFeature(on); // not claimed: refused, not reported
    rig.Controller->CheckOut(d);
    // First byte 3, the other eight zero.
    std::uint8_t get[9] = {3};
    d->GetFeature(get); // reads are not reports
    d->SetFeature(on);
    rig.Script("/dev/hidraw0")->FailSet = true;
    d->SetFeature(on);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Device, d);
    EXPECT_EQ(sent[0].Bytes, QByteArray("\x00\xFF\x01", 3));
    EXPECT_TRUE(sent[0].Ok);
    EXPECT_FALSE(sent[1].Ok);
}

// A change fired inside a handler, even one that spins the loop, is handled after the current
// batch, so hidraw2 arrives after both earlier devices instead of between them.
TEST(HidDeviceController, ChangeDuringAHandlerIsHandledAfterItNotInsideIt) {
    THidRig rig({THidRig::Info("/dev/hidraw0"), THidRig::Info("/dev/hidraw1")});
    bool once = false;
    QObject::connect(rig.Controller.get(), &THidDeviceController::OnArrival, [&](THidDevice*) {
        if (!once) {
            once = true;
            rig.Plug("/dev/hidraw2");
            rig.Notifier->Fire();
            QCoreApplication::processEvents(); // a handler that spins the loop
        }
    });
    Pump();
    // The second turn handles the change fired from the first arrival.
    Pump();
    EXPECT_THAT(rig.TakeEvents(), ElementsAre("arrival /dev/hidraw0", "arrival /dev/hidraw1",
                                              "arrival /dev/hidraw2"));
}

// Destroying the controller destroys both devices, the claimed one included, and closes its handle
// once, but emits no OnRemoval.
TEST(HidDeviceController, DestructionReleasesEveryDeviceWithoutNotifying) {
    auto rig = std::make_unique<THidRig>(
        std::vector<THidDeviceInfo>{THidRig::Info("/dev/hidraw0"), THidRig::Info("/dev/hidraw1")});
    Pump();
    rig->Controller->CheckOut(rig->Find("/dev/hidraw0"));
    rig->TakeEvents();
    int removals = 0;
    QObject::connect(rig->Controller.get(), &THidDeviceController::OnRemoval,
                     [&](THidDevice*) { ++removals; });
    auto script = rig->Script("/dev/hidraw0");
    rig->Controller.reset();
    EXPECT_EQ(removals, 0);
    EXPECT_EQ(rig->Destroyed, 2);
    EXPECT_EQ(script->Closes, 1);
}

// A source added after start reports nothing at once. Its devices arrive on the next loop turn.
TEST(HidDeviceController, SourceAddedLaterReportsItsDevicesOnTheNextTurn) {
    THidRig rig({THidRig::Info("/dev/hidraw0")});
    Pump();
    rig.TakeEvents();
    std::vector<std::string> trace;
    // The enumerator always returns one fixed device. The factory shares the rig's scripts and
    // Destroyed counter so the rig can inspect it.
    auto extra = std::make_unique<THidEnumeratedSource>(
        [] { return std::optional(std::vector{THidRig::Info("extra:1", 0x1234, 0x5678)}); },
        std::make_unique<TScriptedNotifier>(trace),
        [&](const THidDeviceInfo& _I) {
            return std::make_unique<TScriptedDevice>(_I, rig.Script(_I.Path), rig.Destroyed);
        });
    rig.Controller->AddSource(std::move(extra));
    EXPECT_THAT(rig.Events, IsEmpty());
    Pump();
    EXPECT_THAT(rig.TakeEvents(), ElementsAre("arrival extra:1"));
}

} // namespace

#include "relay/hid/TUdevMonitor.h"

namespace {

// Only "remove" events count. An empty node and a repeated node are dropped, and first-seen order
// is kept.
TEST(UdevMonitor, RemoveEventsGiveTheirNodesOnce) {
    const QList<TUdevMonitor::TEvent> events = {
        {"add", "/dev/hidraw4"},    {"remove", "/dev/hidraw2"},
        {"change", "/dev/hidraw1"}, {"remove", ""},
        {"bind", "/dev/hidraw4"},   {"remove", "/dev/hidraw2"},
        {"remove", "/dev/hidraw7"},
    };
    EXPECT_EQ(TUdevMonitor::RemovedNodes(events),
              (QList<QByteArray>{"/dev/hidraw2", "/dev/hidraw7"}));
}

} // namespace
