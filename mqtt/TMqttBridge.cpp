/*
 * Mirrors the controller's race state onto the broker under marnox/<node>/ and feeds broker input
 * back into race control. Outgoing state goes through Retain, which keeps FRetained as the node's
 * view of what the broker holds and publishes only changes; OnConnected republishes the whole map,
 * so anything retained while disconnected still reaches the broker. Incoming messages reach
 * OnMessage: topics under the followed leader go to OnLeaderMessage and ApplyLeader, and cmnd/flag
 * is parsed into a manual flag or a return to timing. Refused payloads pass through PayloadError's
 * one-second window so that a flood of them gives only a few error lines.
 */
#include "mqtt/TMqttBridge.h"

#include <variant>

#include "app/TMainController.h"
#include "app/TRaceControl.h"
#include "mqtt/MqttPayloads.h"
#include "relay/TBoardStatus.h"
#include "relay/TRelayList.h"

namespace {

const QString StatusTopic = QStringLiteral("status");
const QString FlagTopic = QStringLiteral("flag");
const QString LinkTopic = QStringLiteral("link");
const QString EventTopic = QStringLiteral("event");
const QString FlagCommandTopic = QStringLiteral("cmnd/flag");
const QString BoardPrefix = QStringLiteral("board/");

QByteArray LinkPayload(bool _Connected) {
    return _Connected ? QByteArrayLiteral("connected") : QByteArrayLiteral("disconnected");
}

} // namespace

TMqttBridge::TMqttBridge(TMainController& _Controller, TMqttBridgeOptions _Options, TClock& _Clock,
                         QObject* _Parent)
    : QObject(_Parent), FController(_Controller), FOptions(std::move(_Options)),
      FFlagSince(QDateTime::currentDateTimeUtc()) {
    // A copy of the client options with the node's will added: if the node vanishes without a
    // goodbye, the broker retains "offline" on its status topic.
    TMqttClientOptions client = FOptions.Client;
    client.WillTopic = Topic(StatusTopic);
    client.WillPayload = QByteArrayLiteral("offline");
    if (client.ClientId.isEmpty()) {
        client.ClientId = QStringLiteral("marnox-") + FOptions.Node;
    }
    FClient = std::make_unique<TMqttClient>(std::move(client), _Clock);
    FErrorWindow = _Clock.CreateTimer();
    FErrorWindow->SetSingleShot(true);
    FErrorWindow->SetInterval(ErrorWindowMs);
    // The window is single-shot and starts at the first refused payload. For example, 8 bad
    // payloads within one second give 5 error lines, then "3 more malformed MQTT payloads refused
    // in 1000 ms" when it expires, and both counters reset.
    connect(FErrorWindow.get(), &TClockTimer::Timeout, this, [this] {
        if (FSuppressedErrors > 0) {
            Error(QStringLiteral("%1 more malformed MQTT payloads refused in %2 ms")
                      .arg(FSuppressedErrors)
                      .arg(ErrorWindowMs));
        }
        FWindowErrors = 0;
        FSuppressedErrors = 0;
    });
    connect(FClient.get(), &TMqttClient::Connected, this, &TMqttBridge::OnConnected);
    // Leader state is dropped on every disconnection, so nothing read from the old connection is
    // applied until the leader's retained status and flag arrive again.
    connect(FClient.get(), &TMqttClient::Disconnected, this, [this] {
        Q_EMIT Event(QStringLiteral("mqtt"), {QStringLiteral("disconnected")});
        if (!FOptions.Follow.isEmpty()) {
            // What the broker said of the leader is stale now; its retained state comes again.
            FLeaderOnline = false;
            FLeaderFlag.reset();
            FController.RaceControl().NetworkLost();
        }
    });
    connect(FClient.get(), &TMqttClient::Failed, this, &TMqttBridge::Error);
    connect(FClient.get(), &TMqttClient::MessageReceived, this,
            [this](const QString& _Topic, const QByteArray& _Payload, bool /*_Retained*/) {
                OnMessage(_Topic, _Payload);
            });

    TRaceControl& race = FController.RaceControl();
    connect(&race, &TRaceControl::FlagChanged, this, &TMqttBridge::OnFlagChanged);
    connect(&race, &TRaceControl::TimingChanged, this, &TMqttBridge::OnTimingChanged);
    connect(&FController, &TMainController::Event, this, &TMqttBridge::PublishEvent);
    if (TRelayList* list = FController.RelayListObject()) {
        connect(list, &TRelayList::BoardsChanged, this, &TMqttBridge::UpdateBoards);
    }
    if (FOptions.Commands) {
        // The client keeps each filter and subscribes again on every connection, so subscribing
        // before Start is enough.
        FClient->Subscribe(Topic(FlagCommandTopic));
    }
    if (!FOptions.Follow.isEmpty()) {
        FClient->Subscribe(LeaderTopic(StatusTopic));
        FClient->Subscribe(LeaderTopic(FlagTopic));
    }
    // Seeded before any connection: Retain's publish fails while disconnected, so these entries
    // first go out from OnConnected.
    FRetained[Topic(StatusTopic)] = QByteArrayLiteral("online");
    FRetained[Topic(FlagTopic)] = FlagPayload(race.Flag(), race.Source(), FFlagSince);
    FRetained[Topic(LinkTopic)] = LinkPayload(race.LinkConnected());
    if (FOptions.Discovery) {
        FRetained[DiscoveryFlagTopic(FOptions.Node)] = DiscoveryFlagConfig(FOptions.Node);
    }
    UpdateBoards();
}

