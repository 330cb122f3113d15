/*
 * Keeps the relay boards that are plugged in, lists them by identifier and by HID device, and
 * drives their life from the controller's arrival, removal and sent-report signals. Each arriving
 * board is claimed and examined, which reads its identifier and relay state. It is then listed as
 * a new module, left waiting for a retry when its identifier or its configuration cannot be read,
 * or set aside as ignored when a listed board already holds its identifier. Claimed boards keep a
 * read-back of their relays, refreshed by polling and by one queued read after each switching
 * handler; the read-back reports changes and mismatches and resends differing relays. Race-state
 * actions, saving and renaming also go through here, and many of these changes end with
 * BoardsChanged and, for the listing, OnListChange.
 */
#include "relay/TRelayList.h"

#include <algorithm>
#include <exception>

#include <QMetaObject>

#include "relay/BoardTypes.h"
#include "relay/RelayProtocol.h"
#include "relay/hid/THidDeviceController.h"
#include "storage/TDM1.h"

// The global instance; the destructor clears it only when it points at this list.
TRelayList* RelayList = nullptr;

namespace {

// A null device, or one that matches no known board type, gives no match, so HidDevArrival and
// HidDevRemoval leave it alone.
std::optional<TBoardMatch> BoardTypeOf(const THidDevice* _Device) {
    return _Device != nullptr ? MatchBoardType(_Device->Info()) : std::nullopt;
}

template <class TVec> auto FindByDevice(TVec& _Entries, const THidDevice* _Device) {
    return std::find_if(_Entries.begin(), _Entries.end(),
                        [_Device](const auto& _E) { return _E.Device == _Device; });
}

template <class TVec> bool HasDevice(const TVec& _Entries, const THidDevice* _Device) {
    return FindByDevice(_Entries, _Device) != _Entries.end();
}

} // namespace

TRelayList::TRelayList(TDM1& _DM, TClock& _Clock, QObject* _Parent)
    : TRelayList(_DM, std::make_unique<THidDeviceController>(), _Clock, _Parent) {}

TRelayList::TRelayList(TDM1& _DM, std::unique_ptr<THidDeviceController> _Controller, TClock& _Clock,
                       QObject* _Parent)
    : QObject(_Parent), FDM(_DM), FClock(_Clock), FHidDevController(std::move(_Controller)) {
    // A null controller passed in is replaced by a default one, so the connections below always
    // have a sender.
    if (!FHidDevController) {
        FHidDevController = std::make_unique<THidDeviceController>();
    }
    // Both timers come from the injected clock, as the modules' timers do. Neither starts here:
    // Wait starts the retry timer, and AddDevice or SetPollInterval start the poll timer.
    FRetryTimer = FClock.CreateTimer();
    FRetryTimer->SetInterval(RetryMs);
    connect(FRetryTimer.get(), &TClockTimer::Timeout, this, &TRelayList::RetryWaiting);
    FPollTimer = FClock.CreateTimer();
    FPollTimer->SetInterval(PollMs);
    connect(FPollTimer.get(), &TClockTimer::Timeout, this, &TRelayList::Poll);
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
    // The raw-pointer dictionaries are emptied before FList destroys the modules they point at.
    LDicId.clear();
    LDicDevice.clear();
    FIgnored.clear();
    FWaiting.clear();
    FClaimed.clear();
    FSwitched.clear();
    FRetryTimer.reset();
    FPollTimer.reset();
    FList.clear();
    // The controller goes last, after every module that still held one of its devices.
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
    // old is only compared, never dereferenced: the entries that map to it are dropped and Value's
    // keys are filed in their place.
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
    // For example, replacing module A (id X) by B (id Y) drops X->A and A's device entry, then
    // files Y->B. B may also carry X, since the check above accepts a match on old.
    LDicId.removeIf([old](const auto& _E) { return _E.value() == old; });
    LDicDevice.removeIf([old](const auto& _E) { return _E.value() == old; });
    TModuleRelay* module = _Value.get();
    LDicId.insert(module->Id(), module);
    // A module without a device stays out of the device dictionary, so no report or removal ever
    // reaches it.
    if (module->Device() != nullptr) {
        LDicDevice.insert(module->Device(), module);
    }
    FList[static_cast<std::size_t>(_Index)] = std::move(_Value);
    return true;
}

