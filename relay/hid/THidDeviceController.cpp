/*
 * Merges one or more device sources into one list of plugged-in devices. A source's Changed marks
 * its slot dirty and schedules a single queued pass; the pass rescans each dirty source, compares
 * the fresh list with the devices held and emits OnRemoval and OnArrival. A device is plugged in
 * from Arrive until Remove and checked out between CheckOut and CheckIn; it goes back to its
 * source only when both have ended, and one removed while still checked out waits in FHeld for
 * CheckIn.
 */
#include "relay/hid/THidDeviceController.h"

#include <algorithm>
#include <utility>

#include <QMetaObject>

#include "relay/hid/HidLog.h"
#include "relay/hid/THidEnumeratedSource.h"

namespace {

template <class TVec> auto FindDevice(TVec& _Entries, const THidDevice* _Device) {
    return std::find_if(_Entries.begin(), _Entries.end(),
                        [_Device](const auto& _E) { return _E.Device == _Device; });
}

} // namespace

THidDeviceController::THidDeviceController(QObject* _Parent) : QObject(_Parent) {
    AddSourceImpl(CreateSystemHidSource());
}

THidDeviceController::THidDeviceController(std::vector<std::unique_ptr<THidDeviceSource>> _Sources,
                                           QObject* _Parent)
    : QObject(_Parent) {
    for (auto& source : _Sources) {
        AddSourceImpl(std::move(source));
    }
}

THidDeviceController::~THidDeviceController() {
    // No notifications on the way out: the owner is going away too.
    FDestroying = true;
    for (auto& slot : FSources) {
        disconnect(slot->Source.get(), nullptr, this, nullptr);
    }
    for (const TEntry& e : FPlugged) {
        // Plugged devices are closed here; held ones were closed when they were removed.
        e.Device->Close();
        Release(e);
    }
    for (const TEntry& e : FHeld) {
        Release(e);
    }
    FPlugged.clear();
    FHeld.clear();
}

void THidDeviceController::AddSourceImpl(std::unique_ptr<THidDeviceSource> _Source) {
    if (!_Source) {
        return;
    }
    auto slot = std::make_unique<TSourceSlot>();
    slot->Source = std::move(_Source);
    TSourceSlot* s = slot.get();
    // The slot lives in a unique_ptr, so the captured pointer stays valid when FSources grows.
    connect(s->Source.get(), &THidDeviceSource::Changed, this,
            [this, s](const QList<QByteArray>& _Gone) { SourceChanged(s, _Gone); });
    FSources.push_back(std::move(slot));
    // Watch first, then enumerate: a device plugged in between is not missed.
    if (!s->Source->Start()) {
        qCWarning(lcHid) << "HID source started without change notifications";
    }
    // Dirty whether or not Start succeeded, so the first pass enumerates even without
    // notifications.
    s->Dirty = true;
    Schedule();
}

void THidDeviceController::SourceChanged(TSourceSlot* _Slot, const QList<QByteArray>& _Gone) {
    if (FDestroying) {
        return;
    }
    for (const QByteArray& path : _Gone) {
        // Gone paths from several signals before a pass add up, and duplicates merge in the set.
        _Slot->Gone.insert(path);
    }
    _Slot->Dirty = true;
    Schedule();
}

void THidDeviceController::Schedule() {
    if (FScheduled || FDestroying) {
        return;
    }
    // Many signals before the event loop runs the queued call give one pass.
    FScheduled = true;
    QMetaObject::invokeMethod(this, &THidDeviceController::ProcessPending, Qt::QueuedConnection);
}

void THidDeviceController::ProcessPending() {
    // Cleared first, so a signal during the pass schedules another one.
    FScheduled = false;
    if (FProcessing) {
        // A handler runs a nested event loop; come back when the outer pass is done.
        FAgain = true;
        return;
    }
    FProcessing = true;
    // By index: a handler may add a source.
    for (std::size_t i = 0; i < FSources.size(); ++i) {
        TSourceSlot& slot = *FSources[i];
        if (slot.Dirty) {
            slot.Dirty = false;
            Rescan(slot);
        }
    }
    FProcessing = false;
    // A source dirtied during the pass, or a pass turned away as nested, gets one more pass.
    const bool again = FAgain || std::any_of(FSources.begin(), FSources.end(),
                                             [](const auto& _S) { return _S->Dirty; });
    FAgain = false;
    if (again) {
        Schedule();
    }
}

