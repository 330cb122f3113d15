// The node on a real broker (Debian's mosquitto on a free port): the controller behind the
// fake view with a simulated board, the bridge's retries on the rig's manual clock, a plain
// libmosquitto probe reading what the broker holds.
#include "mqtt/TMqttBridge.h"

#include <cstdio>
#include <memory>
#include <ostream>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include "app/TEventLog.h"
#include "app/TRaceControl.h"
#include "relay/TSimulatedBoardSource.h"
#include "storage/Utils.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ReportBytes.h"
#include "tests/support/TControllerRig.h"
#include "tests/support/TMosquittoBroker.h"
#include "tests/support/TMqttProbe.h"

// Google Test picks up this overload when it prints a QString in a failed assertion, so the value
// shows as quoted text.
inline void PrintTo(const QString& _S, std::ostream* _Os) {
    *_Os << '"' << _S.toStdString() << '"';
}

namespace {

// The topic prefix of the node under test; it must agree with the Node "post1" that StartBridge
// sets, or no check below finds its topics.
const QString Base = QStringLiteral("marnox/post1/");

// For example, T("status") gives "marnox/post1/status".
QString T(const char* _Sub) {
    return Base + QLatin1String(_Sub);
}

// A payload that is not a JSON object gives an empty object, so a field lookup yields an empty
// string and the check fails instead of throwing.
QJsonObject Json(const QByteArray& _Payload) {
    return QJsonDocument::fromJson(_Payload).object();
}

// The rig supplies the controller, the manual Clock that drives every timer below, the simulated
// boards and the waiting helpers, and the fixture adds one bridge and the lines it emits.
class MqttBrokerTest : public ::testing::Test, public TControllerRig {
public:
    // The user files are cleared and the registry value written before Create, so they are in
    // place when the controller is built.
    void SetUp() override {
        ClearUserFiles();
        WriteRegistry(QStringLiteral("ReconnexionAuto"), QStringLiteral("0"));
        Create();
        // An assertion in SetUp ends the test at once if the controller stopped during creation.
        ASSERT_FALSE(Controller->Terminated());
        // Channel 1 on under the red flag, channel 2 under green.
        ConfigureBoard("AAAAA", {{0, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 0, 0}});
        // A is kept so that tests can unplug the board or read what was written to it.
        A = PlugCleared("AAAAA");
    }
    // The bridge holds references to *Controller and Clock, so it is destroyed here, before the
    // rig's own teardown.
    void TearDown() override { Bridge.reset(); }

    // Calling this again replaces the previous bridge, which the make_unique assignment destroys.
    // Discovery is read here, so a test must set it before the call.
    void StartBridge(quint16 _Port, bool _Commands = false, const QString& _User = {},
                     const QString& _Password = {}, const QString& _Follow = {}) {
        TMqttBridgeOptions options;
        options.Node = QStringLiteral("post1");
        options.Commands = _Commands;
        options.Follow = _Follow;
        options.Discovery = Discovery;
        options.Client.Host = QStringLiteral("127.0.0.1");
        options.Client.Port = _Port;
        options.Client.User = _User;
        options.Client.Password = _Password;
        Bridge = std::make_unique<TMqttBridge>(*Controller, options, Clock);
        // The connection is made before Start, so lines emitted while starting are recorded too.
        // Using the bridge as context drops the connection along with the bridge.
        QObject::connect(Bridge.get(), &TMqttBridge::Event, Bridge.get(),
                         [this](const QString& _Kind, const QStringList& _Fields) {
                             // A line looks like "mqtt\tdisconnected": the kind, then each field
                             // after a tab.
                             BridgeLines << _Kind + u'\t' + _Fields.join(u'\t');
                         });
        Bridge->Start();
    }

    // This only tells that a connection exists, because subscriptions are sent afterwards.
    bool WaitConnected(TMqttProbe& _Probe) {
        return _Probe.WaitFor([this] { return Bridge->Client().IsConnected(); });
    }

    // Connected is not yet subscribed: a command published before the broker has the node's
    // subscription finds no one to go to.
    bool WaitTakingCommands(TMqttProbe& _Probe, const TMosquittoBroker& _Broker) {
        // The broker logs each subscription with its QoS, and that log line is the only sign the
        // command topic is live.
        return WaitConnected(_Probe) &&
               _Probe.WaitFor([&] { return _Broker.Log().contains(T("cmnd/flag (QoS 1)")); });
    }

    // filter matches substrings, so this counts every line that holds the error kind followed by
    // its tab.
    int Errors() const {
        return static_cast<int>(BridgeLines.filter(QStringLiteral("error\t")).size());
    }

