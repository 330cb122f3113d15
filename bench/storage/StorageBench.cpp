// What the relay objects' saves cost on a real file: one channel save (the channel row and its
// six action rows) and the save of 32 two-channel boards that shutdown does (32 x (1 + 2 x 7)
// = 480 statements). Each runs the statements as the relay objects issue them, once with each
// statement committed on its own (how they were saved before one transaction a save) and once
// in one transaction (TDM1::Transaction, as TCanalRelay::Save and TRelayList::Save do now).
// The file lies in the temporary folder (the disk the tests run on) or in /dev/shm (tmpfs);
// the commits counter is the commits of one save, counted by SQLite's commit hook.
#include <functional>
#include <memory>
#include <string>

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "storage/TDM1.h"

namespace {

enum TBenchFolder { bfDisk, bfShm };
enum TBenchCommits { bcEach, bcOne };

QString FolderPath(TBenchFolder _Folder) {
    return _Folder == bfShm ? QStringLiteral("/dev/shm") : QDir::tempPath();
}

struct TBenchDb {
    explicit TBenchDb(TBenchFolder _Folder) : Dir(FolderPath(_Folder) + "/marnox-bench-XXXXXX") {
        DM = std::make_unique<TDM1>(Dir.path() + "/", TDM1Options{.ExePath = "/bench/Marnox.exe"});
        DM->CheckVersion(QStringLiteral("0.9.8.0 BETA"));
        DM->OpenDataset();
        sqlite3_commit_hook(DM->FDConnection1().getHandle(), CountCommit, &Commits);
    }
    static int CountCommit(void* _Count) {
        ++*static_cast<long*>(_Count);
        return 0;
    }
    QTemporaryDir Dir;
    std::unique_ptr<TDM1> DM;
    long Commits = 0;
};

void SaveChannel(TDM1& _DM, const QString& _Id, int _Canal, int _Round) {
    _DM.RelaisCanalUpdate(_Id, QStringLiteral("Light %1").arg(_Canal), _Canal, (_Round & 1) != 0);
    for (int etat = 0; etat < 6; ++etat) {
        _DM.RelaisActionUpdate(_Id, _Canal, etat, (etat + _Round) % 4, _Round % 60);
    }
}

void SaveBoards(TDM1& _DM, int _Boards, int _Round) {
    for (int board = 0; board < _Boards; ++board) {
        const QString id = QStringLiteral("BRD%1").arg(board, 2, 10, QLatin1Char('0'));
        _DM.RelaisModuleAddorUpdate(id, QStringLiteral("Board %1").arg(board));
        for (int canal = 1; canal <= 2; ++canal) {
            SaveChannel(_DM, id, canal, _Round);
        }
    }
}

void Run(benchmark::State& _State, double _Statements,
         const std::function<void(TDM1&, int)>& _Save) {
    if (_State.range(0) == bfShm && !QDir(FolderPath(bfShm)).exists()) {
        _State.SkipWithError("no /dev/shm");
        return;
    }
    TBenchDb db(static_cast<TBenchFolder>(_State.range(0)));
    const bool one = _State.range(1) == bcOne;
    int round = 0;
    db.Commits = 0;
    for (auto _ : _State) {
        ++round;
        if (one) {
            db.DM->Transaction([&] { _Save(*db.DM, round); });
        } else {
            _Save(*db.DM, round);
        }
    }
    const auto n = static_cast<double>(_State.iterations());
    _State.counters["commits"] = static_cast<double>(db.Commits) / n;
    _State.counters["statements/s"] =
        benchmark::Counter(_Statements * n, benchmark::Counter::kIsRate);
    _State.SetLabel(std::string(_State.range(0) == bfShm ? "tmpfs" : "disk") +
                    (one ? ", one transaction" : ", a commit a statement"));
}

void BM_ChannelSave(benchmark::State& _State) {
    const QString id = QStringLiteral("ABCDE");
    Run(_State, 7.0, [&](TDM1& _DM, int _Round) { SaveChannel(_DM, id, 1, _Round); });
}
BENCHMARK(BM_ChannelSave)
    ->ArgsProduct({{bfDisk, bfShm}, {bcEach, bcOne}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_ShutdownSave32Boards(benchmark::State& _State) {
    Run(_State, 480.0, [](TDM1& _DM, int _Round) { SaveBoards(_DM, 32, _Round); });
}
BENCHMARK(BM_ShutdownSave32Boards)
    ->ArgsProduct({{bfDisk, bfShm}, {bcEach, bcOne}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
