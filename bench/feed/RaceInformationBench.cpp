// Cost of a race-information tick and the process's memory while the timing software sends
// other block kinds only (passings, stray begin lines, stray end lines), then the cost of the
// tick that finds a race-information block behind them. The plain full-scan list runs last,
// for comparison, on smaller feeds.

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <QString>
#include <benchmark/benchmark.h>

#include "feed/TRaceInformation.h"
#include "tests/support/BenchFigures.h"
#include "tests/support/TPlainLineList.h"

namespace {

// Resident set of this process in KiB.
long RssKiB() {
    return StatusKiB(0, "VmRSS");
}

enum TFill { fillPassings, fillBegins, fillEnds };

const QString Begin = TLineBuffer::BeginMarker.toString();
const QString End = TLineBuffer::EndMarker.toString();

// One received line as the connection hands it over: a fresh string each time.
QString OtherLine(TFill _Fill, qint64 _I) {
    switch (_Fill) {
    case fillBegins:
        return Begin;
    case fillEnds:
        return End;
    default:
        return QStringLiteral("3;12;00:01:23.456;") + QString::number(_I) + u';';
    }
}

template <typename TBuffer> double Fill(TBuffer& _Buffer, TFill _Fill, qint64 _Count) {
    const auto start = std::chrono::steady_clock::now();
    for (qint64 i = 0; i < _Count; ++i) {
        _Buffer.Append(OtherLine(_Fill, i));
    }
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    return _Count > 0 ? took.count() / double(_Count) : 0.0;
}

// Outputs go somewhere, as they do in the program.
void Sink(TRaceInformation& _Info) {
    QObject::connect(&_Info, &TRaceInformation::FolderText,
                     [](const QString& _T) { benchmark::DoNotOptimize(_T.size()); });
    QObject::connect(&_Info, &TRaceInformation::SessionText,
                     [](const QString& _T) { benchmark::DoNotOptimize(_T.size()); });
    QObject::connect(&_Info, &TRaceInformation::FlagImageIndex,
                     [](int _I) { benchmark::DoNotOptimize(_I); });
    QObject::connect(&_Info, &TRaceInformation::CheckAction,
                     [](TEtatCourse _E) { benchmark::DoNotOptimize(_E); });
}

// A tick that finds no complete block, after _count other lines.
void BM_IdleTick(benchmark::State& _State) {
    const auto fill = static_cast<TFill>(_State.range(1));
    TRaceInformation info;
    Sink(info);
    const long rssBefore = RssKiB();
    const double appendNs = Fill(info.ListBCE(), fill, _State.range(0));
    const long rssAfter = RssKiB();
    for (auto _ : _State) {
        info.TimerCheckInfosTimer();
    }
    _State.counters["rss_KiB"] = double(rssAfter);
    _State.counters["rss_growth_KiB"] = double(rssAfter - rssBefore);
    _State.counters["append_ns"] = appendNs;
    _State.counters["buffered"] = double(info.ListBCE().Count());
}

void AppendBlock(TLineBuffer& _Buffer, const char* _Flag) {
    _Buffer.Append(Begin);
    _Buffer.Append(QStringLiteral("Coupe d'hiver;Course 1;1;2;3;4;") + QString::fromLatin1(_Flag));
    _Buffer.Append(End);
}

double Median(std::vector<double> _V) {
    std::sort(_V.begin(), _V.end());
    return _V.empty() ? 0.0 : _V[_V.size() / 2];
}

// Fills _count other lines and a block, then times the tick that finds the block. When _gap is
// set, the tick comes that long after the round began, whatever the fill took.
double TimedBlockTick(TRaceInformation& _Info, TFill _Fill, qint64 _Count, const char* _Flag,
                      std::chrono::milliseconds _Gap) {
    const auto round = std::chrono::steady_clock::now();
    Fill(_Info.ListBCE(), _Fill, _Count);
    AppendBlock(_Info.ListBCE(), _Flag);
    while (std::chrono::steady_clock::now() - round < _Gap) {
    }
    const auto start = std::chrono::steady_clock::now();
    _Info.TimerCheckInfosTimer();
    const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

const char* Flags[] = {"GREEN FLAG;", "SAFETY CAR;"};

// The tick that finds a block straight behind _count other lines. Its time includes how far
// the fill, and whatever else ran on the core meanwhile, cooled the caches: the longer the
// fill, the colder. Each round refills the buffer (untimed) so every timed tick really has
// that many lines in front of its block.
void BM_BlockTick(benchmark::State& _State) {
    const auto fill = static_cast<TFill>(_State.range(1));
    TRaceInformation info;
    Sink(info);
    int n = 0;
    std::vector<double> ticksNs;
    for (auto _ : _State) {
        const double ns = TimedBlockTick(info, fill, _State.range(0), Flags[n++ % 2],
                                         std::chrono::milliseconds(0));
        _State.SetIterationTime(ns / 1e9);
        ticksNs.push_back(ns);
        if (info.CurrentRaceFlag() == ecNull || !info.ListBCE().IsEmpty()) {
            _State.SkipWithError("block not taken");
        }
    }
    // A mean of a few ticks on a shared machine is one preemption away from noise.
    _State.counters["median_ns"] = Median(ticksNs);
    _State.counters["rss_KiB"] = double(RssKiB());
}

// The goal's figure: the same tick for 10^3, 10^5 and 10^7 lines under equal conditions.
// Every timed tick comes the same time after its round began (the rest spent spinning,
// touching nothing), as in the program, where every tick follows a 250 ms wait; and the sizes
// take turns, so a change in the machine's load hits them all alike.
void BM_BlockTickPaced(benchmark::State& _State) {
    const auto fill = static_cast<TFill>(_State.range(0));
    const auto gap = std::chrono::milliseconds(_State.range(1));
    constexpr int Rounds = 21;
    const qint64 sizes[] = {1'000, 100'000, 10'000'000};
    const char* names[] = {"1e3_median_ns", "1e5_median_ns", "1e7_median_ns"};
    TRaceInformation info;
    Sink(info);
    std::vector<double> ticksNs[3];
    int n = 0;
    for (auto _ : _State) {
        double total = 0.0;
        for (int round = 0; round < Rounds; ++round) {
            for (int i = 0; i < 3; ++i) {
                const double ns = TimedBlockTick(info, fill, sizes[i], Flags[n++ % 2], gap);
                ticksNs[i].push_back(ns);
                total += ns;
                if (info.CurrentRaceFlag() == ecNull || !info.ListBCE().IsEmpty()) {
                    _State.SkipWithError("block not taken");
                }
            }
        }
        _State.SetIterationTime(total / 1e9 / (3 * Rounds));
    }
    double low = 0.0;
    double high = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double m = Median(ticksNs[i]);
        _State.counters[names[i]] = m;
        low = i == 0 ? m : std::min(low, m);
        high = std::max(high, m);
    }
    _State.counters["ratio"] = low > 0.0 ? high / low : 0.0;
    _State.counters["rss_KiB"] = double(RssKiB());
}

void BM_PlainListIdleTick(benchmark::State& _State) {
    TPlainLineList plain;
    const long rssBefore = RssKiB();
    Fill(plain, fillPassings, _State.range(0));
    const long rssAfter = RssKiB();
    for (auto _ : _State) {
        benchmark::DoNotOptimize(plain.TakeDataLine());
    }
    _State.counters["rss_growth_KiB"] = double(rssAfter - rssBefore);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* fillNames[] = {"passings", "begins", "ends"};
    for (int fill : {fillPassings, fillBegins, fillEnds}) {
        for (long count : {1'000L, 100'000L, 10'000'000L}) {
            const std::string suffix =
                std::string("/") + fillNames[fill] + "/" + std::to_string(count);
            benchmark::RegisterBenchmark(("IdleTick" + suffix).c_str(), BM_IdleTick)
                ->Args({count, fill});
            // Every round refills the buffer: fewer rounds for big feeds.
            benchmark::RegisterBenchmark(("BlockTick" + suffix).c_str(), BM_BlockTick)
                ->Args({count, fill})
                ->UseManualTime()
                ->Iterations(count >= 10'000'000L ? 9
                             : count >= 100'000L  ? 200
                                                  : 2000);
        }
    }
    // The gap must outlast the longest fill (10^7 passings lines take about a second). Feeds of
    // stray markers only are there for memory; their ticks cost the same.
    benchmark::RegisterBenchmark("BlockTickPaced/passings", BM_BlockTickPaced)
        ->Args({fillPassings, 1500})
        ->UseManualTime()
        ->Iterations(1);
    for (long count : {1'000L, 100'000L, 1'000'000L}) {
        benchmark::RegisterBenchmark(
            ("PlainListIdleTick/passings/" + std::to_string(count)).c_str(), BM_PlainListIdleTick)
            ->Arg(count);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
