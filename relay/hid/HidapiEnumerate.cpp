#include "relay/hid/HidapiEnumerate.h"

#include <hidapi.h>

#include "relay/hid/HidLog.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX // keep std::min and std::max usable
#endif
#include <windows.h>
// windows.h first; hidsdi.h brings hidusage.h and hidpi.h in the order they need.
#include <hidsdi.h>
#endif

namespace {

QString Text(const wchar_t* _Text) {
    return _Text != nullptr ? QString::fromWCharArray(_Text) : QString();
}

#ifdef _WIN32
// hidapi's Windows backend reads the product string at enumeration and leaves it empty when
// that read fails (a busy device); the boards name their size there, so ask the driver once
// more, with no access rights needed, before taking the board as a two-relay one.
QString WindowsProductString(const char* _Path) {
    HANDLE h = CreateFileA(_Path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return {};
    }
    wchar_t text[127] = {}; // the longest USB string descriptor, in characters
    const bool ok = HidD_GetProductString(h, text, sizeof text) != FALSE;
    CloseHandle(h);
    return ok ? QString::fromWCharArray(text) : QString();
}
#endif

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
#ifdef _WIN32
        if (info.Product.isEmpty()) {
            info.Product = WindowsProductString(d->path);
        }
#endif
        info.SerialNumber = Text(d->serial_number);
        info.UsagePage = d->usage_page;
        info.Usage = d->usage;
        info.InterfaceNumber = d->interface_number;
        devices.push_back(std::move(info));
    }
    hid_free_enumeration(list);
    return devices;
}
