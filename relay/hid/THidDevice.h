#pragma once
// One HID device as the program sees it. The controller owns the bookkeeping (plugged in,
// claimed); a backend only answers feature requests and says how long a feature report is.

#include <cstdint>
#include <span>

#include <QByteArray>
#include <QString>

class THidDeviceController;

// What enumeration tells about a device; kept by value (hidapi frees its own list).
struct THidDeviceInfo {
    QByteArray Path; // unique while plugged in; a re-plugged device may get another one
    std::uint16_t VendorID = 0;
    std::uint16_t ProductID = 0;
    std::uint16_t ReleaseNumber = 0;
    QString Manufacturer;
    QString Product;
    QString SerialNumber;
    std::uint16_t UsagePage = 0;
    std::uint16_t Usage = 0;
    int InterfaceNumber = -1;
};

class THidDevice {
public:
    explicit THidDevice(THidDeviceInfo _Info);
    virtual ~THidDevice();
    THidDevice(const THidDevice&) = delete;
    THidDevice& operator=(const THidDevice&) = delete;

    const THidDeviceInfo& Info() const { return FInfo; }
    std::uint16_t VendorID() const { return FInfo.VendorID; }
    std::uint16_t ProductID() const { return FInfo.ProductID; }
    const QByteArray& Path() const { return FInfo.Path; }

    // Bytes of the longest feature report, report-number byte included (what Windows' HID
    // capabilities call FeatureReportByteLength); 0 when unknown or when there is none.
    virtual int FeatureReportByteLength() = 0;

    // Feature requests, served only while the device is plugged in and claimed. Byte 0 of
    // the report is the report number; the span's size is the length asked for.
    bool GetFeature(std::span<std::uint8_t> _Report);
    bool SetFeature(std::span<const std::uint8_t> _Report);

    bool IsPluggedIn() const { return FPluggedIn; }
    bool IsCheckedOut() const { return FCheckedOut; }

protected:
    // The device is opened by the first of these and stays open until Close().
    virtual bool DoGetFeature(std::span<std::uint8_t> _Report) = 0;
    virtual bool DoSetFeature(std::span<const std::uint8_t> _Report) = 0;
    // Handed back or unplugged: let go of whatever the requests opened.
    virtual void Close() {}
    // For a device object that serves several plugs (simulated boards).
    void SetPath(const QByteArray& _Path) { FInfo.Path = _Path; }

private:
    friend class THidDeviceController;

    THidDeviceInfo FInfo;
    THidDeviceController* FController = nullptr;
    bool FPluggedIn = false;
    bool FCheckedOut = false;
};