// Compares each module's current Id, which may differ from the key LDicId files it under after a
// SetId; gives -1 when none matches.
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
        // Each module's own Transaction joins this open one instead of committing on its own.
        for (const auto& module : FList) {
            module->Save();
        }
    });
}

void TRelayList::CheckAction(TEtatCourse _EtatCourse) {
    const int etat = Ord(_EtatCourse);
    // A state outside 0 to EtatCourseCount-1 would index past the action table, so it returns
    // before any channel is touched.
    if (etat < 0 || etat >= EtatCourseCount) {
        return;
    }
    for (const auto& module : FList) {
        // Goes by number, not by position, and visits each number once (the first channel carrying
        // it); an inactive channel keeps its relay as it is.
        module->ForEachByNumber([etat](TCanalRelay* _Canal) {
            if (!_Canal->Actif()) {
                return;
            }
            _Canal->ApplyAction(_Canal->TabAction()[static_cast<std::size_t>(etat)]);
        });
    }
}

// Same as above, for the one board that LDicId files under _Id; an unknown identifier does
// nothing.
void TRelayList::CheckAction(TEtatCourse _EtatCourse, const QString& _Id) {
    const int etat = Ord(_EtatCourse);
    const auto it = LDicId.constFind(_Id);
    if (etat < 0 || etat >= EtatCourseCount || it == LDicId.cend()) {
        return;
    }
    it.value()->ForEachByNumber([etat](TCanalRelay* _Canal) {
        if (_Canal->Actif()) {
            _Canal->ApplyAction(_Canal->TabAction()[static_cast<std::size_t>(etat)]);
        }
    });
}

void TRelayList::HidDevArrival(THidDevice* _Device) {
    // Boards waiting since earlier arrivals go first: the list keeps arrival order.
    RetryWaiting();
    // A device of no known board type is neither claimed nor examined.
    if (const std::optional<TBoardMatch> match = BoardTypeOf(_Device)) {
        AddDevice(_Device, match->TypeRelay, match->Guessed);
    }
}

void TRelayList::HidDevRemoval(THidDevice* _Device) {
    // The retry runs afterwards, whether or not the device was a board.
    if (BoardTypeOf(_Device)) {
        RemoveDevice(_Device);
    }
    RetryWaiting();
}

void TRelayList::HidReportSent(THidDevice* _Device, const QByteArray& _Report, bool _Ok) {
    // Only claimed devices keep a read-back. Commanded is told whether the report came from
    // ReadState's resend loop (FResending).
    if (TClaimed* claimed = Claimed(_Device)) {
        // What was commanded counts, taken or not: a report the board missed shows as a
        // mismatch at the next read.
        claimed->ReadBack.Commanded({reinterpret_cast<const std::uint8_t*>(_Report.constData()),
                                     static_cast<std::size_t>(_Report.size())},
                                    _Device == FResending);
        // The read itself is queued: several reports from one handler lead to a single read per
        // board.
        ScheduleRead(_Device);
    }
    // The signal carries the listed module's identifier; a board that is claimed but not listed is
    // not reported.
    if (const auto it = LDicDevice.constFind(_Device); it != LDicDevice.cend()) {
        Q_EMIT ReportSent(it.value()->Id(), _Report, _Ok);
    }
}

void TRelayList::AddDevice(THidDevice* _Device, TTypeRelay _TypeRelay, bool _Guessed) {
    // CheckOut runs on every arrival; a device claimed before keeps its entry and its read-back.
    FHidDevController->CheckOut(_Device); // a board already claimed is examined all the same
    if (!HasDevice(FClaimed, _Device)) {
        FClaimed.push_back(
            {_Device, _TypeRelay, _Guessed, false, TRelayReadBack(RelayCount(_TypeRelay))});
    }
    // Polling starts with the first claimed board, unless the interval is 0; RemoveDevice stops it
    // when the last board goes.
    if (!FPollTimer->IsActive() && FPollInterval > 0) {
        FPollTimer->Start();
    }
    Examine(_Device, _TypeRelay);
}

