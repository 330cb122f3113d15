#pragma once
// Where devices come from: the system's HID devices, or simulated boards. The controller
// asks a source for its list whenever the source says it changed, and diffs by path.

#include <optional>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QObject>

#include "relay/hid/THidDevice.h"

class THidDeviceSource : public QObject {
    Q_OBJECT
public:
    explicit THidDeviceSource(QObject* _Parent = nullptr) : QObject(_Parent) {}

    // Starts watching for changes. Called once, before the first Enumerate, so that nothing
    // plugged in between the two is missed. False when changes will not be reported.
    virtual bool Start() = 0;

    // Every device present now, or nothing when the source could not tell (the controller
    // then keeps what it knows).
    virtual std::optional<std::vector<THidDeviceInfo>> Enumerate() = 0;

    // The device object for an entry of the last enumeration, or null. The source keeps it
    // alive until Release.
    virtual THidDevice* Acquire(const THidDeviceInfo& _Info) = 0;

    // The controller is done with the device (unplugged and handed back, or shutting down).
    virtual void Release(THidDevice* _Device) = 0;

Q_SIGNALS:
    // The set of devices may have changed. _GonePaths lists paths known to have been
    // removed since the last signal: a device re-plugged under the same path before the next
    // enumeration must still be reported as removed, then arrived.
    void Changed(const QList<QByteArray>& _GonePaths);
};
