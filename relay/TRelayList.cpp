#include "relay/TRelayList.h"

#include <algorithm>
#include <exception>

#include <QMetaObject>

#include "relay/BoardTypes.h"
#include "relay/RelayProtocol.h"
#include "relay/hid/THidDeviceController.h"
#include "storage/TDM1.h"

TRelayList* RelayList = nullptr;

namespace {

std::optional<TTypeRelay> BoardTypeOf(const THidDevice* _Device) {
    return _Device != nullptr ? RelayTypeOf(_Device->Info()) : std::nullopt;
}

} // namespace

TRelayList::TRelayList(TDM1& _DM, TClock& _Clock, QObject* _Parent)
    : TRelayList(_DM, std::make_unique<THidDeviceController>(), _Clock, _Parent) {}

TRelayList::TRelayList(TDM1& _DM, std::unique_ptr<THidDeviceController> _Controller, TClock& _Clock,
                       QObject* _Parent)
    : QObject(_Parent), FDM(_DM), FClock(_Clock), FHidDevController(std::move(_Controller)) {
    if (!FHidDevController) {
        FHidDevController = std::make_unique<THidDeviceController>();
    }
    // Devices already plugged in arrive once the event loop runs, after these are in place.
    connect(FHidDevController.get(), &THidDeviceController::OnArrival, this,
            &TRelayList::HidDevArrival);
    connect(FHidDevController.get(), &THidDeviceController::OnRemoval, this,
            &TRelayList::HidDevRemoval);
    connect(FHidDevController.get(), &THidDeviceController::ReportSent, this,
            &TRelayList::HidReportSent);
}

TRelayList::~TRelayList() {
    if (RelayList == this) {
        RelayList = nullptr;
    }
    // No command goes out: the modules and channels go quietly, then the controller hands
    // every device back.
    disconnect(FHidDevController.get(), nullptr, this, nullptr);
    LDicId.clear();
    LDicDevice.clear();
    FIgnored.clear();
    FList.clear();
    FHidDevController.reset();
}

TModuleRelay* TRelayList::GetList(int _Index) const {
    if (_Index < 0 || _Index >= Count()) {
        return nullptr;
    }
    return FList[static_cast<std::size_t>(_Index)].get();
}

bool TRelayList::SetList(int _Index, std::unique_ptr<TModuleRelay>&& _Value) {
    if (_Index < 0 || _Index >= Count() || !_Value) {
        return false;
    }
    TModuleRelay* old = FList[static_cast<std::size_t>(_Index)].get();
    // Keep one board an identifier and one module a device, so that the dictionaries never
    // point at a destroyed module.
    if (const auto it = LDicId.constFind(_Value->Id()); it != LDicId.cend() && it.value() != old) {
        return false;
    }
    if (const auto it = LDicDevice.constFind(_Value->Device());
        it != LDicDevice.cend() && it.value() != old) {
        return false;
    }
    LDicId.removeIf([old](const auto& _E) { return _E.value() == old; });
    LDicDevice.removeIf([old](const auto& _E) { return _E.value() == old; });
    TModuleRelay* module = _Value.get();
    LDicId.insert(module->Id(), module);
    if (module->Device() != nullptr) {
        LDicDevice.insert(module->Device(), module);
    }
    FList[static_cast<std::size_t>(_Index)] = std::move(_Value);
    return true;
}

