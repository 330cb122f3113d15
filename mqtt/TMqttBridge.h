#pragma once
// The node on the broker: what the controller knows, published under marnox/<node>/ and kept
// there (retained) so a dashboard or another post that comes later reads the state at once;
// with commands enabled, the operator's flag taken from marnox/<node>/cmnd/flag.
//
//   status                  online | offline (the broker's last will when the node vanishes)
//   flag                    {"state","flag","source","since"}
//   link                    connected | disconnected (the timing link)
//   board/<ID>              {"channels","label","listed"}; emptied when the board leaves
//   board/<ID>/relay/<n>    ON | OFF as read back; emptied with the board
//   event                   each event-log line as {"time","kind","fields"} (not retained)
//
// With discovery, Home Assistant's configurations too: homeassistant/sensor/marnox_<node>/flag
// and homeassistant/binary_sensor/marnox_<node>/<ID>_relay_<n> (…/config), emptied with the
// board.
//
// Everything retained is published again at every connection: a broker restarted without
// persistence has it back as soon as the node reconnects.

#include <map>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include "common/RaceTypes.h"
#include "common/TClock.h"
#include "mqtt/TMqttClient.h"

class TMainController;

struct TMqttBridgeOptions {
    QString Node;
    bool Commands = false;  // take cmnd/flag from the broker
    QString Follow;         // a leader's node: its flag is this node's (source network)
    bool Discovery = false; // Home Assistant's retained configurations
    TMqttClientOptions Client;
};

class TMqttBridge : public QObject {
    Q_OBJECT

public:
    // Watches _Controller (after its FormCreate); connects at Start.
    TMqttBridge(TMainController& _Controller, TMqttBridgeOptions _Options,
                TClock& _Clock = TClock::System(), QObject* _Parent = nullptr);
    ~TMqttBridge() override;

    void Start();
    // Publishes offline and says goodbye (the program's clean end).
    void Stop();

    QString Topic(const QString& _Sub) const;
    TMqttClient& Client() { return *FClient; }

    // An event-log line of the node's own (the controller's arrive through its signal).
    void PublishEvent(const QString& _Kind, const QStringList& _Fields);
    // The front's event log hands every line it writes to PublishEvent (its own errors
    // included): the controller's signal is no longer taken, and the bridge's errors go out
    // only through the log, each once.
    void TakeEventsFromLog();

    // Malformed commands and unreadable leader flags: this many error lines a second, then
    // one line saying how many more were refused.
    static constexpr int MaxErrorsPerSecond = 5;
    static constexpr int ErrorWindowMs = 1000;

Q_SIGNALS:
    // The bridge's own lines for the event log: mqtt connected|disconnected|… and errors.
    void Event(const QString& _Kind, const QStringList& _Fields);

private:
    void OnConnected();
    void OnFlagChanged();
    void OnTimingChanged();
    void UpdateBoards();
    void OnMessage(const QString& _Topic, const QByteArray& _Payload);
    void OnLeaderMessage(const QString& _Sub, const QByteArray& _Payload);
    void ApplyLeader();
    QString LeaderTopic(const QString& _Sub) const;
    // _Topic kept retained with _Payload, or emptied (an empty _Payload); sent when it changes.
    void Retain(const QString& _Topic, const QByteArray& _Payload);
    void Error(const QString& _Text);
    // A refused payload's error, within the rate.
    void PayloadError(const QString& _Text);

    TMainController& FController;
    TMqttBridgeOptions FOptions;
    std::unique_ptr<TMqttClient> FClient;
    std::unique_ptr<TClockTimer> FErrorWindow;
    int FWindowErrors = 0;
    int FSuppressedErrors = 0;
    bool FLogPublishes = false;
    QDateTime FFlagSince;
    // The leader as the broker tells it: its status and its last readable flag.
    bool FLeaderOnline = false;
    std::optional<TEtatCourse> FLeaderFlag;
    // What the node holds retained on the broker, by full topic (an empty payload is not
    // kept: it is the removal).
    std::map<QString, QByteArray> FRetained;
};
