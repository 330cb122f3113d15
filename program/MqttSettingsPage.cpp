/*
 * Fills the window's broker box with the stored settings, and shows _Note in it as an error when
 * there is one. Each Changed signal from the box is checked by CheckMqttSettings against this
 * machine's host name. An error goes to the box; a demo run only shows the demo note; otherwise
 * the settings are written and the box says they are stored.
 */
#include "program/MqttSettingsPage.h"

#include <exception>

#include <QSysInfo>

#include "mqtt/MqttCommandLine.h"
#include "ui/TMqttSettingsBox.h"
#include "ui/TfrmMainFMX.h"

void ShowMqttSettings(TfrmMainFMX& _Window, const TMqttSettings& _Stored, const QString& _Note,
                      bool _Write) {
    TMqttSettingsBox& box = *_Window.gboxMqtt;
    box.SetSettings(_Stored);
    if (!_Note.isEmpty()) {
        box.SetStatus(_Note, true);
    }
    // The lambda holds references to the box and the window. With the window as the context
    // object, the connection ends when the window is destroyed, so both references are used only
    // while the window lives.
    QObject::connect(&box, &TMqttSettingsBox::Changed, &_Window,
                     [&box, &_Window, _Write](const TMqttSettings& _Settings) {
                         const QString error =
                             CheckMqttSettings(_Settings, QSysInfo::machineHostName());
                         if (!error.isEmpty()) {
                             box.SetStatus(error, true);
                             return;
                         }
                         if (!_Write) {
                             box.SetNote(TMqttSettingsBox::TMqttNote::mnDemo);
                             return;
                         }
                         // Write reports failure by a std::exception. The error goes to the box
                         // and to the window's RaiseError, and the stored-note is not shown.
                         try {
                             _Settings.Write();
                         } catch (const std::exception& e) {
                             const QString text =
                                 QStringLiteral("Cannot store the MQTT settings: %1")
                                     .arg(QString::fromUtf8(e.what()));
                             box.SetStatus(text, true);
                             _Window.RaiseError(text);
                             return;
                         }
                         box.SetNote(TMqttSettingsBox::TMqttNote::mnStored);
                     });
}
