#include "tests/support/RelayModelSupport.h"

#include <cstring>
#include <stdexcept>

#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include "tests/support/EventLoop.h"

int TRelayDb::Trace(unsigned _Event, void* _Context, void* _Stmt, void* _SQL) {
    // A trigger's run is traced as a comment naming it: part of the statement that fired it.
    if (_Event == SQLITE_TRACE_STMT && std::strncmp(static_cast<const char*>(_SQL), "--", 2) != 0) {
        char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(_Stmt));
        static_cast<std::vector<TStatement>*>(_Context)->push_back(
            {static_cast<const char*>(_SQL), expanded != nullptr ? expanded : ""});
        sqlite3_free(expanded);
    }
    return 0;
}

TRelayDb::TRelayDb() {
    if (!FDir.isValid()) {
        throw std::runtime_error("no temporary folder for the test database");
    }
    FDM = std::make_unique<TDM1>(FDir.path() + QStringLiteral("/data/"),
                                 TDM1Options{.ExePath = FDir.path() + QStringLiteral("/Marnox")});
    FDM->CheckVersion(QStringLiteral("1.0.0.0"));
    FDM->OpenDataset();
    // Every save commits on its own; without a flush to disk each the tests stay fast.
    FDM->FDConnection1().exec("PRAGMA synchronous = OFF");
    sqlite3_trace_v2(FDM->FDConnection1().getHandle(), SQLITE_TRACE_STMT, Trace, &FStatements);
}

TRelayDb::~TRelayDb() {
    sqlite3_trace_v2(FDM->FDConnection1().getHandle(), 0, nullptr, nullptr);
}

void TRelayDb::Exec(const std::string& _SQL) {
    const std::size_t before = FStatements.size();
    FDM->FDConnection1().exec(_SQL);
    FStatements.resize(before);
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

TSimBoards::TSimBoards()
    : FController(
          std::make_unique<THidDeviceController>(std::vector<std::unique_ptr<THidDeviceSource>>{})),
      FSource(FController->AddSource(std::make_unique<TSimulatedBoardSource>())) {}

TSimulatedRelayBoard* TSimBoards::Add(const QString& _Id, int _RelayCount) {
    TSimulatedRelayBoard* board = FSource->AddBoard(_Id, _RelayCount);
    Pump();
    if (!FController->CheckOut(board)) {
        throw std::runtime_error("simulated board " + _Id.toStdString() + " not claimed");
    }
    return board;
}
