#pragma once
// The main controller as the controller tests, the fault tests and the soak run it: behind the
// fake view, with one source of simulated boards in a real HID controller, its event-log lines
// recorded, its two ticks (read, race-information check) driven by hand. The statics serve
// harnesses with a front of their own.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QList>
#include <QString>
#include <QStringList>

#include "app/TMainController.h"
#include "common/RaceTypes.h"
#include "tests/support/TFakeMainView.h"
#include "tests/support/TManualClock.h"

class THidDeviceController;
class TSimulatedBoardSource;
class TSimulatedRelayBoard;

// A board's configuration: one row a channel (channel 1 first), one action a race state
// (0 off, 1 on, 2 a pulse).
using TBoardActions = std::vector<std::array<int, EtatCourseCount>>;

class TControllerRig {
public:
    static constexpr int WaitMs = 5000; // bounded; a healthy run needs a fraction of it

    TControllerRig() = default;
    TControllerRig(const TControllerRig&) = delete;
    TControllerRig& operator=(const TControllerRig&) = delete;

    // As at a first start: no settings file, no start-at-logon entry, no default data folder.
    static void ClearUserFiles();
    // A HID controller for TMainControllerOptions: one simulated board source holding the
    // boards _Ids of _Relays relays each; *_Source, when given, points at it once the
    // controller is built.
    static std::function<std::unique_ptr<THidDeviceController>()>
    SimulatedBoards(TSimulatedBoardSource** _Source, const QStringList& _Ids = {}, int _Relays = 2);
    // A run as the harnesses make it: the data in _DataDir, the timing software on
    // 127.0.0.1:_Port, nothing written to the settings, one simulated board _BoardId.
    static TMainControllerOptions LoopbackOptions(const QString& _DataDir, quint16 _Port,
                                                  const QString& _BoardId);
    // Writes board _Id's channels ("C1", "C2" …, active) and their actions, lasting _Seconds.
    static void ConfigureBoard(TDM1& _DM, const QString& _Id, const TBoardActions& _Actions,
                               int _Seconds);
    // Runs the event loop and the two ticks by hand, without waiting for their intervals,
    // until _Done or _Ms has passed; tells whether _Done holds.
    static bool Drive(TMainController& _Controller, const std::function<bool()>& _Done,
                      int _Ms = WaitMs);

    // The database named as installed (/opt/marnox/Marnox), the boards in Boards.
    TMainControllerOptions Options();
    // Builds the controller on View (with Options() unless given) and runs FormCreate.
    TMainController& Create(std::optional<TMainControllerOptions> _Options = std::nullopt);

    void ConfigureBoard(const QString& _Id, const TBoardActions& _Actions, int _Seconds = 5) {
        ConfigureBoard(*Controller->DataModule(), _Id, _Actions, _Seconds);
    }
    bool Drive(const std::function<bool()>& _Done, int _Ms = WaitMs) {
        return Drive(*Controller, _Done, _Ms);
    }
    TTimingLink& Link() { return Controller->TimingLink(); }

    // A board plugged in and listed (the event loop run).
    TSimulatedRelayBoard* Plug(const QString& _Id, int _Relays = 2);
    // The same, its arrival's reports (the state at the time) taken away.
    TSimulatedRelayBoard* PlugCleared(const QString& _Id);

    // Event-log lines whose "kind<TAB>fields" text starts with _Prefix.
    int CountEvents(const QString& _Prefix) const;
    // Every event as "kind<TAB>fields", for failure messages.
    QStringList EventLines() const;

    TManualClock Clock; // Options() runs the timers on it: they fire when a test advances it
    TFakeMainView View;
    TSimulatedBoardSource* Boards = nullptr;
    // False before Create: the events are not kept (a long run keeps its memory flat).
    bool RecordEvents = true;
    QList<std::pair<QString, QStringList>> Events;
    std::unique_ptr<TMainController> Controller;
};
