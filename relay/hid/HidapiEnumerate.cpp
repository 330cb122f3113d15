#include "relay/hid/HidapiEnumerate.h"

#include <hidapi.h>

#include "relay/hid/HidLog.h"

namespace {

QString Text(const wchar_t* _Text) {
    return _Text != nullptr ? QString::fromWCharArray(_Text) : QString();
}

} // namespace

std::optional<std::vector<THidDeviceInfo>> HidapiEnumerate() {
    hid_device_info* list = hid_enumerate(0, 0);
    if (list == nullptr) {
        // Null is also the answer when no HID device is plugged in at all; hidapi tells the
        // two apart only by its message. Taking a failure for "none" would drop every board.
        const QString error = Text(hid_error(nullptr));
        if (error.isEmpty() || error.startsWith(QLatin1String("No HID devices")) ||
            error == QLatin1String("Success")) {
            return std::vector<THidDeviceInfo>{};
        }
        qCWarning(lcHid) << "hid_enumerate failed:" << error;
        return std::nullopt;
    }

    std::vector<THidDeviceInfo> devices;
    for (const hid_device_info* d = list; d != nullptr; d = d->next) {
        if (d->path == nullptr) {
            continue; // nothing to open it by
        }
        THidDeviceInfo info;
#ifdef _WIN32
        // Interface paths are case-insensitive; removal notices spell them differently.
        info.Path = QByteArray(d->path).toLower();
#else
        info.Path = QByteArray(d->path);
#endif
        info.VendorID = d->vendor_id;
        info.ProductID = d->product_id;
        info.ReleaseNumber = d->release_number;
        info.Manufacturer = Text(d->manufacturer_string);
        info.Product = Text(d->product_string);
        info.SerialNumber = Text(d->serial_number);
        info.UsagePage = d->usage_page;
        info.Usage = d->usage;
        info.InterfaceNumber = d->interface_number;
        devices.push_back(std::move(info));
    }
    hid_free_enumeration(list);
    return devices;
}