    // StartBridge reads this when it builds the options.
    bool Discovery = false;
    TSimulatedRelayBoard* A = nullptr;
    std::unique_ptr<TMqttBridge> Bridge;
    // Holds every line emitted since the last StartBridge; a test clears it by hand when it starts
    // a new bridge.
    QStringList BridgeLines;
};

TEST_F(MqttBrokerTest, PublishesTheStateRetainedAndFollowsIt) {
    TMosquittoBroker broker;
    StartBridge(broker.Port());
    // The live probe subscribes before anything is published, so it sees the messages as they are
    // sent.
    TMqttProbe live(broker.Port(), Base + u'#');
    // The state goes out in topic order, status last.
    ASSERT_TRUE(live.WaitFor([&] { return live.Has(T("status")); })) << broker.Log().toStdString();
    // What a newcomer gets: the broker's retained copies.
    TMqttProbe probe(broker.Port(), Base + u'#');
    // Created only after status has gone out, this probe can receive nothing but the broker's
    // retained copies.
    ASSERT_TRUE(probe.WaitFor([&] { return probe.Has(T("status")); }));

    EXPECT_EQ(probe.Last(T("status")).Payload, "online");
    EXPECT_EQ(probe.Last(T("link")).Payload, "disconnected");
    const QJsonObject flag = Json(probe.Last(T("flag")).Payload);
    EXPECT_EQ(flag[QStringLiteral("state")].toString(), "ecNull");
    EXPECT_EQ(flag[QStringLiteral("source")].toString(), "timing");
    EXPECT_TRUE(QDateTime::fromString(flag[QStringLiteral("since")].toString(), Qt::ISODateWithMs)
                    .isValid());
    // The payload is compared byte for byte, so the key order and compact form of the bridge's
    // JSON are part of what is checked.
    EXPECT_EQ(probe.Last(T("board/AAAAA")).Payload, R"({"channels":2,"label":"","listed":true})");
    EXPECT_EQ(probe.Last(T("board/AAAAA/relay/1")).Payload, "OFF");
    EXPECT_EQ(probe.Last(T("board/AAAAA/relay/2")).Payload, "OFF");
    // Event lines are the only topic allowed to arrive unretained.
    for (const TMqttMessage& message : probe.Messages) {
        EXPECT_TRUE(message.Topic == T("event") || message.Retained) << message.Topic.toStdString();
    }

    // The operator's red flag: the flag document, the relay read back, the log lines.
    probe.Clear();
    // The probe was cleared just before, so every later Has or Last reflects only what this flag
    // change caused.
    Controller->RaceControl().SetManualFlag(ecRouge);
    // Relay 1 is configured on under red. The wait also needs two event lines, because the flag
    // line's position among them is not assumed.
    ASSERT_TRUE(probe.WaitFor([&] {
        return probe.Last(T("board/AAAAA/relay/1")).Payload == "ON" &&
               probe.Payloads(T("event")).size() >= 2;
    }));
    EXPECT_EQ(Json(probe.Last(T("flag")).Payload)[QStringLiteral("state")].toString(), "ecRouge");
    EXPECT_EQ(Json(probe.Last(T("flag")).Payload)[QStringLiteral("source")].toString(), "manual");
    // Has works here because of the Clear above: relay 2 stays off under red and must not be
    // published again.
    EXPECT_FALSE(probe.Has(T("board/AAAAA/relay/2"))); // unchanged: not sent again
    // Every event line is scanned, because the flag line is not assumed to come first.
    bool flagLine = false;
    for (const QByteArray& event : probe.Payloads(T("event"))) {
        const QJsonObject line = Json(event);
        flagLine |= line[QStringLiteral("kind")].toString() == "flag" &&
                    line[QStringLiteral("fields")].toVariant().toStringList() ==
                        QStringList{QStringLiteral("manual"), QStringLiteral("ecRouge")};
    }
    EXPECT_TRUE(flagLine);
    EXPECT_FALSE(probe.Last(T("event")).Retained);
}

TEST_F(MqttBrokerTest, ABoardThatLeavesIsEmptiedOnTheBroker) {
    TMosquittoBroker broker;
    StartBridge(broker.Port());
    // This probe subscribes to the board subtree only, so the node's own topics do not mix in.
    TMqttProbe probe(broker.Port(), Base + QStringLiteral("board/#"));
    // Relay 2 is awaited as the last of the board's topics.
    ASSERT_TRUE(probe.WaitFor([&] { return probe.Has(T("board/AAAAA/relay/2")); }));
    probe.Clear();
    A->Unplug();
    // By the MQTT rules, an empty retained publish deletes the retained copy, so each of the
    // board's topics must get one.
    ASSERT_TRUE(probe.WaitFor([&] {
        return probe.Has(T("board/AAAAA")) && probe.Last(T("board/AAAAA")).Payload.isEmpty() &&
               probe.Has(T("board/AAAAA/relay/1")) && probe.Has(T("board/AAAAA/relay/2"));
    }));
    // A newcomer finds nothing of the board, but the node's status.
    TMqttProbe late(broker.Port(), Base + u'#');
    ASSERT_TRUE(late.WaitFor([&] { return late.Has(T("status")) && late.Has(T("flag")); }));
    // A predicate that never holds turns WaitFor into a short fixed wait, which lets any stray
    // retained message arrive; its result is ignored.
    late.WaitFor([] { return false; }, 100);
    // A full topic such as "marnox/post1/board/AAAAA" contains "/board/", so any leftover board
    // topic is caught.
    for (const TMqttMessage& message : late.Messages) {
        EXPECT_FALSE(message.Topic.contains(QStringLiteral("/board/")))
            << message.Topic.toStdString();
    }
}

TEST_F(MqttBrokerTest, RetriesWithBackOffAndRepublishesAfterABrokerRestart) {
    TMosquittoBroker broker({}, false); // down when the node starts
    StartBridge(broker.Port());
    TMqttClient& client = Bridge->Client();
    // The first failed attempt gives exactly one error line and arms the next retry.
    ASSERT_TRUE(WaitUntil([&] { return Errors() == 1 && client.RetryPending(); }));
    EXPECT_TRUE(BridgeLines.first().contains(QStringLiteral("cannot connect")))
        << BridgeLines.first().toStdString();
    // 1 s, 2 s, 4 s … 30 s, then 30 s; the same failure said once.
    for (const int delay : {1000, 2000, 4000, 8000, 16000, 30000, 30000}) {
        ASSERT_EQ(client.RetryDelayMs(), delay);
        const int attempts = client.Attempts();
        // Stepping to one millisecond short of the delay shows no early attempt. The last
        // millisecond then gives exactly one, for example 999 ms and then 1 ms for the first
        // delay.
        Clock.Advance(delay - 1);
        EXPECT_EQ(client.Attempts(), attempts);
        Clock.Advance(1);
        EXPECT_EQ(client.Attempts(), attempts + 1);
        // The failed attempt re-arms the retry asynchronously, so the loop waits for it before
        // reading the next delay.
        ASSERT_TRUE(WaitUntil([&] { return client.RetryPending(); }));
    }
    // Eight attempts failed the same way, and they still left one line.
    EXPECT_EQ(Errors(), 1) << BridgeLines.join(u'\n').toStdString();

    broker.Start();
    // 30 s is the delay in force after the loop, so this advance fires the attempt that finds the
    // broker up.
    Clock.Advance(30000);
    TMqttProbe probe(broker.Port(), Base + u'#');
    ASSERT_TRUE(WaitConnected(probe));
    ASSERT_TRUE(probe.WaitFor([&] { return probe.Has(T("board/AAAAA/relay/2")); }));

    // Killed mid-race: the flag changes meanwhile; the restarted broker (no persistence) has
    // the whole state again once the node is back, a second later.
    broker.Kill();
    // Losing a broker that was connected arms a retry in the same way as a failed connect.
    ASSERT_TRUE(WaitUntil([&] { return !client.IsConnected() && client.RetryPending(); }));
    EXPECT_TRUE(BridgeLines.contains(QStringLiteral("mqtt\tdisconnected")));
    // The back-off starts over after a successful connection instead of going on from 30 s.
    EXPECT_EQ(client.RetryDelayMs(), TMqttClient::FirstRetryMs);
    // The flag changes while nothing can be published, so it can only reach the broker through the
    // republish after reconnecting.
    Controller->RaceControl().SetManualFlag(ecVert);
    broker.Start();
    Clock.Advance(TMqttClient::FirstRetryMs);
    TMqttProbe after(broker.Port(), Base + u'#');
    // The state goes out in topic order, status last.
    ASSERT_TRUE(after.WaitFor([&] { return after.Has(T("status")); }))
        << BridgeLines.join(u'\n').toStdString();
    EXPECT_EQ(after.Last(T("status")).Payload, "online");
    EXPECT_EQ(Json(after.Last(T("flag")).Payload)[QStringLiteral("state")].toString(), "ecVert");
    // Relay 2 is configured on under green.
    EXPECT_EQ(after.Last(T("board/AAAAA/relay/2")).Payload, "ON");
    // A fresh probe on the flag topic alone proves that the broker stores the new flag as
    // retained.
    TMqttProbe late(broker.Port(), T("flag"));
    ASSERT_TRUE(late.WaitFor([&] { return late.Has(T("flag")); }));
    EXPECT_TRUE(late.Last(T("flag")).Retained);
    // Losing the broker gave a "disconnected" line, not an error line, so the count is still the
    // one from startup.
    EXPECT_EQ(Errors(), 1);
}

TEST_F(MqttBrokerTest, ABrokerThatRefusesTheUserIsOneErrorAndRetried) {
    TMosquittoBroker broker(
        {QStringLiteral("allow_anonymous false"), QStringLiteral("password_file %DIR%/passwd")},
        false);
    // Users are added while the broker is down, then it is started with them in place.
    broker.AddUser(QStringLiteral("post1"), QStringLiteral("right"));
    broker.Start();
    StartBridge(broker.Port(), false, QStringLiteral("post1"), QStringLiteral("wrong"));
    TMqttClient& client = Bridge->Client();
    ASSERT_TRUE(WaitUntil([&] { return Errors() == 1 && client.RetryPending(); }));
    EXPECT_TRUE(BridgeLines.first().contains(QStringLiteral("refused the connection")))
        << BridgeLines.first().toStdString();
    // The error text must not carry the password that was given.
    EXPECT_FALSE(BridgeLines.first().contains(QStringLiteral("wrong")));
    // A refused login follows the same back-off as an unreachable broker: after two retries the
    // delay is 4 s.
    for (const int delay : {1000, 2000}) {
        ASSERT_EQ(client.RetryDelayMs(), delay);
        Clock.Advance(delay);
        ASSERT_TRUE(WaitUntil([&] { return client.RetryPending(); }));
    }
    EXPECT_EQ(client.RetryDelayMs(), 4000);
    EXPECT_EQ(Errors(), 1) << BridgeLines.join(u'\n').toStdString();
    EXPECT_FALSE(client.IsConnected());

    // Destroying the refused bridge and clearing its lines means Errors counts only the new
    // bridge's lines.
    Bridge.reset();
    BridgeLines.clear();
    StartBridge(broker.Port(), false, QStringLiteral("post1"), QStringLiteral("right"));
    ASSERT_TRUE(WaitUntil([&] { return Bridge->Client().IsConnected(); }));
    EXPECT_EQ(Errors(), 0);
}

// One command case: the payload sent, the flag and source expected afterwards, and whether it must
// give an error line.
struct TCommandCase {
    QByteArray Payload;
    TEtatCourse Flag;
    TFlagSource Source;
    bool Error;
};

TEST_F(MqttBrokerTest, FlagCommandsWhenEnabled) {
    TMosquittoBroker broker;
    StartBridge(broker.Port(), true);
    // The probe subscribes to the flag topic only, so Has(T("flag")) means a flag document was
    // published.
    TMqttProbe probe(broker.Port(), Base + QStringLiteral("flag"));
    ASSERT_TRUE(WaitTakingCommands(probe, broker)) << broker.Log().toStdString();
    ASSERT_TRUE(probe.WaitFor([&] { return probe.Has(T("flag")); }));
    // Each command, then the state it leaves: a refused one is an error and changes nothing.
    const TCommandCase cases[] = {
        {"RED FLAG", ecRouge, fsManual, false},
        {"PURPLE", ecRouge, fsManual, true},
        {R"({"flag":"GREEN FLAG"})", ecRouge, fsManual, true},
        {"\xff\xfe\x00", ecRouge, fsManual, true},
        {QByteArray(1 << 20, 'G'), ecRouge, fsManual, true},
        {"green flag", ecVert, fsManual, false},
        {"timing", ecNull, fsTiming, false},
    };
    // The cases run in order, and each starts from the state the previous one left. The refused
    // payloads must leave the red set by "RED FLAG", and "timing" hands the flag back to timing as
    // ecNull.
    for (const TCommandCase& c : cases) {
        const int errors = Errors();
        probe.Clear();
        probe.Publish(T("cmnd/flag"), c.Payload);
        // A refused command publishes no flag, so the only thing to wait for is one more error
        // line.
        if (c.Error) {
            ASSERT_TRUE(probe.WaitFor([&] { return Errors() == errors + 1; }))
                << c.Payload.left(20).toStdString();
        } else {
            // After Clear, any flag message means an accepted command has been applied and
            // published.
            ASSERT_TRUE(probe.WaitFor([&] { return probe.Has(T("flag")); }))
                << c.Payload.left(20).toStdString();
        }
        // left(20) keeps the failure message short even for the 1 MiB payload.
        EXPECT_EQ(Controller->RaceControl().Flag(), c.Flag) << c.Payload.left(20).toStdString();
        EXPECT_EQ(Controller->RaceControl().Source(), c.Source);
    }
}

TEST_F(MqttBrokerTest, AFloodOfMalformedCommandsIsRateLimited) {
    TMosquittoBroker broker;
    StartBridge(broker.Port(), true);
    TMqttProbe probe(broker.Port(), T("event"));
    ASSERT_TRUE(WaitTakingCommands(probe, broker)) << broker.Log().toStdString();
    // The flood is far larger than the error cap, so most of it must be held back.
    constexpr int Flood = 200;
    for (int i = 0; i < Flood; ++i) {
        probe.Publish(T("cmnd/flag"), "PURPLE " + QByteArray::number(i));
    }
    // The last one's arrival: the broker keeps the order of one client's messages.
    probe.Publish(T("cmnd/flag"), "RED FLAG");
    // When the red flag is in force, all 200 malformed commands ahead of it have been handled.
    ASSERT_TRUE(probe.WaitFor([&] { return Controller->RaceControl().Flag() == ecRouge; }));
    // Within one window, no more error lines are written than the cap allows.
    EXPECT_EQ(Errors(), TMqttBridge::MaxErrorsPerSecond);
    // The window closes: one line counts the rest.
    Clock.Advance(TMqttBridge::ErrorWindowMs);
    ASSERT_EQ(Errors(), TMqttBridge::MaxErrorsPerSecond + 1);
    // The number in the summary is the flood less the lines already written, so every dropped
    // command is counted once.
    EXPECT_TRUE(BridgeLines.constLast().contains(
        QStringLiteral("%1 more malformed").arg(Flood - TMqttBridge::MaxErrorsPerSecond)))
        << BridgeLines.constLast().toStdString();
    // The next window starts afresh.
    probe.Publish(T("cmnd/flag"), "PURPLE");
    // A new window writes an error line again at once: the cap lines, the summary, then this one.
    ASSERT_TRUE(probe.WaitFor([&] { return Errors() == TMqttBridge::MaxErrorsPerSecond + 2; }));
    // Every error line also went out on the event topic.
    ASSERT_TRUE(probe.WaitFor(
        [&] { return probe.Payloads(T("event")).size() >= TMqttBridge::MaxErrorsPerSecond + 2; }));
}

TEST_F(MqttBrokerTest, TheLogsLinesGoOutOnceEach) {
    TMosquittoBroker broker;
    StartBridge(broker.Port(), true);
    QTemporaryFile out;
    ASSERT_TRUE(out.open());
    // A second handle opened by name for writing gives TEventLog a FILE* on the temporary file,
    // which the QTemporaryFile removes when it is destroyed.
    std::FILE* file = std::fopen(out.fileName().toLocal8Bit().constData(), "w");
    ASSERT_NE(file, nullptr);
    TEventLog log(file);
    // As the headless front wires them: the bridge's lines to the log, the log to the broker.
    QObject::connect(
        Bridge.get(), &TMqttBridge::Event, Bridge.get(),
        [&log](const QString& _Kind, const QStringList& _Fields) { log.Write(_Kind, _Fields); });
    // After this call, each line should reach the broker only through the log's OnWrite. The count
    // of exactly two error lines below checks that nothing went out twice.
    Bridge->TakeEventsFromLog();
    // The callback captures this and calls Bridge, so it is cleared before the test ends.
    log.OnWrite = [this](const QString& _Kind, const QStringList& _Fields) {
        Bridge->PublishEvent(_Kind, _Fields);
    };
    TMqttProbe probe(broker.Port(), T("event"));
    ASSERT_TRUE(WaitTakingCommands(probe, broker)) << broker.Log().toStdString();
    // A view's error (it never passes through the controller's signal) and a refused command.
    log.Error(QStringLiteral("Cannot open the relay board"));
    probe.Publish(T("cmnd/flag"), "PURPLE");
    QStringList texts;
    // It rebuilds the error texts from scratch on each call, so calling it again after the fixed
    // wait recounts every event received.
    const auto errorTexts = [&] {
        texts.clear();
        // The bridge's own "mqtt connected" line may come first, once.
        for (const QByteArray& event : probe.Payloads(T("event"))) {
            const QJsonObject line = Json(event);
            if (line[QStringLiteral("kind")].toString() == "error") {
                texts << line[QStringLiteral("fields")].toArray().at(0).toString();
            }
        }
        return texts.size() >= 2;
    };
    ASSERT_TRUE(probe.WaitFor(errorTexts));
    // A fixed wait leaves time for any duplicate to arrive before the final count.
    probe.WaitFor([] { return false; }, 200);
    errorTexts();
    ASSERT_EQ(texts.size(), 2) << texts.join(u'|').toStdString();
    EXPECT_EQ(texts[0], "Cannot open the relay board");
    // The error for a refused command quotes its payload.
    EXPECT_TRUE(texts[1].contains(QStringLiteral("PURPLE")));
    log.OnWrite = nullptr;
    std::fclose(file);
}

TEST_F(MqttBrokerTest, DiscoveryDescribesTheFlagAndEachRelayAndLeavesWithTheBoard) {
    // Set before StartBridge, because the options copy it there.
    Discovery = true;
    TMosquittoBroker broker;
    StartBridge(broker.Port());
    const QString flagTopic = QStringLiteral("homeassistant/sensor/marnox_post1/flag/config");
    const QString relayTopic =
        QStringLiteral("homeassistant/binary_sensor/marnox_post1/AAAAA_relay_%1/config");
    TMqttProbe probe(broker.Port(), QStringLiteral("homeassistant/#"));
    // The flag sensor and both relay configurations must all be present.
    const auto all = [&](const TMqttProbe& _Probe) {
        return _Probe.Has(flagTopic) && _Probe.Has(relayTopic.arg(1)) &&
               _Probe.Has(relayTopic.arg(2));
    };
    ASSERT_TRUE(probe.WaitFor([&] { return all(probe); }));
    // Read as a newcomer reads them: the broker's retained copies.
    TMqttProbe held(broker.Port(), QStringLiteral("homeassistant/#"));
    ASSERT_TRUE(held.WaitFor([&] { return all(held); }));
    // The device block expected, identical in all three configurations.
    const QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{QStringLiteral("marnox_post1")}},
        {QStringLiteral("name"), QStringLiteral("Marnox post1")},
        {QStringLiteral("manufacturer"), QStringLiteral("Marnox")},
        {QStringLiteral("model"), QStringLiteral("Race flag relays")},
    };
    const TMqttMessage flag = held.Last(flagTopic);
    EXPECT_TRUE(flag.Retained);
    const QJsonObject sensor = Json(flag.Payload);
    EXPECT_EQ(sensor[QStringLiteral("unique_id")].toString(), "marnox_post1_flag");
    EXPECT_EQ(sensor[QStringLiteral("state_topic")].toString(), T("flag"));
    EXPECT_EQ(sensor[QStringLiteral("value_template")].toString(), "{{ value_json.flag }}");
    EXPECT_EQ(sensor[QStringLiteral("availability_topic")].toString(), T("status"));
    EXPECT_EQ(sensor[QStringLiteral("payload_available")].toString(), "online");
    EXPECT_EQ(sensor[QStringLiteral("payload_not_available")].toString(), "offline");
    EXPECT_EQ(sensor[QStringLiteral("device")].toObject(), device);
    // Each unique_id is collected; after duplicates are removed there must still be three, so no
    // entity shares an id.
    QStringList ids{sensor[QStringLiteral("unique_id")].toString()};
    for (int n = 1; n <= 2; ++n) {
        const TMqttMessage message = held.Last(relayTopic.arg(n));
        EXPECT_TRUE(message.Retained);
        const QJsonObject relay = Json(message.Payload);
        EXPECT_EQ(relay[QStringLiteral("state_topic")].toString(),
                  T("board/AAAAA/relay/") + QString::number(n));
        EXPECT_EQ(relay[QStringLiteral("payload_on")].toString(), "ON");
        EXPECT_EQ(relay[QStringLiteral("payload_off")].toString(), "OFF");
        EXPECT_EQ(relay[QStringLiteral("availability_topic")].toString(), T("status"));
        EXPECT_EQ(relay[QStringLiteral("device")].toObject(), device);
        ids << relay[QStringLiteral("unique_id")].toString();
    }
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), 3);

    // The board leaves: its relays' configurations are emptied, the flag's stays.
    probe.Clear();
    A->Unplug();
    // Each relay configuration is deleted with an empty retained publish.
    ASSERT_TRUE(probe.WaitFor(
        [&] { return probe.Has(relayTopic.arg(1)) && probe.Has(relayTopic.arg(2)); }));
    EXPECT_TRUE(probe.Last(relayTopic.arg(1)).Payload.isEmpty());
    EXPECT_TRUE(probe.Last(relayTopic.arg(2)).Payload.isEmpty());
    // After Clear, no flag message shows that the flag's configuration was not sent again.
    EXPECT_FALSE(probe.Has(flagTopic));
    TMqttProbe late(broker.Port(), QStringLiteral("homeassistant/#"));
    ASSERT_TRUE(late.WaitFor([&] { return late.Has(flagTopic); }));
    late.WaitFor([] { return false; }, 100);
    // A newcomer receives exactly one retained configuration, the flag's.
    EXPECT_EQ(late.Messages.size(), 1U);
}

