/*
 * Gates the backends' feature requests on the controller's bookkeeping and tells the controller of
 * each set, whether it succeeded or not.
 */
#include "relay/hid/THidDevice.h"

#include "relay/hid/THidDeviceController.h"

THidDevice::THidDevice(THidDeviceInfo _Info) : FInfo(std::move(_Info)) {}

THidDevice::~THidDevice() = default;

bool THidDevice::GetFeature(std::span<std::uint8_t> _Report) {
    // An empty span has no report-number byte, so it is refused before reaching the backend.
    if (!FPluggedIn || !FCheckedOut || _Report.empty()) {
        return false;
    }
    return DoGetFeature(_Report);
}

bool THidDevice::SetFeature(std::span<const std::uint8_t> _Report) {
    if (!FPluggedIn || !FCheckedOut || _Report.empty()) {
        return false;
    }
    const bool ok = DoSetFeature(_Report);
    // Only a device the controller still tracks reports its sends.
    if (FController != nullptr) {
        FController->NotifyReportSent(this, _Report, ok);
    }
    return ok;
}