bool TRelayList::Examine(THidDevice* _Device, TTypeRelay _TypeRelay) {
    // With no report the identifier is empty, and the board is handled below as one whose
    // identifier cannot be read.
    const std::optional<TBoardReport> report = ReadBoardReport(_Device);
    const QString id = report ? report->Id : QString();
    TClaimed* claimed = Claimed(_Device);
    if (claimed != nullptr) {
        if (report && report->State) {
            // The state read here seeds the read-back, so a board that gets listed reports its
            // relays at once, further down.
            claimed->ReadBack.Read(*report->State);
        }
        // The size warning goes out once per claim, at its first examination, even when that
        // examination ends in waiting.
        if (!claimed->Examined) {
            claimed->Examined = true;
            if (claimed->SizeGuessed) {
                Q_EMIT BoardSizeUnknown(id, RelayCount(_TypeRelay), _Device->Info().Product);
            }
        }
    }
    if (id.isEmpty()) {
        // Never listed without an identifier: its configuration would be nobody's.
        std::erase_if(FIgnored, [_Device](const TIgnored& _E) { return _E.Device == _Device; });
        // A board ignored under an identifier it no longer reports leaves the ignored list and
        // waits; the retry timer examines it again.
        Wait(_Device, _TypeRelay, QString(),
             QStringLiteral("Relay board %1: its identifier cannot be read; trying again")
                 .arg(QString::fromLocal8Bit(_Device->Path())));
        return false;
    }
    // Looked up before the branch: the ignored entry is either refreshed with the identifier just
    // read or dropped once the board is listed.
    const auto ignored = FindByDevice(FIgnored, _Device);
    if (LDicId.contains(id)) {
        // Stays claimed; told once, and looked at again when the listed one goes.
        std::erase_if(FWaiting, [_Device](const TWaiting& _E) { return _E.Device == _Device; });
        // BoardIgnored goes out only when the device is newly ignored; a later examination only
        // updates the identifier it is held under.
        if (ignored != FIgnored.end()) {
            ignored->Id = id;
        } else {
            FIgnored.push_back({_Device, id, _TypeRelay});
            Q_EMIT BoardIgnored(id);
            Q_EMIT BoardsChanged();
        }
        return false;
    }
    if (ignored != FIgnored.end()) {
        FIgnored.erase(ignored);
    }

    std::unique_ptr<TModuleRelay> module;
    try {
        // The module loads its channels and label from the database; if that throws, nothing is
        // listed and nothing is filed in the dictionaries.
        module = std::make_unique<TModuleRelay>(FDM, _Device, _TypeRelay, id, FClock);
    } catch (const std::exception& e) {
        // No exception may cross the event loop: the board waits, claimed and unlisted, and
        // the error goes where the program shows or logs its errors.
        Wait(_Device, _TypeRelay, id, QString::fromUtf8(e.what()));
        return false;
    } catch (...) {
        Wait(_Device, _TypeRelay, id,
             QStringLiteral("Unknown error while loading relay board \"%1\"").arg(id));
        return false;
    }
    // Now listed, the board leaves the waiting list, so the retry timer stops once no other board
    // waits.
    std::erase_if(FWaiting, [_Device](const TWaiting& _E) { return _E.Device == _Device; });
    TModuleRelay* m = module.get();
    // Filed in both dictionaries before BoardArrived, so handlers can find it by identifier or by
    // device.
    LDicId.insert(id, m);
    LDicDevice.insert(_Device, m);
    FList.push_back(std::move(module));
    Q_EMIT BoardArrived(id);
    // Looked up again: a handler may have changed the claimed boards.
    if (const TClaimed* c = Claimed(_Device); c != nullptr && LDicDevice.contains(_Device)) {
        if (const std::optional<std::uint8_t> state = c->ReadBack.State()) {
            Q_EMIT RelaysRead(id, *state, c->ReadBack.RelayCount());
        }
    }
    Q_EMIT BoardsChanged();
    // The list change goes out last, after the board's own signals.
    DoListChange();
    return true;
}

void TRelayList::Wait(THidDevice* _Device, TTypeRelay _TypeRelay, const QString& _Id,
                      const QString& _Error) {
    const auto it = FindByDevice(FWaiting, _Device);
    // A board already waiting only updates its identifier: the error and BoardsChanged go out when
    // it enters the waiting list, not on each failed retry.
    const bool known = it != FWaiting.end();
    if (known) {
        it->Id = _Id;
    } else {
        FWaiting.push_back({_Device, _TypeRelay, _Id});
    }
    // Retries run every RetryMs while any board waits.
    if (!FRetryTimer->IsActive()) {
        FRetryTimer->Start();
    }
    if (!known) {
        Q_EMIT OnError(_Error);
        Q_EMIT BoardsChanged();
    }
}

