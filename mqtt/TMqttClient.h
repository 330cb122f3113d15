#pragma once
// One connection to an MQTT broker through libmosquitto, driven by the program's event loop:
// its socket watched by QSocketNotifiers, its housekeeping (keep-alive) on a clock timer. One
// thread, no locks, nothing that waits: an attempt is a non-blocking connect (the host name
// looked up by QHostInfo first) whose outcome arrives as socket events. A broker that is down,
// goes away or refuses the node is tried again after 1 s, doubling up to 30 s, reset by a
// connection the broker accepted.

#include <memory>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "common/TClock.h"

class QSocketNotifier;
struct mosquitto;
struct mosquitto_message;

struct TMqttClientOptions {
    QString Host;
    quint16 Port = 1883;
    bool Tls = false;
    QString CaFile; // TLS: empty for the system's CA store
    QString User;   // empty: anonymous
    QString Password;
    QString ClientId;
    // The broker publishes this (retained) when the connection is lost without a goodbye.
    QString WillTopic;
    QByteArray WillPayload;
    int KeepAliveS = 30;
};

class TMqttClient : public QObject {
    Q_OBJECT

public:
    static constexpr int FirstRetryMs = 1000;
    static constexpr int MaxRetryMs = 30000;
    static constexpr int MiscIntervalMs = 1000;

    // The retry and keep-alive timers count on _Clock.
    explicit TMqttClient(TMqttClientOptions _Options, TClock& _Clock = TClock::System(),
                         QObject* _Parent = nullptr);
    ~TMqttClient() override;

    // The first attempt, at once; later ones follow by themselves.
    void Start();
    // Says goodbye (after _LastTopic/_LastPayload, retained, when given) and stops retrying.
    void Stop(const QString& _LastTopic = {}, const QByteArray& _LastPayload = {});

    bool IsConnected() const { return FConnected; }
    // The delay of the attempt waiting (or of the last one scheduled).
    int RetryDelayMs() const { return FScheduledMs; }
    bool RetryPending() const { return FRetry->IsActive(); }
    // Attempts made so far (a name lookup included).
    int Attempts() const { return FAttempts; }
    const TMqttClientOptions& Options() const { return FOptions; }

    // Queued for the broker (QoS 0); false when not connected (nothing is kept: the owner
    // publishes its state again at Connected).
    bool Publish(const QString& _Topic, const QByteArray& _Payload, bool _Retain);
    // Kept across reconnections: subscribed again at each.
    void Subscribe(const QString& _Filter);

Q_SIGNALS:
    // The broker accepted the connection; publish the retained state now.
    void Connected();
    // A connection the broker had accepted is gone.
    void Disconnected();
    // An attempt failed or the broker refused the node; each different text once until a
    // connection succeeds.
    void Failed(const QString& _Text);
    void MessageReceived(const QString& _Topic, const QByteArray& _Payload, bool _Retained);

private:
    static void OnConnect(mosquitto* _Mosq, void* _Self, int _Rc);
    static void OnDisconnect(mosquitto* _Mosq, void* _Self, int _Rc);
    static void OnMessage(mosquitto* _Mosq, void* _Self, const mosquitto_message* _Message);
    static void OnLog(mosquitto* _Mosq, void* _Self, int _Level, const char* _Text);
    // What a failed attempt says, with the TLS library's reason when there is one.
    QString FailureText(int _Rc) const;

    void Attempt();
    void ConnectTo(const QString& _Address);
    void Watch();
    void DropNotifiers();
    // The socket closed (by libmosquitto or us): notifiers gone, the next attempt scheduled.
    void Lost(const QString& _Why);
    void Report(const QString& _Text);
    void AfterIo(int _Rc);
    void UpdateWrite();
    void ReadReady();
    void WriteReady();
    void Misc();

    TMqttClientOptions FOptions;
    TClock& FClock;
    mosquitto* FMosq = nullptr;
    std::unique_ptr<TClockTimer> FRetry;
    std::unique_ptr<TClockTimer> FMisc;
    QSocketNotifier* FReadNotifier = nullptr;
    QSocketNotifier* FWriteNotifier = nullptr;
    QStringList FFilters;
    QString FLastFailure;
    QString FTlsError;           // the TLS library's last complaint during this attempt
    int FRetryMs = FirstRetryMs; // the next delay
    int FScheduledMs = 0;
    int FAttempts = 0;
    int FLookupId = -1;
    bool FStarted = false;
    bool FConnected = false;
    bool FRefused = false; // the broker answered the last CONNECT with a refusal
};
