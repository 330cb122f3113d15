#pragma once
// Tracks the HID devices of its sources and reports them on the event loop: devices present
// at start arrive once the loop runs (so handlers connected right after construction see
// them), later ones as their source reports a change. Every change leads to a fresh
// enumeration diffed by path against what is known; nothing polls.
//
// Device objects belong to the HID layer (the controller and its sources). A device is
// claimed with CheckOut before feature requests are served, and handed back with CheckIn,
// which may be called from inside the removal notification of that very device; the object
// is released after that notification, or at CheckIn when it comes later.

#include <memory>
#include <span>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>

#include "relay/hid/THidDevice.h"
#include "relay/hid/THidDeviceSource.h"

class THidDeviceController : public QObject {
    Q_OBJECT
public:
    // With the platform's own source (hidapi, plus udev or WM_DEVICECHANGE).
    explicit THidDeviceController(QObject* _Parent = nullptr);
    // With the given sources only (tests; a run without real hardware).
    explicit THidDeviceController(std::vector<std::unique_ptr<THidDeviceSource>> _Sources,
                                  QObject* _Parent = nullptr);
    ~THidDeviceController() override;

    // Takes the source, starts it and reports its devices once the event loop runs.
    template <class TSource> TSource* AddSource(std::unique_ptr<TSource> _Source) {
        TSource* source = _Source.get();
        AddSourceImpl(std::unique_ptr<THidDeviceSource>(std::move(_Source)));
        return source;
    }

    // Claims a plugged-in device; false when it is not ours, gone, or claimed already.
    bool CheckOut(THidDevice* _Device);
    // Hands a device back: closes it, and releases it when it is no longer plugged in.
    void CheckIn(THidDevice* _Device);

    // Plugged-in devices already reported, in order of arrival.
    std::vector<THidDevice*> Devices() const;

Q_SIGNALS:
    void OnArrival(THidDevice* _Device);
    void OnRemoval(THidDevice* _Device);
    // Every set-feature request that reached a device, with all its bytes and its outcome,
    // sent synchronously from THidDevice::SetFeature. Handlers must not hand the device back.
    void ReportSent(THidDevice* _Device, const QByteArray& _Report, bool _Ok);

private:
    friend class THidDevice;

    struct TEntry {
        THidDeviceSource* Source = nullptr;
        THidDevice* Device = nullptr;
    };
    struct TSourceSlot {
        std::unique_ptr<THidDeviceSource> Source;
        bool Dirty = false;
        QSet<QByteArray> Gone;
    };

    void AddSourceImpl(std::unique_ptr<THidDeviceSource> _Source);
    void SourceChanged(TSourceSlot* _Slot, const QList<QByteArray>& _GonePaths);
    void Schedule();
    void ProcessPending();
    void Rescan(TSourceSlot& _Slot);
    void Arrive(THidDeviceSource* _Source, const THidDeviceInfo& _Info);
    void Remove(const TEntry& _Entry);
    void Release(const TEntry& _Entry);
    void NotifyReportSent(THidDevice* _Device, std::span<const std::uint8_t> _Report, bool _Ok);

    std::vector<std::unique_ptr<TSourceSlot>> FSources;
    std::vector<TEntry> FPlugged;  // reported, in order of arrival
    std::vector<TEntry> FHeld;     // unplugged, still claimed
    std::vector<TEntry> FRemoving; // inside their removal notification
    bool FScheduled = false;
    bool FProcessing = false;
    bool FAgain = false;
    bool FDestroying = false;
};
