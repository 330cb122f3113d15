/*
 * Builds a device source from three parts, any of which may be empty. The enumeration function
 * answers Enumerate, and the notifier's Changed signal is re-emitted as the source's own. Devices
 * made by the factory are owned by FDevices from Acquire until Release. Without a notifier Start
 * reports false, and without an enumeration function Enumerate answers nothing.
 */
#include "relay/hid/THidEnumeratedSource.h"

#include <algorithm>

THidEnumeratedSource::THidEnumeratedSource(TEnumerate _Enumerate,
                                           std::unique_ptr<THidChangeNotifier> _Notifier,
                                           TFactory _Factory, QObject* _Parent)
    : THidDeviceSource(_Parent), FEnumerate(std::move(_Enumerate)), FNotifier(std::move(_Notifier)),
      FFactory(std::move(_Factory)) {
    // A signal-to-signal connection: each notifier change is re-emitted with its removed paths
    // unchanged.
    if (FNotifier) {
        connect(FNotifier.get(), &THidChangeNotifier::Changed, this, &THidDeviceSource::Changed);
    }
}

THidEnumeratedSource::~THidEnumeratedSource() = default;

bool THidEnumeratedSource::Start() {
    return FNotifier ? FNotifier->Start() : false;
}

std::optional<std::vector<THidDeviceInfo>> THidEnumeratedSource::Enumerate() {
    return FEnumerate ? FEnumerate() : std::nullopt;
}

THidDevice* THidEnumeratedSource::Acquire(const THidDeviceInfo& _Info) {
    if (!FFactory) {
        return nullptr;
    }
    std::unique_ptr<THidDevice> device = FFactory(_Info);
    if (!device) {
        return nullptr;
    }
    // Kept here so that the pointer handed to the controller stays valid until Release erases it.
    FDevices.push_back(std::move(device));
    return FDevices.back().get();
}

void THidEnumeratedSource::Release(THidDevice* _Device) {
    const auto it = std::find_if(FDevices.begin(), FDevices.end(),
                                 [_Device](const auto& _D) { return _D.get() == _Device; });
    // A pointer this source never acquired, or one already released, is ignored.
    if (it != FDevices.end()) {
        FDevices.erase(it);
    }
}
