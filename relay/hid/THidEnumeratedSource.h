#pragma once
// A source made of three parts: an enumeration function, a change notifier and a device
// factory. The system's source is hid_enumerate + the udev monitor (or WM_DEVICECHANGE) +
// the hidapi device; tests put scripted parts in their place.

#include <functional>
#include <memory>

#include "relay/hid/THidChangeNotifier.h"
#include "relay/hid/THidDeviceSource.h"

class THidEnumeratedSource : public THidDeviceSource {
    Q_OBJECT
public:
    using TEnumerate = std::function<std::optional<std::vector<THidDeviceInfo>>()>;
    using TFactory = std::function<std::unique_ptr<THidDevice>(const THidDeviceInfo&)>;

    THidEnumeratedSource(TEnumerate _Enumerate, std::unique_ptr<THidChangeNotifier> _Notifier,
                         TFactory _Factory, QObject* _Parent = nullptr);
    ~THidEnumeratedSource() override;

    bool Start() override;
    std::optional<std::vector<THidDeviceInfo>> Enumerate() override;
    THidDevice* Acquire(const THidDeviceInfo& _Info) override;
    void Release(THidDevice* _Device) override;

    // Devices acquired and not yet released.
    int HeldCount() const { return static_cast<int>(FDevices.size()); }

private:
    TEnumerate FEnumerate;
    std::unique_ptr<THidChangeNotifier> FNotifier;
    TFactory FFactory;
    std::vector<std::unique_ptr<THidDevice>> FDevices;
};

// The platform's source: hidapi for enumeration and I/O, udev (Linux) or WM_DEVICECHANGE
// (Windows) for changes.
std::unique_ptr<THidDeviceSource> CreateSystemHidSource();