TMqttBridge::~TMqttBridge() = default;

QString TMqttBridge::Topic(const QString& _Sub) const {
    return QStringLiteral("marnox/") + FOptions.Node + u'/' + _Sub;
}

QString TMqttBridge::LeaderTopic(const QString& _Sub) const {
    return QStringLiteral("marnox/") + FOptions.Follow + u'/' + _Sub;
}

void TMqttBridge::Start() {
    FClient->Start();
}

void TMqttBridge::Stop() {
    FClient->Stop(Topic(StatusTopic), QByteArrayLiteral("offline"));
}

void TMqttBridge::OnConnected() {
    Q_EMIT Event(QStringLiteral("mqtt"),
                 {QStringLiteral("connected"),
                  FClient->Options().Host + u':' + QString::number(FClient->Options().Port)});
    // Every retained topic is republished in the map's topic order, including board topics set
    // while offline.
    for (const auto& [topic, payload] : FRetained) {
        FClient->Publish(topic, payload, true);
    }
}

// An unchanged payload is not sent again. An empty payload is MQTT's way of removing a retained
// message, and it is sent only for a topic the node actually holds. The map is updated even when
// the publish fails, because the next connection republishes it.
void TMqttBridge::Retain(const QString& _Topic, const QByteArray& _Payload) {
    const auto found = FRetained.find(_Topic);
    if (_Payload.isEmpty()) {
        if (found == FRetained.end()) {
            return;
        }
        FRetained.erase(found);
    } else {
        if (found != FRetained.end() && found->second == _Payload) {
            return;
        }
        FRetained[_Topic] = _Payload;
    }
    FClient->Publish(_Topic, _Payload, true);
}

void TMqttBridge::OnFlagChanged() {
    const TRaceControl& race = FController.RaceControl();
    // The timestamp resets on every FlagChanged signal and is kept for later documents.
    FFlagSince = QDateTime::currentDateTimeUtc();
    Retain(Topic(FlagTopic), FlagPayload(race.Flag(), race.Source(), FFlagSince));
}

void TMqttBridge::OnTimingChanged() {
    Retain(Topic(LinkTopic), LinkPayload(FController.RaceControl().LinkConnected()));
}

void TMqttBridge::UpdateBoards() {
    // One identifier (as a topic level), one set of topics: the listed board when there is one
    // (a second board with its identifier is ignored), else the first seen.
    std::map<QString, const TBoardStatus*> byId;
    // The map holds pointers into this local copy, so both live only within this call.
    const std::vector<TBoardStatus> boards = FController.Boards();
    for (const TBoardStatus& board : boards) {
        if (board.Id.isEmpty()) {
            continue;
        }
        // Different identifiers can share one topic level. For example, "A/B" and "A+B" both
        // become "A_B". The first one seen is kept unless a later listed board replaces it.
        auto [it, added] = byId.emplace(BoardTopicLevel(board.Id), &board);
        if (!added && board.State == bsListed) {
            it->second = &board;
        }
    }
    std::map<QString, QByteArray> wanted;
    for (const auto& [id, board] : byId) {
        const QString base = Topic(BoardPrefix + id);
        wanted[base] = BoardPayload(board->RelayCount(), board->Libelle, board->State == bsListed);
        // Relays are numbered from 1, and relay n is bit n-1. With 3 relays and a mask of 0b101,
        // relay/1 is ON, relay/2 is OFF and relay/3 is ON. Relay states are published only when a
        // mask was read, while discovery entries are published for each relay regardless.
        for (int n = 1; n <= board->RelayCount(); ++n) {
            if (board->Relays) {
                wanted[base + QStringLiteral("/relay/") + QString::number(n)] =
                    (*board->Relays >> (n - 1)) & 1U ? QByteArrayLiteral("ON")
                                                     : QByteArrayLiteral("OFF");
            }
            if (FOptions.Discovery) {
                wanted[DiscoveryRelayTopic(FOptions.Node, board->Id, n)] =
                    DiscoveryRelayConfig(FOptions.Node, board->Id, n);
            }
        }
    }
    // What a board that left (or lost relays) had on the broker is emptied.
    const QString boardTopics = Topic(BoardPrefix);
    // This prefix matches only this node's relay discovery configs. The flag sensor lives under
    // homeassistant/sensor and is never removed here.
    const QString relays = QStringLiteral("homeassistant/binary_sensor/marnox_") + FOptions.Node;
    QStringList gone;
    for (const auto& [topic, payload] : FRetained) {
        if ((topic.startsWith(boardTopics) || topic.startsWith(relays + u'/')) &&
            !wanted.contains(topic)) {
            gone.append(topic);
        }
    }
    // Stale topics are emptied before the wanted ones are written. Retain skips any wanted topic
    // whose payload is unchanged.
    for (const QString& topic : gone) {
        Retain(topic, {});
    }
    for (const auto& [topic, payload] : wanted) {
        Retain(topic, payload);
    }
}

