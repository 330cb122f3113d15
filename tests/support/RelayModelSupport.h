#pragma once
// Shared parts of the relay model's tests: a configuration database in a throw-away folder
// that records every statement run on it, simulated boards claimed through a real
// controller, and hands on the pulse timers so no test waits for a pulse. Set-up faults throw:
// GoogleTest reports the exception as the test's failure.

#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "relay/TCanalRelay.h"
#include "relay/TRelayTimer.h"
#include "relay/TSimulatedBoardSource.h"
#include "relay/hid/THidDeviceController.h"
#include "storage/TDM1.h"

// A new configuration database with the program's schema.
class TRelayDb {
public:
    TRelayDb();
    ~TRelayDb();
    TRelayDb(const TRelayDb&) = delete;
    TRelayDb& operator=(const TRelayDb&) = delete;

    TDM1& DM() { return *FDM; }
    // Runs SQL without it being recorded.
    void Exec(const std::string& _SQL);
    // Statements run on the connection since the last call, as written.
    std::vector<std::string> TakeStatements();
    // The same with their parameters' values in place.
    std::vector<std::string> TakeExpanded();
    // Of those, how many wrote (replace statements).
    int TakeWrites();
    // The first column of the first row as text; "<null>" for NULL, "<none>" without a row.
    std::string Text(const std::string& _SQL);
    // Commits since the last call (each statement outside a transaction commits on its own).
    int TakeCommits();
    // The _Nth statement from now (1: the next one) fails as if the disk had: SQLite
    // interrupts it, its caller gets the error. Once.
    void FailStatement(int _N);
    // Text(), as another connection (another process) reads the file: only what is committed.
    std::string CommittedText(const std::string& _SQL) const;

private:
    QTemporaryDir FDir;
    std::unique_ptr<TDM1> FDM;
    struct TStatement {
        std::string Raw, Expanded;
    };
    static int Trace(unsigned _Event, void* _Context, void* _Stmt, void* _SQL);
    static int Commit(void* _Context);
    static int Progress(void* _Context);
    std::vector<TStatement> FStatements;
    int FCommits = 0;
    int FFailIn = 0;       // statements left before the one that fails; 0: none
    bool FFailing = false; // the statement running now is the one
};

// A controller made only of simulated boards. Add() plugs a board in, lets the controller
// report it and claims it, as the relay list would (throws when it cannot be claimed).
class TSimBoards {
public:
    TSimBoards();
    TSimulatedRelayBoard* Add(const QString& _Id, int _RelayCount = 2);
    THidDeviceController& Controller() { return *FController; }

private:
    std::unique_ptr<THidDeviceController> FController;
    TSimulatedBoardSource* FSource;
};

struct TRelayTimerTestAccess {
    // One countdown step runs out, as if its time had passed.
    static void StepElapsed(TRelayTimer& _Timer) { _Timer.StepElapsed(); }
};

struct TCanalRelayTestAccess {
    // The pulse runs out, as if its time had passed (all steps of a long countdown). False
    // when the timer was not running: then nothing happens.
    static bool Expire(TCanalRelay& _Canal) {
        TRelayTimer& timer = *_Canal.FTimer;
        bool fired = false;
        const auto c = QObject::connect(&timer, &TRelayTimer::Timeout, [&fired] { fired = true; });
        while (!fired && timer.Running()) {
            TRelayTimerTestAccess::StepElapsed(timer);
        }
        QObject::disconnect(c);
        return fired;
    }
};
