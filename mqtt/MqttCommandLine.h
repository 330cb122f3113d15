#pragma once
// The command line's MQTT options made the bridge's, checked before anything starts.

#include <optional>

#include <QString>

#include "app/TCommandLine.h"
#include "mqtt/TMqttBridge.h"

// None with *_Error empty: no --mqtt (and no option that needs it). None with *_Error set: the
// line's error (exit 2). _HostName is the default node name's source.
std::optional<TMqttBridgeOptions>
MqttBridgeOptionsFromLine(const TCommandLine& _Line, const QString& _HostName, QString* _Error);
