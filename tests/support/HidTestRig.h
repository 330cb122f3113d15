/*
 * Builds a real THidDeviceController over one THidEnumeratedSource whose enumeration, change
 * notifier and device factory the rig scripts. Enumeration returns the rig's Present list, or
 * nothing when FailEnumeration is set. Notifier->Fire stands in for a monitor wake-up. Each
 * created device is a TScriptedDevice that answers and records through a per-path TDeviceScript.
 * Trace logs notifier starts and enumerations in order, Events logs the controller's arrival and
 * removal signals, and Created and Destroyed count device objects so tests can check lifetimes.
 */
#pragma once
// A controller over scripted parts: the test decides what enumeration lists, fires change
// events like the udev monitor would, and scripts what each device answers.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QList>

#include "relay/hid/THidChangeNotifier.h"
#include "relay/hid/THidDeviceController.h"
#include "relay/hid/THidEnumeratedSource.h"

// Behaviour and record for one path, shared by the rig and every device object opened on that
// path, so the records survive a device being destroyed and created again.
struct TDeviceScript {
    int Length = 9;
    QByteArray Answer; // copied into the report on a get-feature request
    bool FailGet = false;
    bool FailSet = false;
    QList<QByteArray> Gets; // buffers as received, before the answer
    QList<QByteArray> Sets;
    int Closes = 0;
};

class TScriptedDevice : public THidDevice {
public:
    TScriptedDevice(THidDeviceInfo _Info, std::shared_ptr<TDeviceScript> _Script, int& _Destroyed)
        : THidDevice(std::move(_Info)), FScript(std::move(_Script)), FDestroyed(_Destroyed) {}
    ~TScriptedDevice() override { ++FDestroyed; }

    int FeatureReportByteLength() override { return FScript->Length; }

protected:
    bool DoGetFeature(std::span<std::uint8_t> _Report) override {
        // The buffer is recorded as the controller passed it, before the answer overwrites it.
        FScript->Gets.append(Bytes(_Report));
        if (FScript->FailGet) {
            return false;
        }
        // A shorter Answer leaves the rest of the report zero, and a longer one is cut to the
        // report size.
        for (std::size_t i = 0; i < _Report.size(); ++i) {
            _Report[i] = i < static_cast<std::size_t>(FScript->Answer.size())
                             ? static_cast<std::uint8_t>(FScript->Answer[i])
                             : 0;
        }
        return true;
    }
    bool DoSetFeature(std::span<const std::uint8_t> _Report) override {
        FScript->Sets.append(Bytes(_Report));
        return !FScript->FailSet;
    }
    // Close is counted in the script, and destruction through FDestroyed, so a test can tell
    // closing a device from freeing it.
    void Close() override { ++FScript->Closes; }

private:
    static QByteArray Bytes(std::span<const std::uint8_t> _Report) {
        return QByteArray(reinterpret_cast<const char*>(_Report.data()),
                          static_cast<qsizetype>(_Report.size()));
    }
    std::shared_ptr<TDeviceScript> FScript;
    // Refers to the rig's Destroyed counter, so the rig must outlive every device.
    int& FDestroyed;
};

class TScriptedNotifier : public THidChangeNotifier {
public:
    explicit TScriptedNotifier(std::vector<std::string>& _Trace) : FTrace(_Trace) {}
    bool Start() override {
        FTrace.push_back("start");
        return true;
    }
    // One wake-up of the monitor, with the nodes of its "remove" events.
    void Fire(const QList<QByteArray>& _Removed = {}) { Q_EMIT Changed(_Removed); }

private:
    std::vector<std::string>& FTrace;
};

class THidRig {
public:
    // Notifier and Source keep raw pointers taken before ownership moves into the source and the
    // controller. They stay valid while Controller lives.
    explicit THidRig(std::vector<THidDeviceInfo> _Present = {}) : Present(std::move(_Present)) {
        auto notifier = std::make_unique<TScriptedNotifier>(Trace);
        Notifier = notifier.get();
        auto source = std::make_unique<THidEnumeratedSource>(
            [this]() -> std::optional<std::vector<THidDeviceInfo>> {
                Trace.push_back("enumerate");
                if (FailEnumeration) {
                    return std::nullopt;
                }
                return Present;
            },
            std::move(notifier),
            [this](const THidDeviceInfo& _Info) -> std::unique_ptr<THidDevice> {
                ++Created;
                // Script finds or creates the path's script, so a test may script a device before
                // or after plugging it.
                return std::make_unique<TScriptedDevice>(_Info, Script(_Info.Path), Destroyed);
            });
        Source = source.get();
        std::vector<std::unique_ptr<THidDeviceSource>> sources;
        sources.push_back(std::move(source));
        Controller = std::make_unique<THidDeviceController>(std::move(sources));
        QObject::connect(Controller.get(), &THidDeviceController::OnArrival,
                         [this](THidDevice* _D) { Events.push_back("arrival " + Name(_D)); });
        QObject::connect(Controller.get(), &THidDeviceController::OnRemoval,
                         [this](THidDevice* _D) { Events.push_back("removal " + Name(_D)); });
    }
    THidRig(const THidRig&) = delete;
    THidRig& operator=(const THidRig&) = delete;

    // Defaults for the vendor and product IDs used whenever a test gives none.
    static THidDeviceInfo Info(const char* _Path, std::uint16_t _Vid = 0x16C0,
                               std::uint16_t _Pid = 0x05DF) {
        THidDeviceInfo info;
        info.Path = _Path;
        info.VendorID = _Vid;
        info.ProductID = _Pid;
        return info;
    }
    static std::string Name(const THidDevice* _D) { return _D->Path().toStdString(); }

    std::shared_ptr<TDeviceScript> Script(const QByteArray& _Path) {
        auto& s = Scripts[_Path];
        if (!s) {
            s = std::make_shared<TDeviceScript>();
        }
        return s;
    }
    // Only edits the list; the controller sees the change at its next enumeration, such as after a
    // Fire.
    void Plug(const char* _Path, std::uint16_t _Vid = 0x16C0, std::uint16_t _Pid = 0x05DF) {
        Present.push_back(Info(_Path, _Vid, _Pid));
    }
    void Unplug(const char* _Path) {
        std::erase_if(Present, [&](const auto& _I) { return _I.Path == _Path; });
    }
    THidDevice* Find(const char* _Path) const {
        for (THidDevice* d : Controller->Devices()) {
            if (d->Path() == _Path) {
                return d;
            }
        }
        return nullptr;
    }
    // Returns the events so far and clears them, so each check sees only what happened since the
    // last one.
    std::vector<std::string> TakeEvents() { return std::exchange(Events, {}); }

    std::vector<THidDeviceInfo> Present;
    bool FailEnumeration = false;
    std::map<QByteArray, std::shared_ptr<TDeviceScript>> Scripts;
    int Created = 0;
    int Destroyed = 0;
    std::vector<std::string> Trace;
    std::vector<std::string> Events;
    TScriptedNotifier* Notifier = nullptr;
    THidEnumeratedSource* Source = nullptr;
    // Declared last so it is destroyed first, while the counters, traces and scripts its devices
    // and callbacks refer to still exist.
    std::unique_ptr<THidDeviceController> Controller;
};
