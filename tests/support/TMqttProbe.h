#pragma once
// A plain MQTT client for tests, on libmosquitto alone (not the program's client, so a fault
// there cannot hide itself): subscribes, records every message, publishes. Polled from the
// test's waits, one thread. Throws when it cannot connect.

#include <functional>
#include <map>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

struct mosquitto;

struct TMqttMessage {
    QString Topic;
    QByteArray Payload;
    bool Retained = false;
};

class TMqttProbe {
public:
    TMqttProbe(quint16 _Port, const QString& _Filter, const QString& _User = {},
               const QString& _Password = {});
    ~TMqttProbe();
    TMqttProbe(const TMqttProbe&) = delete;
    TMqttProbe& operator=(const TMqttProbe&) = delete;

    // Reads what has arrived, without waiting.
    void Poll();
    // Runs the event loop (the program's side) and polls until _Done; bounded.
    bool WaitFor(const std::function<bool()>& _Done, int _Ms = 10000);
    // The last message on _Topic (none: an empty topic).
    TMqttMessage Last(const QString& _Topic) const;
    bool Has(const QString& _Topic) const { return FLast.contains(_Topic); }
    // Every payload on _Topic in order.
    QList<QByteArray> Payloads(const QString& _Topic) const;
    void Publish(const QString& _Topic, const QByteArray& _Payload, bool _Retain = false);
    void Clear();

    std::vector<TMqttMessage> Messages;
    bool Refused = false; // the broker refused this probe's connection

private:
    mosquitto* FMosq = nullptr;
    std::map<QString, TMqttMessage> FLast;
    bool FConnacked = false;
    bool FSubscribed = false;
};