void TRelayList::RetryWaiting() {
    if (FRetrying) {
        return; // a handler of a retry led here
    }
    FRetrying = true;
    // The loop works on a copy, because Examine removes entries from FWaiting or adds others.
    const std::vector<TWaiting> waiting = FWaiting;
    for (const TWaiting& e : waiting) {
        // Still waiting? An earlier retry's handlers may have changed the list.
        THidDevice* device = e.Device;
        if (std::any_of(FWaiting.begin(), FWaiting.end(),
                        [device](const TWaiting& _E) { return _E.Device == device; })) {
            Examine(device, e.TypeRelay);
        }
    }
    FRetrying = false;
    // The retry timer is stopped only here, once this round leaves no board waiting.
    if (FWaiting.empty() && FRetryTimer) {
        FRetryTimer->Stop();
    }
}

void TRelayList::RemoveDevice(THidDevice* _Device) {
    std::erase_if(FWaiting, [_Device](const TWaiting& _E) { return _E.Device == _Device; });
    // Every trace of the device goes first: its waiting entry, its claim with the read-back, and
    // any pending read.
    std::erase_if(FClaimed, [_Device](const TClaimed& _E) { return _E.Device == _Device; });
    std::erase(FSwitched, _Device);
    // With no claimed board left, polling stops; AddDevice starts it again.
    if (FClaimed.empty()) {
        FPollTimer->Stop();
    }
    if (const auto it = LDicDevice.find(_Device); it != LDicDevice.end()) {
        TModuleRelay* module = it.value();
        // The key it was filed under, even if its Id was rewritten since.
        QString id = module->Id();
        // Every identifier key that points at this module is erased, and the last one found is the
        // identifier reported.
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
            // Erased from FList only after both dictionaries, so neither holds the module once it
            // is destroyed.
            FList.erase(pos);
        }
        Q_EMIT BoardRemoved(id);
        Q_EMIT BoardsChanged();
        DoListChange();
        // A board left aside for this identifier takes its place. Later, not here: boards
        // unplugged together (a hub) all leave first, so none is listed on its way out.
        if (std::any_of(FIgnored.begin(), FIgnored.end(),
                        [&id](const TIgnored& _E) { return _E.Id == id; })) {
            QMetaObject::invokeMethod(
                this, [this, id] { ReexamineIgnored(id); }, Qt::QueuedConnection);
        }
    } else {
        // A board that was not listed just leaves the ignored list; no removal signal goes out for
        // it.
        std::erase_if(FIgnored, [_Device](const TIgnored& _E) { return _E.Device == _Device; });
        Q_EMIT BoardsChanged();
    }
    // In both cases the device goes back to the controller, after every entry naming it is gone.
    FHidDevController->CheckIn(_Device);
}

void TRelayList::ReexamineIgnored(const QString& _Id) {
    // Copies the ignored boards held under _Id, in the order they were set aside; once the first
    // of them is listed, the loop stops at the next round.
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
        // Examine lists it, or sets it aside again if the identifier has been taken meanwhile.
        Examine(device, e.TypeRelay);
    }
}

void TRelayList::DoListChange() {
    Q_EMIT OnListChange(this);
}

// The pointer is valid only until FClaimed changes, so callers look the entry up again after
// anything that emits a signal.
TRelayList::TClaimed* TRelayList::Claimed(const THidDevice* _Device) {
    const auto it = FindByDevice(FClaimed, _Device);
    return it != FClaimed.end() ? &*it : nullptr;
}

const TRelayList::TClaimed* TRelayList::Claimed(const THidDevice* _Device) const {
    const auto it = FindByDevice(FClaimed, _Device);
    return it != FClaimed.end() ? &*it : nullptr;
}

void TRelayList::SetPollInterval(int _Ms) {
    // A negative interval counts as 0, which stops polling altogether.
    FPollInterval = std::max(_Ms, 0);
    FPollTimer->Stop();
    if (FPollInterval > 0) {
        FPollTimer->SetInterval(FPollInterval);
        // The timer restarts only while a board is claimed; otherwise AddDevice starts it later.
        if (!FClaimed.empty()) {
            FPollTimer->Start();
        }
    }
}

void TRelayList::ScheduleRead(THidDevice* _Device) {
    // Each device is listed once, however many reports it sent.
    if (std::find(FSwitched.begin(), FSwitched.end(), _Device) == FSwitched.end()) {
        FSwitched.push_back(_Device);
    }
    if (!FReadScheduled) {
        // Once the handler that switched is done: all its commands, one read a board.
        FReadScheduled = true;
        QMetaObject::invokeMethod(this, &TRelayList::ReadSwitched, Qt::QueuedConnection);
    }
}

