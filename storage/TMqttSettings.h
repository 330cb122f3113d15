#pragma once
// The broker settings as the settings page edits them and the platform settings store keeps
// them, next to the timing software's address: texts as typed, judged by the MQTT layer when
// the program starts. A value it refuses stays stored as it is, so nothing typed is lost.

#include <QString>

struct TMqttSettings {
    QString Url;            // "MqttUrl": mqtt://[user@]host[:port] or mqtts://…; empty: off
    QString Node;           // "MqttNode": empty for the host name
    QString Follow;         // "MqttFollow": a leader's node; empty: this node reads timing
    QString PasswordFile;   // "MqttPasswordFile"
    QString CaFile;         // "MqttCaFile"
    bool Commands = false;  // "MqttCommands"
    bool Discovery = false; // "MqttDiscovery"

    friend bool operator==(const TMqttSettings&, const TMqttSettings&) = default;

    // What the store holds; missing values are empty or off. Reading never creates anything.
    static TMqttSettings Read();
    // Every value in one write; TStorageError when it cannot.
    void Write() const;
};
