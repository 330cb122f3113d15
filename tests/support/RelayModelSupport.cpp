/*
 * TRelayDb opens a temporary database through TDM1 and hooks SQLite's trace, commit and progress
 * callbacks. Tests can then read back each statement run, count commits and make a chosen
 * statement fail. Exec and Text run the test's own SQL without leaving it in the record, and
 * CommittedText reads through a second, read-only connection to see only committed data.
 * TSimBoards runs a controller whose only source is a simulated board source, and hands out boards
 * the controller has already claimed.
 */
#include "tests/support/RelayModelSupport.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include "tests/support/EventLoop.h"

int TRelayDb::Trace(unsigned _Event, void* _Context, void* _Stmt, void* _SQL) {
    // A trigger's run is traced as a comment naming it: part of the statement that fired it.
    if (_Event == SQLITE_TRACE_STMT && std::strncmp(static_cast<const char*>(_SQL), "--", 2) != 0) {
        auto* db = static_cast<TRelayDb*>(_Context);
        char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(_Stmt));
        db->FStatements.push_back(
            {static_cast<const char*>(_SQL), expanded != nullptr ? expanded : ""});
        sqlite3_free(expanded);
        // Each traced statement counts FFailIn down, and the one that reaches zero arms FFailing.
        // With FailStatement(2), the first statement takes it to 1 and the second to 0, so the
        // second is interrupted.
        db->FFailing = db->FFailIn > 0 && --db->FFailIn == 0;
    }
    return 0;
}

int TRelayDb::Commit(void* _Context) {
    ++static_cast<TRelayDb*>(_Context)->FCommits;
    return 0; // the commit goes ahead
}

int TRelayDb::Progress(void* _Context) {
    // Non-zero interrupts the statement running.
    auto* db = static_cast<TRelayDb*>(_Context);
    // exchange clears the flag, so only the one statement is interrupted.
    return std::exchange(db->FFailing, false) ? 1 : 0;
}

TRelayDb::TRelayDb() {
    if (!FDir.isValid()) {
        throw std::runtime_error("no temporary folder for the test database");
    }
    FDM = std::make_unique<TDM1>(FDir.path() + QStringLiteral("/data/"),
                                 TDM1Options{.ExePath = FDir.path() + QStringLiteral("/Marnox")});
    // The version check runs before the dataset opens.
    FDM->CheckVersion(QStringLiteral("1.0.0.0"));
    FDM->OpenDataset();
    // Every save commits on its own; without a flush to disk each the tests stay fast.
    FDM->FDConnection1().exec("PRAGMA synchronous = OFF");
    sqlite3* handle = FDM->FDConnection1().getHandle();
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, Trace, this);
    sqlite3_commit_hook(handle, Commit, this);
    // Calling the progress handler every single instruction makes an armed failure strike within
    // the statement that armed it.
    sqlite3_progress_handler(handle, 1, Progress, this);
}

TRelayDb::~TRelayDb() {
    sqlite3* handle = FDM->FDConnection1().getHandle();
    // The destructor body runs before the members are destroyed, so the hooks that point at this
    // object come off while the connection is still open.
    sqlite3_trace_v2(handle, 0, nullptr, nullptr);
    sqlite3_commit_hook(handle, nullptr, nullptr);
    sqlite3_progress_handler(handle, 0, nullptr, nullptr);
}

void TRelayDb::Exec(const std::string& _SQL) {
    const std::size_t before = FStatements.size();
    const int commits = FCommits;
    FDM->FDConnection1().exec(_SQL);
    // Cutting the record back to its earlier size and restoring the commit count keeps the test's
    // own setup SQL out of what it later inspects.
    FStatements.resize(before);
    FCommits = commits;
}

int TRelayDb::TakeCommits() {
    return std::exchange(FCommits, 0);
}

void TRelayDb::FailStatement(int _N) {
    FFailIn = _N;
    FFailing = false;
}

std::vector<std::string> TRelayDb::TakeStatements() {
    std::vector<std::string> out;
    for (const TStatement& s : std::exchange(FStatements, {})) {
        out.push_back(s.Raw);
    }
    return out;
}

std::vector<std::string> TRelayDb::TakeExpanded() {
    std::vector<std::string> out;
    for (const TStatement& s : std::exchange(FStatements, {})) {
        out.push_back(s.Expanded);
    }
    return out;
}

int TRelayDb::TakeWrites() {
    int writes = 0;
    for (const std::string& s : TakeStatements()) {
        // Writes are the recorded statements that start with "replace"; counting them also clears
        // the record.
        writes += s.starts_with("replace") ? 1 : 0;
    }
    return writes;
}

std::string TRelayDb::Text(const std::string& _SQL) {
    const std::size_t before = FStatements.size();
    std::string text;
    {
        SQLite::Statement q(FDM->FDConnection1(), _SQL);
        text = !q.executeStep()          ? "<none>"
               : q.getColumn(0).isNull() ? "<null>"
                                         : q.getColumn(0).getString();
    }
    FStatements.resize(before);
    return text;
}

std::string TRelayDb::CommittedText(const std::string& _SQL) const {
    // A separate read-only connection to the same file sees only what has been committed.
    SQLite::Database other(FDM->DatabaseFileName().toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement q(other, _SQL);
    return !q.executeStep()          ? "<none>"
           : q.getColumn(0).isNull() ? "<null>"
                                     : q.getColumn(0).getString();
}

TSimBoards::TSimBoards()
    : FController(
          std::make_unique<THidDeviceController>(std::vector<std::unique_ptr<THidDeviceSource>>{})),
      FSource(FController->AddSource(std::make_unique<TSimulatedBoardSource>())) {}

TSimulatedRelayBoard* TSimBoards::Add(const QString& _Id, int _RelayCount) {
    TSimulatedRelayBoard* board = FSource->AddBoard(_Id, _RelayCount);
    // Pump runs the queued arrival and enumeration so the controller knows the board before
    // CheckOut, and a board it does not claim ends in a throw.
    Pump();
    if (!FController->CheckOut(board)) {
        throw std::runtime_error("simulated board " + _Id.toStdString() + " not claimed");
    }
    return board;
}
