// What the relay objects' saves cost on a real file in the temporary folder: one channel save
// (the channel row and its six action rows, each statement committed on its own) and the save
// of eight two-channel boards that shutdown does (8 x (1 + 2 x 7) = 120 statements).
#include <memory>

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "storage/TDM1.h"

namespace {

struct TBenchDb {
    TBenchDb() : Dir(QDir::tempPath() + "/marnox-bench-XXXXXX") {
        DM = std::make_unique<TDM1>(Dir.path() + "/", TDM1Options{.ExePath = "/bench/Marnox.exe"});
        DM->CheckVersion(QStringLiteral("0.9.8.0 BETA"));
        DM->OpenDataset();
    }
    QTemporaryDir Dir;
    std::unique_ptr<TDM1> DM;
};

void SaveChannel(TDM1& _DM, const QString& _Id, int _Canal, int _Round) {
    _DM.RelaisCanalUpdate(_Id, QStringLiteral("Light %1").arg(_Canal), _Canal, (_Round & 1) != 0);
    for (int etat = 0; etat < 6; ++etat) {
        _DM.RelaisActionUpdate(_Id, _Canal, etat, (etat + _Round) % 3, _Round % 60);
    }
}

void BM_ChannelSave(benchmark::State& _State) {
    TBenchDb db;
    const QString id = QStringLiteral("ABCDE");
    int round = 0;
    for (auto _ : _State) {
        SaveChannel(*db.DM, id, 1, ++round);
    }
    _State.counters["statements/s"] = benchmark::Counter(
        7.0 * static_cast<double>(_State.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChannelSave)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ShutdownSaveEightBoards(benchmark::State& _State) {
    TBenchDb db;
    int round = 0;
    for (auto _ : _State) {
        ++round;
        for (int board = 0; board < 8; ++board) {
            const QString id = QStringLiteral("BRD%1").arg(board, 2, 10, QLatin1Char('0'));
            db.DM->RelaisModuleAddorUpdate(id, QStringLiteral("Board %1").arg(board));
            for (int canal = 1; canal <= 2; ++canal) {
                SaveChannel(*db.DM, id, canal, round);
            }
        }
    }
    _State.counters["statements/s"] = benchmark::Counter(
        120.0 * static_cast<double>(_State.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ShutdownSaveEightBoards)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