TEST_F(MqttBrokerTest, TheBrokersAclDecidesWhoCommands) {
    // The guide's configuration: a node writes its own topics, only "operator" commands.
    QFile acl;
    TMosquittoBroker broker({QStringLiteral("allow_anonymous false"),
                             QStringLiteral("password_file %DIR%/passwd"),
                             QStringLiteral("acl_file %DIR%/acl")},
                            false);
    // The ACL file is written while the broker is down, so it is in place at Start.
    acl.setFileName(broker.Path(QStringLiteral("acl")));
    ASSERT_TRUE(acl.open(QIODevice::WriteOnly));
    // %u in a pattern stands for the connecting user, so each node writes under its own name and
    // everyone may read. Only operator may write the command topics of any node.
    acl.write("pattern write marnox/%u/#\npattern read marnox/#\n"
              "user operator\ntopic write marnox/+/cmnd/#\n");
    acl.close();
    for (const char* user : {"post1", "post2", "operator"}) {
        broker.AddUser(QString::fromLatin1(user), QStringLiteral("pw"));
    }
    broker.Start();
    StartBridge(broker.Port(), true, QStringLiteral("post1"), QStringLiteral("pw"));
    TMqttProbe post2(broker.Port(), T("event"), QStringLiteral("post2"), QStringLiteral("pw"));
    // The post2 probe is used only to wait; what it waits for is the node's own subscription.
    ASSERT_TRUE(WaitTakingCommands(post2, broker)) << broker.Log().toStdString();
    // Another post's command is dropped by the broker; the node's own publishing goes on.
    post2.Publish(T("cmnd/flag"), "RED FLAG");
    // The broker logs the refused publish, which shows the command was stopped before it reached
    // the node.
    ASSERT_TRUE(post2.WaitFor([&] {
        return broker.Log().contains(QStringLiteral("Denied PUBLISH"));
    })) << broker.Log().toStdString();
    TMqttProbe op(broker.Port(), T("flag"), QStringLiteral("operator"), QStringLiteral("pw"));
    op.Publish(T("cmnd/flag"), "GREEN FLAG");
    ASSERT_TRUE(op.WaitFor([&] { return Controller->RaceControl().Flag() == ecVert; }));
    ASSERT_TRUE(op.WaitFor([&] {
        return Json(op.Last(T("flag")).Payload)[QStringLiteral("state")].toString() == "ecVert";
    }));
    EXPECT_EQ(Errors(), 0) << BridgeLines.join(u'\n').toStdString();
    // The red command never arrived: only the green one changed the flag.
    EXPECT_EQ(CountEvents(QStringLiteral("flag\tmanual\tecRouge")), 0);
}