// Events are not retained, and one published while disconnected is lost.
void TMqttBridge::PublishEvent(const QString& _Kind, const QStringList& _Fields) {
    FClient->Publish(Topic(EventTopic),
                     EventPayload(QDateTime::currentDateTimeUtc(), _Kind, _Fields), false);
}

void TMqttBridge::TakeEventsFromLog() {
    // From here on the log sends this bridge's Event lines back through PublishEvent, so Error
    // must not also publish them, or each line would go out twice.
    disconnect(&FController, &TMainController::Event, this, &TMqttBridge::PublishEvent);
    FLogPublishes = true;
}

void TMqttBridge::Error(const QString& _Text) {
    Q_EMIT Event(QStringLiteral("error"), {_Text});
    if (!FLogPublishes) {
        PublishEvent(QStringLiteral("error"), {_Text});
    }
}

void TMqttBridge::PayloadError(const QString& _Text) {
    // A flood (a script gone wrong, a hostile client) must not become a flood of lines.
    if (!FErrorWindow->IsActive()) {
        FErrorWindow->Start();
    }
    if (FWindowErrors < MaxErrorsPerSecond) {
        ++FWindowErrors;
        Error(_Text);
    } else {
        ++FSuppressedErrors;
    }
}

void TMqttBridge::OnLeaderMessage(const QString& _Sub, const QByteArray& _Payload) {
    if (_Sub == StatusTopic) {
        // "offline" (the leader's will or goodbye) or emptied: gone.
        FLeaderOnline = _Payload == "online";
    } else {
        QString error;
        const std::optional<TEtatCourse> flag = ParseFlagPayload(_Payload, &error);
        if (!flag) {
            // Nothing applies from it: the flag in force stays.
            if (!_Payload.isEmpty()) {
                PayloadError(error);
            }
            return;
        }
        FLeaderFlag = flag;
    }
    ApplyLeader();
}

// If the leader is online but no flag has been read yet, nothing is applied. If it is offline,
// race control hears that the network is lost, even when a flag is known.
void TMqttBridge::ApplyLeader() {
    TRaceControl& race = FController.RaceControl();
    if (FLeaderOnline && FLeaderFlag) {
        race.NetworkFlagRead(*FLeaderFlag);
    } else if (!FLeaderOnline) {
        race.NetworkLost();
    }
}

void TMqttBridge::OnMessage(const QString& _Topic, const QByteArray& _Payload) {
    if (!FOptions.Follow.isEmpty()) {
        // The prefix is "marnox/<leader>/", so the remainder is, for example, "status" or "flag".
        // Anything other than status is read as a flag document.
        const QString prefix = LeaderTopic(QString());
        if (_Topic.startsWith(prefix)) {
            OnLeaderMessage(_Topic.mid(prefix.size()), _Payload);
            return;
        }
    }
    // With commands disabled, any other message is ignored without an error.
    if (!FOptions.Commands || _Topic != Topic(FlagCommandTopic)) {
        return;
    }
    QString error;
    const std::optional<TFlagCommand> command = ParseFlagCommand(_Payload, &error);
    if (!command) {
        PayloadError(error);
        return;
    }
    TRaceControl& race = FController.RaceControl();
    // The variant holds either a named flag, which becomes a manual flag, or TReturnToTiming.
    if (const auto* flag = std::get_if<TEtatCourse>(&*command)) {
        race.SetManualFlag(*flag);
    } else {
        race.ReturnToTiming();
    }
}
