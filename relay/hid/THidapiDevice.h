#pragma once
// A device behind hidapi: opened by path on the first feature request, closed when handed
// back or unplugged. The feature-report length comes from the platform (the hidraw report
// descriptor on Linux, HidP_GetCaps on Windows) and is kept once known.

#include <functional>
#include <memory>
#include <optional>

#include "relay/hid/THidDevice.h"

struct hid_device_;
class THidapiLibrary;

class THidapiDevice : public THidDevice {
public:
    // Nothing when the length cannot be read now (it is asked again next time).
    using TLengthReader = std::function<std::optional<int>(const QByteArray& _Path)>;

    explicit THidapiDevice(THidDeviceInfo _Info, TLengthReader _ReadLength = {});
    ~THidapiDevice() override;

    int FeatureReportByteLength() override;
    bool IsOpen() const { return FHandle != nullptr; }

    // The platform's way to learn a device's feature-report length.
    static std::optional<int> PlatformFeatureReportByteLength(const QByteArray& _Path);

protected:
    bool DoGetFeature(std::span<std::uint8_t> _Report) override;
    bool DoSetFeature(std::span<const std::uint8_t> _Report) override;
    void Close() override;

private:
    bool Open();

    std::shared_ptr<THidapiLibrary> FLibrary;
    TLengthReader FReadLength;
    std::optional<int> FLength;
    hid_device_* FHandle = nullptr;
};
