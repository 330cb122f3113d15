/*
 * Sets up the main controller for tests: clears user files, builds HID controllers made of
 * simulated boards, writes board configuration and drives the read and race-information ticks by
 * hand until a condition holds. Create builds the controller with given options or Options(),
 * connects event recording when asked, then runs FormCreate. Options() installs a factory that
 * stores its simulated source in Boards only when it is called, and Plug dereferences Boards, so
 * boards can be plugged only after that factory has run.
 */
#include "tests/support/TControllerRig.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include "relay/TSimulatedBoardSource.h"
#include "relay/hid/THidDeviceController.h"
#include "storage/Utils.h"
#include "tests/support/EventLoop.h"

void TControllerRig::ClearUserFiles() {
    QFile::remove(SettingsFilePath());
    QFile::remove(AutostartEntryPath());
    QDir(DefaultDataFolder()).removeRecursively();
}

std::function<std::unique_ptr<THidDeviceController>()>
TControllerRig::SimulatedBoards(TSimulatedBoardSource** _Source, const QStringList& _Ids,
                                int _Relays) {
    // The lambda copies the ids and relay count, so it can run after the caller's values are gone;
    // each call builds a fresh controller with its own source, and the pointed-to _Source must
    // outlive it.
    return [_Source, _Ids, _Relays] {
        auto hid = std::make_unique<THidDeviceController>(
            std::vector<std::unique_ptr<THidDeviceSource>>{});
        TSimulatedBoardSource* source = hid->AddSource(std::make_unique<TSimulatedBoardSource>());
        for (const QString& id : _Ids) {
            source->AddBoard(id, _Relays);
        }
        // Null means the caller does not need the source; LoopbackOptions passes null.
        if (_Source != nullptr) {
            *_Source = source;
        }
        return hid;
    };
}

TMainControllerOptions TControllerRig::LoopbackOptions(const QString& _DataDir, quint16 _Port,
                                                       const QString& _BoardId) {
    TMainControllerOptions options;
    options.DataDir = _DataDir;
    options.Host = QStringLiteral("127.0.0.1");
    options.Port = _Port;
    options.WriteSettings = false;
    // One board with the default two relays.
    options.HidController = SimulatedBoards(nullptr, {_BoardId});
    return options;
}

void TControllerRig::ConfigureBoard(TDM1& _DM, const QString& _Id, const TBoardActions& _Actions,
                                    int _Seconds) {
    // Channels count from 1 and row num - 1 holds channel num's actions: two rows give C1 and C2,
    // each with EtatCourseCount actions lasting _Seconds.
    for (int num = 1; num <= static_cast<int>(_Actions.size()); ++num) {
        _DM.RelaisCanalUpdate(_Id, QStringLiteral("C%1").arg(num), num, true);
        for (int etat = 0; etat < EtatCourseCount; ++etat) {
            _DM.RelaisActionUpdate(_Id, num, etat, _Actions[num - 1][etat], _Seconds);
        }
    }
}

// _Done is checked before each round, so a condition already true returns true without running
// anything; each round processes events for at most 5 ms, then calls both ticks directly.
bool TControllerRig::Drive(TMainController& _Controller, const std::function<bool()>& _Done,
                           int _Ms) {
    QDeadlineTimer deadline(_Ms);
    while (!_Done()) {
        // Checked only after _Done, so a condition met when the deadline passes still counts as
        // success.
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        _Controller.TimingLink().TimerReadTimer();
        if (TRaceInformation* race = _Controller.RaceInformation()) {
            race->TimerCheckInfosTimer(); // other protocols take their records as they come
        }
    }
    return true;
}

TMainControllerOptions TControllerRig::Options() {
    TMainControllerOptions options;
    options.Clock = &Clock;
    options.DMOptions.ExePath = QStringLiteral("/opt/marnox/Marnox");
    options.HidController = SimulatedBoards(&Boards);
    return options;
}

TMainController& TControllerRig::Create(std::optional<TMainControllerOptions> _Options) {
    // The given options are moved out of the optional; without them Options() runs the timers on
    // Clock and stores the boards' source in Boards.
    Controller =
        std::make_unique<TMainController>(View, _Options ? std::move(*_Options) : Options());
    // Connected before FormCreate, so events emitted during start-up are recorded too.
    if (RecordEvents) {
        QObject::connect(Controller.get(), &TMainController::Event,
                         [this](const QString& _Kind, const QStringList& _Fields) {
                             Events.append({_Kind, _Fields});
                         });
    }
    Controller->FormCreate();
    return *Controller;
}

TSimulatedRelayBoard* TControllerRig::Plug(const QString& _Id, int _Relays) {
    // Pump runs the event loop so the controller reports and lists the new board before it is
    // returned.
    TSimulatedRelayBoard* board = Boards->AddBoard(_Id, _Relays);
    Pump();
    return board;
}

TSimulatedRelayBoard* TControllerRig::PlugCleared(const QString& _Id) {
    TSimulatedRelayBoard* board = Plug(_Id);
    board->ClearReports();
    return board;
}

int TControllerRig::CountEvents(const QString& _Prefix) const {
    const QStringList lines = EventLines();
    // A prefix such as the kind followed by a tab matches one kind exactly; an empty prefix counts
    // every event.
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const QString& _Line) {
        return _Line.startsWith(_Prefix);
    }));
}

QStringList TControllerRig::EventLines() const {
    QStringList lines;
    for (const auto& [kind, fields] : Events) {
        // An event with no fields still gets a trailing tab after its kind.
        lines << kind + u'\t' + fields.join(u'\t');
    }
    return lines;
}