int TRelayList::IndexOfId(const QString& _Id) const {
    for (std::size_t i = 0; i < FList.size(); ++i) {
        if (FList[i]->Id() == _Id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void TRelayList::Save() {
    // Every board in one commit: a failure, or a crash half-way, leaves the file as it was.
    FDM.Transaction([this] {
        for (const auto& module : FList) {
            module->Save();
        }
    });
}

void TRelayList::CheckAction(TEtatCourse _EtatCourse) {
    const int etat = Ord(_EtatCourse);
    if (etat < 0 || etat >= EtatCourseCount) {
        return;
    }
    for (const auto& module : FList) {
        module->ForEachByNumber([etat](TCanalRelay* _Canal) {
            if (!_Canal->Actif()) {
                return;
            }
            _Canal->ApplyAction(_Canal->TabAction()[static_cast<std::size_t>(etat)]);
        });
    }
}

void TRelayList::HidDevArrival(THidDevice* _Device) {
    if (const std::optional<TTypeRelay> type = BoardTypeOf(_Device)) {
        AddDevice(_Device, *type);
    }
}

void TRelayList::HidDevRemoval(THidDevice* _Device) {
    if (!BoardTypeOf(_Device)) {
        return;
    }
    RemoveDevice(_Device);
}

void TRelayList::HidReportSent(THidDevice* _Device, const QByteArray& _Report, bool _Ok) {
    if (const auto it = LDicDevice.constFind(_Device); it != LDicDevice.cend()) {
        Q_EMIT ReportSent(it.value()->Id(), _Report, _Ok);
    }
}

void TRelayList::AddDevice(THidDevice* _Device, TTypeRelay _TypeRelay) {
    FHidDevController->CheckOut(_Device); // a board already claimed is examined all the same
    Examine(_Device, _TypeRelay);
}

bool TRelayList::Examine(THidDevice* _Device, TTypeRelay _TypeRelay) {
    const QString id = ReadModuleId(_Device, RelayIdReportId);
    const auto ignored =
        std::find_if(FIgnored.begin(), FIgnored.end(),
                     [_Device](const TIgnored& _E) { return _E.Device == _Device; });
    if (LDicId.contains(id)) {
        // Stays claimed; told once, and looked at again when the listed one goes.
        if (ignored != FIgnored.end()) {
            ignored->Id = id;
        } else {
            FIgnored.push_back({_Device, id, _TypeRelay});
            Q_EMIT BoardIgnored(id);
        }
        return false;
    }
    if (ignored != FIgnored.end()) {
        FIgnored.erase(ignored);
    }

    std::unique_ptr<TModuleRelay> module;
    try {
        module = std::make_unique<TModuleRelay>(FDM, _Device, _TypeRelay, id, FClock);
    } catch (const std::exception& e) {
        // No exception may cross the event loop: the board stays claimed and unlisted, and
        // the error goes where the program shows or logs its errors.
        Q_EMIT OnError(QString::fromUtf8(e.what()));
        return false;
    } catch (...) {
        Q_EMIT OnError(QStringLiteral("Unknown error while loading relay board \"%1\"").arg(id));
        return false;
    }
    TModuleRelay* m = module.get();
    LDicId.insert(id, m);
    LDicDevice.insert(_Device, m);
    FList.push_back(std::move(module));
    Q_EMIT BoardArrived(id);
    DoListChange();
    return true;
}

void TRelayList::RemoveDevice(THidDevice* _Device) {
    if (const auto it = LDicDevice.find(_Device); it != LDicDevice.end()) {
        TModuleRelay* module = it.value();
        // The key it was filed under, even if its Id was rewritten since.
        QString id = module->Id();
        for (auto i = LDicId.begin(); i != LDicId.end();) {
            if (i.value() == module) {
                id = i.key();
                i = LDicId.erase(i);
            } else {
                ++i;
            }
        }
        LDicDevice.erase(it);
        // Destroys the module, its channels and their timers; the board is gone, nothing is
        // sent.
        const auto pos = std::find_if(FList.begin(), FList.end(),
                                      [module](const auto& _M) { return _M.get() == module; });
        if (pos != FList.end()) {
            FList.erase(pos);
        }
        Q_EMIT BoardRemoved(id);
        DoListChange();
        // A board left aside for this identifier takes its place. Later, not here: boards
        // unplugged together (a hub) all leave first, so none is listed on its way out.
        if (std::any_of(FIgnored.begin(), FIgnored.end(),
                        [&id](const TIgnored& _E) { return _E.Id == id; })) {
            QMetaObject::invokeMethod(
                this, [this, id] { ReexamineIgnored(id); }, Qt::QueuedConnection);
        }
    } else {
        std::erase_if(FIgnored, [_Device](const TIgnored& _E) { return _E.Device == _Device; });
    }
    FHidDevController->CheckIn(_Device);
}

void TRelayList::ReexamineIgnored(const QString& _Id) {
    std::vector<TIgnored> waiting;
    for (const TIgnored& e : FIgnored) {
        if (e.Id == _Id) {
            waiting.push_back(e);
        }
    }
    for (const TIgnored& e : waiting) {
        if (LDicId.contains(_Id)) {
            break; // taken again
        }
        // Still there? A handler of the last examination may have run the event loop.
        THidDevice* device = e.Device;
        if (std::none_of(FIgnored.begin(), FIgnored.end(),
                         [device](const TIgnored& _E) { return _E.Device == device; })) {
            continue;
        }
        Examine(device, e.TypeRelay);
    }
}

void TRelayList::DoListChange() {
    Q_EMIT OnListChange(this);
}
