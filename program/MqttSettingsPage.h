#pragma once
// The settings page's broker section on the window front: filled with the stored values; an
// edit is judged by the MQTT layer and stored when it can be used, else the page says why and
// the store keeps what it had. Changes apply at the next start: the run's connection is not
// torn down under the operator.

#include <QString>

#include "storage/TMqttSettings.h"

class TfrmMainFMX;

// _Note: what the run could not use of _Stored (shown as an error until the next edit).
// _Write false (the demo): edits are judged, never stored.
void ShowMqttSettings(TfrmMainFMX& _Window, const TMqttSettings& _Stored, const QString& _Note,
                      bool _Write);