TEST_F(MqttBrokerTest, NoCommandsUnlessEnabled) {
    TMosquittoBroker broker;
    StartBridge(broker.Port());
    // This probe listens on the event topic only, so the flag change below is what it waits for.
    TMqttProbe probe(broker.Port(), Base + QStringLiteral("event"));
    ASSERT_TRUE(WaitConnected(probe));
    probe.Publish(T("cmnd/flag"), "RED FLAG");
    // A later change the node does publish: the command, sent before it, was not taken.
    Controller->RaceControl().SetManualFlag(ecVert);
    ASSERT_TRUE(probe.WaitFor([&] { return !probe.Payloads(T("event")).isEmpty(); }));
    EXPECT_EQ(Controller->RaceControl().Flag(), ecVert);
    // The broker never logged a subscription to the command topic by the node.
    EXPECT_FALSE(broker.Log().contains(T("cmnd/flag (QoS")));
    EXPECT_EQ(Errors(), 0);
}

// The leader's topic prefix; "lead" is the Follow value passed to StartBridge below.
const QString Lead = QStringLiteral("marnox/lead/");

// It builds a leader's flag document in which only the state varies.
QByteArray LeaderFlag(const char* _State) {
    return QByteArrayLiteral(R"({"state":")") + _State +
           QByteArrayLiteral(
               R"(","flag":"","source":"timing","since":"2026-12-13T09:00:00.000Z"})");
}

