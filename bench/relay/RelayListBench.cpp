// CheckAction over sixteen two-channel boards listed through the real controller path: how
// many command reports a second, and what the program itself spends per report above the
// device call.
//
//   BM_CheckAction_Simulated  the simulated boards (each records every report it gets)
//   BM_CheckAction_NullBoard  boards whose set-feature does nothing: all that is left is the
//                             program (list, channels, timers, report building, the report
//                             signal mapped to the board's identifier) and the HID layer's
//                             request bookkeeping
//   BM_DeviceCall_NullBoard   the same 32 set-feature requests made straight on the devices
//
// The program's own time per report is NullBoard per report minus DeviceCall per report.
// Argument: 1 = every channel switches on, 2 = every channel starts a 5-second pulse.
#include <memory>

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "relay/TRelayList.h"
#include "relay/TSimulatedBoardSource.h"
#include "relay/hid/THidChangeNotifier.h"
#include "relay/hid/THidDeviceController.h"
#include "relay/hid/THidEnumeratedSource.h"
#include "storage/TDM1.h"
#include "tests/support/EventLoop.h"

namespace {

constexpr int Boards = 16;
constexpr int ReportsPerCheck = Boards * 2;

// Answers the identifier read; takes every command and does nothing with it.
class TNullBoard : public THidDevice {
public:
    explicit TNullBoard(THidDeviceInfo _Info) : THidDevice(std::move(_Info)) {}
    int FeatureReportByteLength() override { return 9; }

protected:
    bool DoGetFeature(std::span<std::uint8_t> _Report) override {
        const QByteArray id = Path().right(5);
        for (std::size_t i = 1; i < _Report.size(); ++i) {
            _Report[i] = i - 1 < 5 ? static_cast<std::uint8_t>(id[i - 1]) : 0;
        }
        return true;
    }
    bool DoSetFeature(std::span<const std::uint8_t> /*_Report*/) override { return true; }
};

class TQuietNotifier : public THidChangeNotifier {
public:
    bool Start() override { return true; }
};

std::unique_ptr<THidDeviceSource> NullBoardSource() {
    return std::make_unique<THidEnumeratedSource>(
        [] {
            std::vector<THidDeviceInfo> list;
            for (int b = 0; b < Boards; ++b) {
                THidDeviceInfo info;
                info.Path = "null:NUL" + QByteArray::number(b).rightJustified(2, '0');
                info.VendorID = 0x16C0;
                info.ProductID = 0x05DF;
                list.push_back(info);
            }
            return std::optional(list);
        },
        std::make_unique<TQuietNotifier>(),
        [](const THidDeviceInfo& _Info) { return std::make_unique<TNullBoard>(_Info); });
}

struct TRig {
    // _Action: 1 on, 2 a 5-second pulse, for both channels of every board on the green flag.
    TRig(bool _Simulated, int _Action) : Dir(QDir::tempPath() + "/marnox-bench-XXXXXX") {
        DM = std::make_unique<TDM1>(Dir.path() + "/", TDM1Options{.ExePath = "/bench/Marnox"});
        DM->CheckVersion(QStringLiteral("0.9.8.0"));
        DM->FDConnection1().exec("PRAGMA synchronous = OFF"); // the setup's saves, not measured
        auto controller = std::make_unique<THidDeviceController>(
            std::vector<std::unique_ptr<THidDeviceSource>>{});
        if (_Simulated) {
            Sim = controller->AddSource(std::make_unique<TSimulatedBoardSource>());
            for (int b = 0; b < Boards; ++b) {
                Sim->AddBoard(QStringLiteral("SIM%1").arg(b, 2, 10, QLatin1Char('0')));
            }
        } else {
            controller->AddSource(NullBoardSource());
        }
        List = std::make_unique<TRelayList>(*DM, std::move(controller));
        Pump();
        for (int i = 0; i < List->Count(); ++i) {
            for (int c = 0; c < 2; ++c) {
                TCanalRelay* canal = List->GetList(i)->GetCanaux(c);
                canal->EditAction(ecVert, static_cast<TTypeActionRelay>(_Action));
                canal->EditDuree(ecVert, 5);
            }
        }
    }
    void ClearReports() {
        if (Sim != nullptr) {
            for (const auto& b : Sim->Boards()) {
                b->ClearReports();
            }
        }
    }
    QTemporaryDir Dir;
    std::unique_ptr<TDM1> DM;
    TSimulatedBoardSource* Sim = nullptr;
    std::unique_ptr<TRelayList> List;
};

void RunCheckAction(benchmark::State& _State, bool _Simulated) {
    TRig rig(_Simulated, static_cast<int>(_State.range(0)));
    if (rig.List->Count() != Boards) {
        _State.SkipWithError("boards not listed");
        return;
    }
    std::int64_t sent = 0;
    QObject::connect(rig.List.get(), &TRelayList::ReportSent, [&sent] { ++sent; });
    std::int64_t round = 0;
    for (auto _ : _State) {
        rig.List->CheckAction(ecVert);
        if ((++round & 1023) == 0) { // the simulated boards keep every report
            _State.PauseTiming();
            rig.ClearReports();
            _State.ResumeTiming();
        }
    }
    if (sent != ReportsPerCheck * static_cast<std::int64_t>(_State.iterations())) {
        _State.SkipWithError("reports went missing");
    }
    _State.counters["reports/s"] =
        benchmark::Counter(static_cast<double>(sent), benchmark::Counter::kIsRate);
    _State.counters["s/report"] = benchmark::Counter(
        static_cast<double>(sent), benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
        benchmark::Counter::kIs1000);
}

void BM_CheckAction_Simulated(benchmark::State& _State) {
    RunCheckAction(_State, true);
}
BENCHMARK(BM_CheckAction_Simulated)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_CheckAction_NullBoard(benchmark::State& _State) {
    RunCheckAction(_State, false);
}
BENCHMARK(BM_CheckAction_NullBoard)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_DeviceCall_NullBoard(benchmark::State& _State) {
    auto controller =
        std::make_unique<THidDeviceController>(std::vector<std::unique_ptr<THidDeviceSource>>{});
    controller->AddSource(NullBoardSource());
    Pump();
    const std::vector<THidDevice*> devices = controller->Devices();
    for (THidDevice* d : devices) {
        controller->CheckOut(d);
    }
    std::uint8_t report[9] = {0x00, 0xFF, 0x01};
    for (auto _ : _State) {
        for (THidDevice* d : devices) {
            for (std::uint8_t c = 1; c <= 2; ++c) {
                report[2] = c;
                benchmark::DoNotOptimize(d->SetFeature(report));
            }
        }
    }
    const double sent = ReportsPerCheck * static_cast<double>(_State.iterations());
    _State.counters["s/report"] =
        benchmark::Counter(sent, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::kIs1000);
}
BENCHMARK(BM_DeviceCall_NullBoard)->Unit(benchmark::kMicrosecond);

} // namespace
