#pragma once
// The command line's and the settings page's MQTT options made the bridge's, checked before
// anything starts.

#include <optional>

#include <QString>

#include "app/TCommandLine.h"
#include "mqtt/TMqttBridge.h"
#include "storage/TMqttSettings.h"

// None with *_Error empty: no --mqtt (and no option that needs it). None with *_Error set: the
// line's error (exit 2). _HostName is the default node name's source.
std::optional<TMqttBridgeOptions>
MqttBridgeOptionsFromLine(const TCommandLine& _Line, const QString& _HostName, QString* _Error);

// The settings page's values alone: empty when they are usable (or MQTT is off), else why not,
// in the page's words.
QString CheckMqttSettings(const TMqttSettings& _Stored, const QString& _HostName);

// A run's options: each option given on the line overrides its stored value (a demo ignores the
// stored ones). *_Error: the line's error (exit 2). *_StoredNote: stored values that cannot be
// used (MQTT stays off, the values stay as they are) or that the line set aside; for the log.
std::optional<TMqttBridgeOptions> MqttBridgeOptionsForRun(const TCommandLine& _Line,
                                                          const TMqttSettings& _Stored,
                                                          const QString& _HostName, QString* _Error,
                                                          QString* _StoredNote);