TEST_F(MqttBrokerTest, AFollowerTakesTheLeadersFlagAndFallsBackToItsFailsafe) {
    // "10" becomes 10 000 ms on the manual clock, as the 9999 + 1 ms steps below show.
    ASSERT_TRUE(Controller->SetFailsafe(ecJaune, QStringLiteral("10")));
    TMosquittoBroker broker;
    // The leader as the broker holds it: online, red.
    TMqttProbe leader(broker.Port(), {});
    leader.Publish(Lead + QStringLiteral("status"), "online", true);
    leader.Publish(Lead + QStringLiteral("flag"), LeaderFlag("ecRouge"), true);
    // Reports already written are drained, so the checks below see only the relay writes the
    // leader's flag causes.
    TakeReports(A);
    StartBridge(broker.Port(), false, {}, {}, QStringLiteral("lead"));
    TRaceControl& race = Controller->RaceControl();
    ASSERT_TRUE(leader.WaitFor([&] { return race.Flag() == ecRouge; }));
    EXPECT_EQ(race.Source(), fsNetwork);
    // Red turns channel 1 on and channel 2 off, as configured in SetUp.
    EXPECT_EQ(TakeReports(A), (std::vector<std::string>{ON1, OFF2}));
    // The follower says where its flag comes from.
    TMqttProbe probe(broker.Port(), T("flag"));
    ASSERT_TRUE(probe.WaitFor([&] {
        return Json(probe.Last(T("flag")).Payload)[QStringLiteral("source")].toString() ==
               "network";
    }));

    // What a leader must never get applied: each an error, the flag in force kept.
    const QByteArray bads[] = {"RED FLAG", R"({"state":"ecViolet"})", R"({"state":3})", "[1,2]",
                               "\xff\xfe", QByteArray(1 << 20, '{')};
    for (const QByteArray& bad : bads) {
        // Each bad message falls in a fresh window, so the error cap cannot hide its line.
        Clock.Advance(TMqttBridge::ErrorWindowMs); // each in its own second: none held back
        const int errors = Errors();
        leader.Publish(Lead + QStringLiteral("flag"), bad, true);
        ASSERT_TRUE(leader.WaitFor([&] { return Errors() == errors + 1; }))
            << bad.left(20).toStdString();
        // A rejected message leaves the previous leader flag in force.
        EXPECT_EQ(race.Flag(), ecRouge);
    }
    leader.Publish(Lead + QStringLiteral("flag"), LeaderFlag("ecVert"), true);
    ASSERT_TRUE(leader.WaitFor([&] { return race.Flag() == ecVert; }));
    // Green turns channel 2 on and channel 1 off.
    EXPECT_EQ(TakeReports(A), (std::vector<std::string>{OFF1, ON2}));

    // The leader offline (its will): green for the failsafe's delay, then the failsafe.
    leader.Publish(Lead + QStringLiteral("status"), "offline", true);
    // The offline status marks the network down at once; the flag is still green, and the failsafe
    // delay has not yet run out.
    ASSERT_TRUE(leader.WaitFor([&] { return !race.NetworkUp(); }));
    Clock.Advance(9999);
    EXPECT_EQ(race.Flag(), ecVert);
    Clock.Advance(1);
    EXPECT_EQ(race.Source(), fsFailsafe);
    EXPECT_EQ(race.Flag(), ecJaune);
    // Back: its retained flag at once.
    leader.Publish(Lead + QStringLiteral("status"), "online", true);
    // Online again, the retained flag the follower already received is applied without waiting.
    ASSERT_TRUE(leader.WaitFor([&] { return race.Source() == fsNetwork; }));
    EXPECT_EQ(race.Flag(), ecVert);

    // The broker gone: the same delay, then the failsafe; back, the leader's retained flag
    // (republished by the leader: the broker kept nothing).
    broker.Kill();
    // Losing the broker marks the network down in the same way as the leader's offline status.
    ASSERT_TRUE(WaitUntil([&] { return !race.NetworkUp(); }));
    Clock.Advance(10000);
    EXPECT_EQ(race.Source(), fsFailsafe);
    broker.Start();
    // The restarted broker holds nothing, so the leader's retained messages are sent again.
    TMqttProbe again(broker.Port(), {});
    again.Publish(Lead + QStringLiteral("flag"), LeaderFlag("ecDamier"), true);
    again.Publish(Lead + QStringLiteral("status"), "online", true);
    // Whatever back-off the failed attempts reached: the next one, and so on.
    ASSERT_TRUE(again.WaitFor([&] {
        if (Bridge->Client().RetryPending()) {
            Clock.Advance(Bridge->Client().RetryDelayMs());
        }
        return race.Source() == fsNetwork;
    })) << BridgeLines.join(u'\n').toStdString();
    // The flag comes from what the leader republished, not from the green held before the broker
    // was lost.
    EXPECT_EQ(race.Flag(), ecDamier);
}

} // namespace
