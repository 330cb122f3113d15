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
// board with that identifier is unplugged or renamed.
//
// A board whose identifier cannot be read (or reads empty), or whose configuration cannot be
// loaded (a database lock held past the busy time-out), is never listed under an empty or
// half-loaded identity: it waits, claimed, and its arrival is tried again every RetryMs on the
// clock and at every device event, until it is listed or unplugged. Each such failure is one
// OnError, however many retries follow.
//
// Read-back: the relay states of every claimed board are read once after a switching (one
// read a board, however many commands went out in one turn of the event loop) and every
// PollMs; what a listed board reads against what was commanded is TRelayReadBack's business.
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
#include "relay/TBoardStatus.h"
#include "relay/TModuleRelay.h"
#include "relay/TRelayReadBack.h"
#include "relay/TRenameResult.h"

class TDM1;
class THidDevice;
class THidDeviceController;

class TRelayList : public QObject {
    Q_OBJECT
public:
    // How often a waiting arrival is tried again.
    static constexpr int RetryMs = 3000;
    // How often the relay states are read back.
    static constexpr int PollMs = 1000;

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
    // The same for the listed board with that identifier only (none: nothing).
    void CheckAction(TEtatCourse _EtatCourse, const QString& _Id);

    // Boards claimed but waiting for their arrival to be tried again.
    int WaitingCount() const { return static_cast<int>(FWaiting.size()); }
    // The interval of the relay-state poll (PollMs unless changed); 0: no poll, only the reads
    // after a switching (the benchmarks compare the two).
    int PollInterval() const { return FPollInterval; }
    void SetPollInterval(int _Ms);

    // Every claimed board, listed or not, in the order they arrived.
    std::vector<TBoardStatus> Boards() const;
    // Whether a board of that identifier has rows stored (connected or not).
    bool HasStoredConfiguration(const QString& _Id) const;
    // The listed board with that identifier gets the label _Libelle, saved at once.
    void SetBoardLabel(const QString& _Id, const QString& _Libelle);
    // Gives a connected board (by path, or by an identifier no other connected board shares)
    // a new identifier: written to the board (0xFA) and read back. A listed board's stored
    // configuration moves to the new identifier in one transaction, or with _TakeOver the
    // board takes the configuration stored under the new identifier. An unlisted board is
    // then examined again (listed under its new identifier unless that fails). On any refusal
    // or failure nothing in the database changes.
    TRenameResult RenameBoard(const QString& _IdOrPath, const QString& _NewId, bool _TakeOver);

    // Where simulated boards are added (AddSource with a TSimulatedBoardSource).
    THidDeviceController& HidDevController() { return *FHidDevController; }

Q_SIGNALS:
    // After a module was added or removed (or replaced by a rename that took over a stored
    // configuration).
    void OnListChange(TRelayList* _Sender);
    // For the event log: a board listed, a listed board removed, a board left unlisted
    // because its identifier is taken.
    void BoardArrived(const QString& _Id);
    void BoardRemoved(const QString& _Id);
    void BoardIgnored(const QString& _Id);
    // The product string of a board named no size: taken as _Count relays.
    void BoardSizeUnknown(const QString& _Id, int _Count, const QString& _Product);
    // A new identifier written and read back. _WasListed: the board was the listed one of _Old
    // (not a board left aside that shared it). _Reloaded: the listed board's configuration was
    // replaced by the one stored under the new identifier (its relays want that state again).
    void BoardRenamed(const QString& _Old, const QString& _New, bool _WasListed, bool _Reloaded);
    // Every command report sent to a listed board: all its bytes, and whether the device
    // took it.
    void ReportSent(const QString& _Id, const QByteArray& _Report, bool _Ok);
    // A listed board's relays read back: on a change of state (the first read included).
    void RelaysRead(const QString& _Id, std::uint8_t _State, int _Count);
    // A listed board reads otherwise than commanded (reported as TRelayReadBack says).
    void RelaysMismatch(const QString& _Id, std::uint8_t _Expected, std::uint8_t _Read, int _Count);
    // A listed board's state could not be read: once until a read succeeds again.
    void ReadFailed(const QString& _Id);
    // Anything Boards() shows changed.
    void BoardsChanged();
    // An arrival that failed (identifier unreadable, or its module could not be loaded): the
    // board stays claimed and unlisted, and the arrival is tried again. Once a failure, not
    // once a retry.
    void OnError(const QString& _Text);

private:
    struct TIgnored {
        THidDevice* Device = nullptr;
        QString Id;
        TTypeRelay TypeRelay = tr2Relays; // as the board types took it on arrival
    };
    struct TWaiting {
        THidDevice* Device = nullptr;
        TTypeRelay TypeRelay = tr2Relays;
        QString Id; // empty: its identifier could not be read
    };
    // Every claimed board, by arrival.
    struct TClaimed {
        THidDevice* Device = nullptr;
        TTypeRelay TypeRelay = tr2Relays;
        bool SizeGuessed = false;
        bool Examined = false; // examined once (the size told)
        TRelayReadBack ReadBack;
    };