void TRelayList::ReadSwitched() {
    FReadScheduled = false;
    // The list is taken before reading, so reports sent during these reads, such as resends, queue
    // a fresh read.
    const std::vector<THidDevice*> switched = std::exchange(FSwitched, {});
    for (THidDevice* device : switched) {
        ReadState(device); // a board gone meanwhile is no longer claimed: nothing happens
    }
}

void TRelayList::Poll() {
    std::vector<THidDevice*> devices;
    for (const TClaimed& c : FClaimed) {
        // Waiting boards are skipped. The devices are collected first, because the signals
        // ReadState emits may change FClaimed.
        if (!HasDevice(FWaiting, c.Device)) {
            devices.push_back(c.Device);
        }
    }
    for (THidDevice* device : devices) {
        ReadState(device);
    }
}

void TRelayList::ReadState(THidDevice* _Device) {
    TClaimed* claimed = Claimed(_Device);
    // A waiting board is not read here; Examine reads it on each retry.
    if (claimed == nullptr || HasDevice(FWaiting, _Device)) {
        return;
    }
    // May be null for an ignored board: its read-back is still updated, but the signals that carry
    // an identifier are not emitted.
    TModuleRelay* module = LDicDevice.value(_Device, nullptr);
    TRelayReadBack& readBack = claimed->ReadBack;
    const int count = readBack.RelayCount();
    const std::optional<TBoardReport> report = ReadBoardReport(_Device);
    if (!report || !report->State) {
        const bool known = readBack.State().has_value();
        // When the read-back's ReadFailed() returns true, BoardsChanged goes out, and ReadFailed
        // too for a listed board; otherwise BoardsChanged goes out only if a state had been read
        // before.
        if (readBack.ReadFailed()) {
            if (module != nullptr) {
                Q_EMIT ReadFailed(module->Id());
            }
            Q_EMIT BoardsChanged();
        } else if (known) {
            Q_EMIT BoardsChanged();
        }
        return;
    }
    // Taken before Read, so a mismatch that appears or clears with no other outcome still emits
    // BoardsChanged below.
    const bool wasDiffering = readBack.Mismatch();
    const TRelayReadBack::TOutcome outcome = readBack.Read(*report->State);
    if (module != nullptr) {
        const QString id = module->Id();
        if (outcome.Changed) {
            Q_EMIT RelaysRead(id, *readBack.State(), count);
        }
        if (outcome.Reported) {
            Q_EMIT RelaysMismatch(id, readBack.Expected(), *readBack.State(), count);
        }
        // Claimed is checked again because handlers of the signals above may have removed the
        // board.
        if (outcome.Resend != 0 && Claimed(_Device) != nullptr) {
            // As last commanded, relay by relay: a pulse running keeps its timer.
            const std::uint8_t expected = readBack.Expected();
            // FResending marks these reports for HidReportSent, which passes that on to the
            // read-back.
            FResending = _Device;
            for (int n = 1; n <= count; ++n) {
                // Bit n-1 of Resend and of Expected is relay n: for example, Resend 0b0101 with
                // Expected 0b0001 sends relay 1 ON and relay 3 OFF.
                if (((outcome.Resend >> (n - 1)) & 1) != 0) {
                    SendRelayCommand(_Device, n,
                                     ((expected >> (n - 1)) & 1) != 0 ? RelayCmdON : RelayCmdOFF);
                }
            }
            FResending = nullptr;
        }
    }
    if (outcome.Changed || outcome.Reported || wasDiffering != readBack.Mismatch()) {
        Q_EMIT BoardsChanged();
    }
}

