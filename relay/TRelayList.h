#pragma once
// The relay boards that are plugged in. The list owns the HID device controller, turns its
// arrivals and removals of relay boards (relay/BoardTypes.h) into modules that it creates, owns and
// destroys, finds them by identifier and by device, applies a race state to every active
// channel (CheckAction) and saves every board.
//
// Listeners get no detail of a change (OnListChange): they read the list again, and must not
// keep module pointers or positions across a notification.
//
// Boards often share a factory identifier. Only one board an identifier is listed; another
// one stays claimed but unlisted (BoardIgnored, once), and is examined again once the listed
// board with that identifier is unplugged.
//
// The data module must outlive the list's handling of arrivals (modules load from it).

#include <memory>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include "common/RaceTypes.h"
#include "common/TClock.h"
#include "relay/TModuleRelay.h"

class TDM1;
class THidDevice;
class THidDeviceController;

class TRelayList : public QObject {
    Q_OBJECT
public:
    // On the platform's HID devices. The boards' pulses count on _Clock.
    explicit TRelayList(TDM1& _DM, TClock& _Clock = TClock::System(), QObject* _Parent = nullptr);
    // On the given controller (simulated boards only, for tests and runs without hardware).
    TRelayList(TDM1& _DM, std::unique_ptr<THidDeviceController> _Controller,
               TClock& _Clock = TClock::System(), QObject* _Parent = nullptr);
    ~TRelayList() override;

    int Count() const { return static_cast<int>(FList.size()); }
    // The module at a position, or null outside 0 .. Count - 1.
    TModuleRelay* GetList(int _Index) const;
    // Puts Value at a position, destroying the module it replaces, and files Value under its
    // identifier and device in place of the old one. Refused (false, Value left with the
    // caller) outside the list, without a module, or when another listed board already has
    // Value's identifier or device.
    bool SetList(int _Index, std::unique_ptr<TModuleRelay>&& _Value);
    // Position of the module whose Id equals _Id exactly (case-sensitive), or -1.
    int IndexOfId(const QString& _Id) const;

    // Saves every module in list order, in one transaction; database errors propagate, and
    // then nothing of the save stays.
    void Save();
    // Every active channel of every board performs its action for that state.
    void CheckAction(TEtatCourse _EtatCourse);

    // Where simulated boards are added (AddSource with a TSimulatedBoardSource).
    THidDeviceController& HidDevController() { return *FHidDevController; }

Q_SIGNALS:
    // After a module was added or removed.
    void OnListChange(TRelayList* _Sender);
    // For the event log: a board listed, a listed board removed, a board left unlisted
    // because its identifier is taken.
    void BoardArrived(const QString& _Id);
    void BoardRemoved(const QString& _Id);
    void BoardIgnored(const QString& _Id);
    // Every command report sent to a listed board: all its bytes, and whether the device
    // took it.
    void ReportSent(const QString& _Id, const QByteArray& _Report, bool _Ok);
    // An error while a board arrived (its module could not be loaded): the board stays
    // claimed and unlisted. The text is the error's own.
    void OnError(const QString& _Text);

private:
    struct TIgnored {
        THidDevice* Device = nullptr;
        QString Id;
        TTypeRelay TypeRelay = tr2Relays; // as the board types took it on arrival
    };

    void HidDevArrival(THidDevice* _Device);
    void HidDevRemoval(THidDevice* _Device);
    void HidReportSent(THidDevice* _Device, const QByteArray& _Report, bool _Ok);
    void AddDevice(THidDevice* _Device, TTypeRelay _TypeRelay);
    // Steps after the claim: the identifier, then the module; false when not listed. Also
    // for a board left aside earlier, which is then not reported as ignored again.
    bool Examine(THidDevice* _Device, TTypeRelay _TypeRelay);
    void RemoveDevice(THidDevice* _Device);
    void ReexamineIgnored(const QString& _Id);
    void DoListChange();

    TDM1& FDM;
    TClock& FClock;
    std::unique_ptr<THidDeviceController> FHidDevController;
    std::vector<std::unique_ptr<TModuleRelay>> FList;
    QHash<QString, TModuleRelay*> LDicId;
    QHash<THidDevice*, TModuleRelay*> LDicDevice;
    std::vector<TIgnored> FIgnored; // claimed boards whose identifier was taken, by arrival
};

// The program's relay list, set by the main controller at start-up.
extern TRelayList* RelayList;
