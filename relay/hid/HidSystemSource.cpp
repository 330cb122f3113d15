// The platform's HID source, apart from THidEnumeratedSource so that tests can build
// sources of their own without the platform's parts.
#include "relay/hid/HidapiEnumerate.h"
#include "relay/hid/THidEnumeratedSource.h"
#include "relay/hid/THidapiDevice.h"
#include "relay/hid/THidapiLibrary.h"

#ifdef _WIN32
#include "relay/hid/TWinDeviceNotifier.h"
using TPlatformNotifier = TWinDeviceNotifier;
#else
#include "relay/hid/TUdevMonitor.h"
using TPlatformNotifier = TUdevMonitor;
#endif

std::unique_ptr<THidDeviceSource> CreateSystemHidSource() {
    // The enumeration keeps hidapi initialised for as long as the source lives.
    return std::make_unique<THidEnumeratedSource>(
        [library = THidapiLibrary::Acquire()] { return HidapiEnumerate(); },
        std::make_unique<TPlatformNotifier>(),
        [](const THidDeviceInfo& _Info) { return std::make_unique<THidapiDevice>(_Info); });
}
