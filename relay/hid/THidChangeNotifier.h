#pragma once
// Tells that the system's HID devices may have changed (udev on Linux, WM_DEVICECHANGE on
// Windows). A trigger only: the list itself always comes from a fresh enumeration.

#include <QByteArray>
#include <QList>
#include <QObject>

class THidChangeNotifier : public QObject {
    Q_OBJECT
public:
    explicit THidChangeNotifier(QObject* _Parent = nullptr) : QObject(_Parent) {}

    // False when notifications cannot be had; enumeration still works then.
    virtual bool Start() = 0;

Q_SIGNALS:
    // Once per wake-up that carried at least one event; _GonePaths as in
    // THidDeviceSource::Changed.
    void Changed(const QList<QByteArray>& _GonePaths);
};