std::vector<TBoardStatus> TRelayList::Boards() const {
    // One status per claimed board, in claim order: listed, waiting (unreadable while it has no
    // identifier) or ignored.
    std::vector<TBoardStatus> boards;
    boards.reserve(FClaimed.size());
    for (const TClaimed& c : FClaimed) {
        TBoardStatus b;
        b.Path = c.Device->Path();
        b.TypeRelay = c.TypeRelay;
        b.SizeGuessed = c.SizeGuessed;
        b.Relays = c.ReadBack.State();
        b.Expected = c.ReadBack.Expected();
        b.Differing = c.ReadBack.Differing();
        // A read failure shows only after the first examination, and never for a waiting board.
        b.ReadFailing = !b.Relays.has_value() && c.Examined;
        if (const TModuleRelay* module = LDicDevice.value(c.Device, nullptr)) {
            b.State = bsListed;
            b.Id = module->Id();
            b.Libelle = module->Libelle();
        } else if (const auto w = FindByDevice(FWaiting, c.Device); w != FWaiting.end()) {
            b.State = w->Id.isEmpty() ? bsUnreadable : bsWaiting;
            b.Id = w->Id;
            b.ReadFailing = false;
        } else if (const auto i = FindByDevice(FIgnored, c.Device); i != FIgnored.end()) {
            b.State = bsIgnored;
            b.Id = i->Id;
        } else {
            continue; // between two steps of its examination
        }
        boards.push_back(std::move(b));
    }
    return boards;
}

bool TRelayList::HasStoredConfiguration(const QString& _Id) const {
    return FDM.HasRelaisModule(_Id);
}

void TRelayList::SetBoardLabel(const QString& _Id, const QString& _Libelle) {
    TModuleRelay* module = LDicId.value(_Id, nullptr);
    // An unknown identifier or an unchanged label writes nothing and emits nothing.
    if (module == nullptr || module->Libelle() == _Libelle) {
        return;
    }
    const QString before = module->Libelle();
    module->SetLibelle(_Libelle);
    try {
        module->SaveRow();
    } catch (...) {
        module->SetLibelle(before); // shown as it is stored
        Q_EMIT BoardsChanged();
        // The database error still reaches the caller, after the label has been put back.
        throw;
    }
    Q_EMIT BoardsChanged();
}

QString TRelayList::CurrentId(const THidDevice* _Device) const {
    // The listed module's current Id comes first, then the identifier recorded for an ignored or
    // waiting board, else empty; the const_cast serves only the lookup in a dictionary keyed by
    // non-const pointers.
    if (const TModuleRelay* module = LDicDevice.value(const_cast<THidDevice*>(_Device), nullptr)) {
        return module->Id();
    }
    if (const auto i = FindByDevice(FIgnored, _Device); i != FIgnored.end()) {
        return i->Id;
    }
    if (const auto w = FindByDevice(FWaiting, _Device); w != FWaiting.end()) {
        return w->Id;
    }
    return {};
}

THidDevice* TRelayList::FindBoard(const QString& _IdOrPath, TRenameResult& _Result) const {
    for (const TClaimed& c : FClaimed) {
        // A device path match wins over identifiers; an empty argument never matches a path.
        if (!_IdOrPath.isEmpty() && QString::fromLocal8Bit(c.Device->Path()) == _IdOrPath) {
            return c.Device;
        }
    }
    THidDevice* found = nullptr;
    int count = 0;
    for (const TClaimed& c : FClaimed) {
        const QString id = CurrentId(c.Device);
        // Only claimed boards are compared. Two of them can report the same identifier (one
        // listed, one ignored), which makes the name ambiguous.
        if (!id.isEmpty() && id == _IdOrPath) {
            found = c.Device;
            ++count;
        }
    }
    if (count > 1) {
        _Result.Error = reAmbiguous;
        return nullptr;
    }
    if (found == nullptr) {
        // When a board is found, _Result is left untouched.
        _Result.Error = reNoBoard;
    }
    return found;
}

bool TRelayList::RestoreId(THidDevice* _Device, const QString& _Id) {
    // The board's own bytes, whatever characters they were: the write checks nothing here.
    SendBoardIdBytes(_Device, _Id.toLatin1());
    const std::optional<TBoardReport> report = ReadBoardReport(_Device);
    return report && report->Id == _Id;
}

