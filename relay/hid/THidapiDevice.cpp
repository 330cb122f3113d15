/*
 * Implements feature-report I/O on a hidapi handle and the platform lookup of a device's
 * feature-report length. The first feature request opens the handle by path, and it stays open
 * until Close. The length reader is run again until it first succeeds, and its answer is then
 * cached. Each device holds a share of the hidapi library, so hid_exit cannot run while the device
 * exists.
 */
#include "relay/hid/THidapiDevice.h"

#include <hidapi.h>

#include "relay/hid/HidLog.h"
#include "relay/hid/THidapiLibrary.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX // keep std::min and std::max usable
#endif
#include <windows.h>
// windows.h first; hidsdi.h brings hidusage.h and hidpi.h in the order they need.
#include <hidsdi.h>
#else
#include "relay/hid/HidReportDescriptor.h"
#include "relay/hid/HidrawDescriptor.h"
#endif

namespace {

// Converts a hidapi error text, which may be null, to a QString; null gives the empty string.
QString Text(const wchar_t* _Text) {
    return _Text != nullptr ? QString::fromWCharArray(_Text) : QString();
}

} // namespace

// An empty reader falls back to PlatformFeatureReportByteLength.
THidapiDevice::THidapiDevice(THidDeviceInfo _Info, TLengthReader _ReadLength)
    : THidDevice(std::move(_Info)), FLibrary(THidapiLibrary::Acquire()),
      FReadLength(_ReadLength ? std::move(_ReadLength) : PlatformFeatureReportByteLength) {}

THidapiDevice::~THidapiDevice() {
    // The handle is closed here in the body, before FLibrary is destroyed with the other members,
    // so hid_close comes before any hid_exit.
    THidapiDevice::Close();
}

int THidapiDevice::FeatureReportByteLength() {
    // The descriptor cannot change while the device stays plugged in: read it once it reads.
    if (!FLength) {
        // A failed read leaves FLength empty, so the next call tries again; until then the length
        // is reported as 0.
        FLength = FReadLength(Path());
    }
    return FLength.value_or(0);
}

bool THidapiDevice::Open() {
    if (FHandle != nullptr) {
        return true;
    }
    FHandle = hid_open_path(Path().constData());
    if (FHandle == nullptr) {
        qCWarning(lcHid) << "cannot open" << Path() << Text(hid_error(nullptr));
        return false;
    }
    return true;
}

bool THidapiDevice::DoGetFeature(std::span<std::uint8_t> _Report) {
    if (!Open()) {
        return false;
    }
    // hidapi reports failure as a negative count; the handle stays open for the next request.
    if (hid_get_feature_report(FHandle, _Report.data(), _Report.size()) < 0) {
        qCDebug(lcHid) << "get-feature failed on" << Path() << Text(hid_error(FHandle));
        return false;
    }
    return true;
}

bool THidapiDevice::DoSetFeature(std::span<const std::uint8_t> _Report) {
    if (!Open()) {
        return false;
    }
    if (hid_send_feature_report(FHandle, _Report.data(), _Report.size()) < 0) {
        qCDebug(lcHid) << "set-feature failed on" << Path() << Text(hid_error(FHandle));
        return false;
    }
    return true;
}

void THidapiDevice::Close() {
    if (FHandle != nullptr) {
        hid_close(FHandle);
        // Cleared so that a later request reopens the path and a second Close does nothing.
        FHandle = nullptr;
    }
}

#ifdef _WIN32

std::optional<int> THidapiDevice::PlatformFeatureReportByteLength(const QByteArray& _Path) {
    // No access rights needed to read the capabilities; share everything with hidapi's handle.
    HANDLE h = CreateFileA(_Path.constData(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    std::optional<int> length;
    PHIDP_PREPARSED_DATA preparsed = nullptr;
    if (HidD_GetPreparsedData(h, &preparsed)) {
        HIDP_CAPS caps{};
        // The preparsed data is freed whether or not the caps could be read; length stays empty on
        // any failure.
        if (HidP_GetCaps(preparsed, &caps) == HIDP_STATUS_SUCCESS) {
            length = caps.FeatureReportByteLength;
        }
        HidD_FreePreparsedData(preparsed);
    }
    CloseHandle(h);
    return length;
}

#else

std::optional<int> THidapiDevice::PlatformFeatureReportByteLength(const QByteArray& _Path) {
    // An unreadable descriptor gives nothing, so FeatureReportByteLength asks again next time.
    const std::optional<QByteArray> descriptor = ReadHidrawReportDescriptor(_Path);
    if (!descriptor) {
        return std::nullopt;
    }
    return DescriptorFeatureReportByteLength(
        {reinterpret_cast<const std::uint8_t*>(descriptor->constData()),
         static_cast<std::size_t>(descriptor->size())});
}

#endif
