#pragma once
// Hot-plug on Windows: WM_DEVICECHANGE for the HID device interface class, received by a
// hidden message-only window of our own (the core has no Qt window to register). The
// notifications are sent straight to a window procedure, not posted, so a native event
// filter on the dispatcher would never see them.
#ifdef _WIN32

#include <QByteArray>

#include "relay/hid/THidChangeNotifier.h"

class TWinDeviceNotifier : public THidChangeNotifier {
    Q_OBJECT
public:
    explicit TWinDeviceNotifier(QObject* _Parent = nullptr);
    ~TWinDeviceNotifier() override;

    bool Start() override;

    // Called by the window procedure; the path of a removed device, or empty.
    void DeviceChanged(const QByteArray& _RemovedPath);

private:
    void* FWindow = nullptr;       // HWND
    void* FRegistration = nullptr; // HDEVNOTIFY
};

#endif