    void HidDevArrival(THidDevice* _Device);
    void HidDevRemoval(THidDevice* _Device);
    void HidReportSent(THidDevice* _Device, const QByteArray& _Report, bool _Ok);
    void AddDevice(THidDevice* _Device, TTypeRelay _TypeRelay, bool _Guessed);
    // Steps after the claim: the identifier, then the module; false when not listed. Also
    // for a board left aside earlier, which is then not reported as ignored again.
    bool Examine(THidDevice* _Device, TTypeRelay _TypeRelay);
    // The arrival failed: the board waits for a retry (reported the first time only).
    void Wait(THidDevice* _Device, TTypeRelay _TypeRelay, const QString& _Id,
              const QString& _Error);
    void RetryWaiting();
    void RemoveDevice(THidDevice* _Device);
    void ReexamineIgnored(const QString& _Id);
    void DoListChange();

    TClaimed* Claimed(const THidDevice* _Device);
    const TClaimed* Claimed(const THidDevice* _Device) const;
    // Reads the relay states of _Device and tells what changed.
    void ReadState(THidDevice* _Device);
    void ScheduleRead(THidDevice* _Device);
    void ReadSwitched();
    void Poll();
    // A connected board by path or unshared identifier; null with the reason in _Result.
    THidDevice* FindBoard(const QString& _IdOrPath, TRenameResult& _Result) const;
    // The identifier _Device goes by now: its module's, its ignored or waiting entry's, or
    // empty.
    QString CurrentId(const THidDevice* _Device) const;
    // Writes _Id back after a failed rename; whether the board reads it again.
    bool RestoreId(THidDevice* _Device, const QString& _Id);

    TDM1& FDM;
    TClock& FClock;
    std::unique_ptr<THidDeviceController> FHidDevController;
    std::vector<std::unique_ptr<TModuleRelay>> FList;
    QHash<QString, TModuleRelay*> LDicId;
    QHash<THidDevice*, TModuleRelay*> LDicDevice;
    std::vector<TIgnored> FIgnored; // claimed boards whose identifier was taken, by arrival
    std::vector<TWaiting> FWaiting; // claimed boards whose arrival failed, by arrival
    std::vector<TClaimed> FClaimed;
    std::unique_ptr<TClockTimer> FRetryTimer;
    std::unique_ptr<TClockTimer> FPollTimer;
    std::vector<THidDevice*> FSwitched; // switched since the last turn of the event loop
    bool FReadScheduled = false;
    int FPollInterval = PollMs;
    THidDevice* FResending = nullptr; // the read-back's own second try is going out
    bool FRetrying = false;
};

// The program's relay list, set by the main controller at start-up.
extern TRelayList* RelayList;