void THidDeviceController::Rescan(TSourceSlot& _Slot) {
    THidDeviceSource* source = _Slot.Source.get();
    // The gone set is emptied, so the next rescan starts with only new notices.
    const QSet<QByteArray> gone = std::exchange(_Slot.Gone, {});
    const std::optional<std::vector<THidDeviceInfo>> listed = source->Enumerate();
    // With no list, present stays empty: nothing arrives, and only devices named gone are removed.
    if (!listed) {
        qCWarning(lcHid) << "HID enumeration failed; keeping the devices known so far";
    }

    // One entry a path: the first one listed.
    std::vector<THidDeviceInfo> present;
    if (listed) {
        QSet<QByteArray> seen;
        for (const THidDeviceInfo& info : *listed) {
            // When a path is listed twice, only its first entry counts.
            if (!seen.contains(info.Path)) {
                seen.insert(info.Path);
                present.push_back(info);
            }
        }
    }

    std::vector<TEntry> removals;
    QSet<QByteArray> kept;
    for (const TEntry& e : FPlugged) {
        if (e.Source != source) {
            continue;
        }
        const THidDeviceInfo& was = e.Device->Info();
        // A path named gone removes the device even if the enumeration still lists it.
        bool stays = !gone.contains(was.Path);
        if (stays && listed) {
            const auto now = std::find_if(present.begin(), present.end(),
                                          [&](const auto& _I) { return _I.Path == was.Path; });
            // A node name taken over by another device is a removal plus an arrival.
            stays = now != present.end() && now->VendorID == was.VendorID &&
                    now->ProductID == was.ProductID;
        }
        if (stays) {
            kept.insert(was.Path);
        } else {
            // Collected first and removed after the loop, since Remove erases from FPlugged.
            removals.push_back(e);
        }
    }

    for (const TEntry& e : removals) {
        Remove(e);
    }
    // Removals run before arrivals, so for a path taken over by another device OnRemoval comes
    // before OnArrival.
    for (const THidDeviceInfo& info : present) {
        if (!kept.contains(info.Path)) {
            Arrive(source, info);
        }
    }
}

void THidDeviceController::Arrive(THidDeviceSource* _Source, const THidDeviceInfo& _Info) {
    // A device the source will not hand over is skipped; as it is not in FPlugged, a later rescan
    // tries it again.
    THidDevice* device = _Source->Acquire(_Info);
    if (device == nullptr) {
        qCWarning(lcHid) << "HID device" << _Info.Path << "could not be taken";
        return;
    }
    device->FController = this;
    device->FPluggedIn = true;
    // Every arrival starts unclaimed.
    device->FCheckedOut = false;
    FPlugged.push_back({_Source, device});
    qCDebug(lcHid).nospace() << "arrival " << _Info.Path << " " << Qt::hex << _Info.VendorID << ":"
                             << _Info.ProductID;
    Q_EMIT OnArrival(device);
}

void THidDeviceController::Remove(const TEntry& _Entry) {
    const auto it = FindDevice(FPlugged, _Entry.Device);
    if (it == FPlugged.end()) {
        return;
    }
    FPlugged.erase(it);
    THidDevice* device = _Entry.Device;
    // Cleared before the signal, so handlers see the device unplugged and its feature requests
    // fail.
    device->FPluggedIn = false;
    device->Close();
    qCDebug(lcHid) << "removal" << device->Path();

    // Listed in FRemoving while the signal runs, so a CheckIn from a handler only clears the flag
    // and the release happens just below.
    FRemoving.push_back(_Entry);
    Q_EMIT OnRemoval(device);
    FRemoving.erase(FindDevice(FRemoving, device));

    // Handed back inside the notification (or never claimed): done with it. Otherwise it
    // lives on until CheckIn.
    if (device->FCheckedOut) {
        FHeld.push_back(_Entry);
    } else {
        Release(_Entry);
    }
}

void THidDeviceController::Release(const TEntry& _Entry) {
    // Cleared before handing the device back, so later sends no longer reach this controller.
    _Entry.Device->FController = nullptr;
    _Entry.Source->Release(_Entry.Device);
}

bool THidDeviceController::CheckOut(THidDevice* _Device) {
    const auto it = FindDevice(FPlugged, _Device);
    // One holder at a time: a device already checked out, or not plugged in, is refused.
    if (it == FPlugged.end() || _Device->FCheckedOut) {
        return false;
    }
    _Device->FCheckedOut = true;
    return true;
}

void THidDeviceController::CheckIn(THidDevice* _Device) {
    if (_Device == nullptr) {
        return;
    }
    if (const auto it = FindDevice(FPlugged, _Device); it != FPlugged.end()) {
        if (_Device->FCheckedOut) {
            _Device->FCheckedOut = false;
            // Closed on check-in, so the next holder's requests open it afresh.
            _Device->Close();
        }
        return;
    }
    if (const auto it = FindDevice(FRemoving, _Device); it != FRemoving.end()) {
        _Device->FCheckedOut = false; // released once its removal notification returns
        return;
    }
    // Removed while checked out: this CheckIn is the last step, so it is released now; an unknown
    // device changes nothing.
    if (const auto it = FindDevice(FHeld, _Device); it != FHeld.end()) {
        const TEntry entry = *it;
        FHeld.erase(it);
        _Device->FCheckedOut = false;
        Release(entry);
    }
}

std::vector<THidDevice*> THidDeviceController::Devices() const {
    std::vector<THidDevice*> devices;
    devices.reserve(FPlugged.size());
    for (const TEntry& e : FPlugged) {
        devices.push_back(e.Device);
    }
    return devices;
}

void THidDeviceController::NotifyReportSent(THidDevice* _Device,
                                            std::span<const std::uint8_t> _Report, bool _Ok) {
    // The bytes are copied into the QByteArray, so receivers may keep the report after the span is
    // gone.
    Q_EMIT ReportSent(_Device,
                      QByteArray(reinterpret_cast<const char*>(_Report.data()),
                                 static_cast<qsizetype>(_Report.size())),
                      _Ok);
}