TRenameResult TRelayList::RenameBoard(const QString& _IdOrPath, const QString& _NewId,
                                      bool _TakeOver) {
    TRenameResult result;
    result.NewId = _NewId;
    THidDevice* device = FindBoard(_IdOrPath, result);
    TClaimed* claimed = device != nullptr ? Claimed(device) : nullptr;
    // No board found, or the name is ambiguous: the error FindBoard set is returned.
    if (claimed == nullptr) {
        return result;
    }
    const QString oldId = CurrentId(device);
    result.OldId = oldId;
    TModuleRelay* module = LDicDevice.value(device, nullptr);
    // Checked after the lookup, so OldId is reported in either case.
    if (!IsValidNewBoardId(_NewId)) {
        result.Error = reInvalid;
        return result;
    }
    // A listed board that keeps its identifier is refused; for the others the checks below decide.
    if (module != nullptr && _NewId == oldId) {
        result.Error = reUnchanged;
        return result;
    }
    // No other claimed board, whether listed, waiting or ignored, may already report the new
    // identifier.
    for (const TClaimed& c : FClaimed) {
        if (c.Device != device && CurrentId(c.Device) == _NewId) {
            result.Error = reTakenByBoard;
            return result;
        }
    }
    // Without _TakeOver, an identifier that already has stored rows is refused; with it, those
    // rows become the board's configuration below.
    if (!_TakeOver && FDM.HasRelaisModule(_NewId)) {
        result.Error = reStored;
        return result;
    }

    if (!SendBoardId(device, _NewId)) {
        result.Error = reWriteFailed;
        return result;
    }
    // The board is read back, since a write that reports success may still leave another
    // identifier.
    const std::optional<TBoardReport> report = ReadBoardReport(device);
    const QString readBack = report ? report->Id : QString();
    if (readBack != _NewId) {
        result.Error = reReadBack;
        result.Detail = readBack;
        // A board that took part of it goes back to what it was.
        if (!readBack.isEmpty() && readBack != oldId && !oldId.isEmpty()) {
            RestoreId(device, oldId);
        }
        return result;
    }
    const TTypeRelay type = claimed->TypeRelay;

    if (module == nullptr) {
        // An ignored or waiting board: a board of its own from now on.
        std::erase_if(FIgnored, [device](const TIgnored& _E) { return _E.Device == device; });
        std::erase_if(FWaiting, [device](const TWaiting& _E) { return _E.Device == device; });
        Q_EMIT BoardRenamed(oldId, _NewId, false, false);
        // Examine lists it under the new identifier, or leaves it waiting if its rows cannot be
        // loaded.
        Examine(device, type);
        Q_EMIT BoardsChanged();
        return result;
    }

    bool reloaded = false;
    try {
        // With _TakeOver, a fresh module loads the new identifier's rows; if that throws, the list
        // and the dictionaries are unchanged.
        if (_TakeOver) {
            // The stored configuration of the new identifier replaces the board's own, which
            // stays stored under the old one.
            auto fresh = std::make_unique<TModuleRelay>(FDM, device, type, _NewId, FClock);
            const auto pos = std::find_if(FList.begin(), FList.end(),
                                          [module](const auto& _M) { return _M.get() == module; });
            // pos is found before the dictionaries change, and the old module lives until the
            // assignment below replaces it.
            LDicId.remove(oldId);
            LDicId.insert(_NewId, fresh.get());
            LDicDevice.insert(device, fresh.get());
            *pos = std::move(fresh); // the old module goes, its pulses with it (no command)
            reloaded = true;
        } else {
            // The move and the board's save are one commit: the old rows stay whole otherwise.
            try {
                // The move and the module's Save commit together, since the inner Save joins this
                // transaction.
                FDM.Transaction([&] {
                    FDM.RelaisModuleMove(oldId, _NewId);
                    module->SetId(_NewId);
                    module->Save();
                });
            } catch (...) {
                // After the rollback the rows are under the old identifier again, so the module
                // takes that identifier back before the error goes on.
                module->SetId(oldId);
                throw;
            }
            LDicId.remove(oldId);
            LDicId.insert(_NewId, module);
        }
    } catch (const std::exception& e) {
        // A database error from either branch lands here: the board is told to take its old
        // identifier back, and Restored says whether it did.
        result.Error = reDatabase;
        result.Detail = QString::fromUtf8(e.what());
        result.Restored = RestoreId(device, oldId);
        return result;
    }
    // The last argument tells handlers whether the module object itself was replaced.
    Q_EMIT BoardRenamed(oldId, _NewId, true, reloaded);
    if (std::any_of(FIgnored.begin(), FIgnored.end(),
                    [&oldId](const TIgnored& _E) { return _E.Id == oldId; })) {
        // The old identifier is free: a board waiting for it is listed (later, as on removal).
        QMetaObject::invokeMethod(
            this, [this, oldId] { ReexamineIgnored(oldId); }, Qt::QueuedConnection);
    }
    Q_EMIT BoardsChanged();
    DoListChange();
    return result;
}
