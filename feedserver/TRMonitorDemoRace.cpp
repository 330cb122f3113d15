/*
 * Builds the demo race as a schedule in one pass. TBuilder collects lines already converted to
 * Windows-1252. Schedule first emits the opening records at time 0, then walks the race in
 * heartbeat steps. At each step it asks FlagAt for the flag and sends a heartbeat; while the karts
 * run, it also sends a passing and a position half a second later. Lap counts, total times and
 * racing time carry across steps, so each line reflects every passing before it.
 */
#include "feedserver/TRMonitorDemoRace.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "feed/Cp1252.h"

namespace {

// A flag period lasts from FromMs until the next entry's FromMs; the last entry lasts to the end
// of the run.
struct TPhase {
    qint64 FromMs;
    const char* Flag; // the flag status as sent: six characters
};

// Flag changes fall on whole seconds, so each change goes out with a heartbeat.
constexpr std::array<TPhase, 6> Phases = {{
    {0, "      "},
    {4000, "Green "},
    {10000, "Yellow"},
    {14000, "Red   "},
    {18000, "Green "},
    {24000, "Finish"},
}};

struct TDriver {
    const char* Number;
    int Transponder;
    const char16_t* FirstName;
    const char16_t* LastName;
};

constexpr std::array<TDriver, 5> Drivers = {{
    {"7", 1007, u"Gaëlle", u"Lefèvre"},
    {"12", 1012, u"José", u"Muñoz"},
    {"23", 1023, u"Jürgen", u"Weiß"},
    {"31", 1031, u"Zoë", u"Ørsted"},
    {"44", 1044, u"François", u"Béranger"},
}};

constexpr int TotalLaps = 8;
constexpr qint64 RaceSeconds = 20; // the clock counts down under green and yellow

// Phases is in ascending FromMs, so the last entry not after _Ms wins: FlagAt(12000) gives
// "Yellow" and FlagAt(3999) the blank flag.
const char* FlagAt(qint64 _Ms) {
    const char* flag = Phases.front().Flag;
    for (const TPhase& p : Phases) {
        if (p.FromMs <= _Ms) {
            flag = p.Flag;
        }
    }
    return flag;
}

// Trimming the padding lets a six-character flag compare with a bare word. "Green " matches
// "Green", while the blank flag matches only an empty word.
bool Is(const char* _Flag, const char* _Word) {
    return QByteArray(_Flag).trimmed() == _Word;
}

// Two-digit fields from whole seconds: 3725 gives 01:02:05.
QString HhMmSs(qint64 _Seconds) {
    return QStringLiteral("%1:%2:%3")
        .arg(_Seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(_Seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(_Seconds % 60, 2, 10, QLatin1Char('0'));
}

// Example: 61800 gives 00:01:01.800.
QString WithMs(qint64 _Ms) {
    return HhMmSs(_Ms / 1000) + QStringLiteral(".%1").arg(_Ms % 1000, 3, 10, QLatin1Char('0'));
}

// The track's clock: the demo starts at 14:30:00.
QString TimeOfDay(qint64 _Ms) {
    // TimeOfDay(2500) gives 14:30:02, since the milliseconds are truncated.
    return HhMmSs(14 * 3600 + 30 * 60 + _Ms / 1000);
}

QString Quoted(const QString& _Text) {
    return u'"' + _Text + u'"';
}

class TBuilder {
public:
    void Line(qint64 _At, const QString& _Text) {
        FOut.Events.push_back({_At, EncodeCp1252(_Text)});
    }

    // Moves the schedule out, so the builder is spent after this call.
    TFeedSchedule Take(qint64 _Duration) {
        FOut.DurationMs = _Duration;
        return std::move(FOut);
    }

private:
    TFeedSchedule FOut;
};

} // namespace

QString TRMonitorDemoRace::TrackName() {
    return QStringLiteral(u"Circuit de l'Étang");
}

QString TRMonitorDemoRace::RunName() {
    return QStringLiteral(u"Finale Élite Kart");
}

TFeedSchedule TRMonitorDemoRace::Schedule() {
    TBuilder b;
    b.Line(0,
           QStringLiteral("$I,%1,\"1 feb 25\"").arg(Quoted(TimeOfDay(0) + QStringLiteral(".000"))));
    b.Line(0, QStringLiteral("$E,\"TRACKNAME\",%1").arg(Quoted(TrackName())));
    b.Line(0, QStringLiteral("$E,\"TRACKLENGTH\",\"1.180\""));
    b.Line(0, QStringLiteral("$B,12,%1").arg(Quoted(RunName())));
    b.Line(0, QStringLiteral(u"$C,1,\"Kart Élite\""));
    for (const TDriver& d : Drivers) {
        const QString number = Quoted(QString::fromLatin1(d.Number));
        b.Line(0, QStringLiteral("$A,%1,%1,%2,%3,%4,\"FRA\",1")
                      .arg(number)
                      .arg(d.Transponder)
                      .arg(Quoted(QString::fromUtf16(d.FirstName)),
                           Quoted(QString::fromUtf16(d.LastName))));
        b.Line(0, QStringLiteral("$COMP,%1,%1,1,%2,%3,\"FRA\",\"\"")
                      .arg(number, Quoted(QString::fromUtf16(d.FirstName)),
                           Quoted(QString::fromUtf16(d.LastName))));
    }

    std::array<int, Drivers.size()> laps{};
    std::array<qint64, Drivers.size()> totalMs{};
    int passings = 0;
    qint64 racingMs = 0; // under green or yellow
    // Steps from 0 to DurationMs inclusive, giving 31 heartbeats. A passing at t + 500 falls
    // between two heartbeats, so events stay in the nondecreasing order TFeedSchedule requires.
    for (qint64 t = 0; t <= DurationMs; t += HeartbeatEveryMs) {
        const char* flag = FlagAt(t);
        const int leaderLap = *std::max_element(laps.begin(), laps.end());
        // Laps to go count down from the leader and are clamped at 0. The remaining time is
        // RaceSeconds less the whole racing seconds, also clamped at 0.
        b.Line(t, QStringLiteral("$F,%1,%2,%3,%4,%5")
                      .arg(std::max(0, TotalLaps - leaderLap))
                      .arg(Quoted(HhMmSs(std::max<qint64>(0, RaceSeconds - racingMs / 1000))),
                           Quoted(TimeOfDay(t)), Quoted(HhMmSs(racingMs / 1000)),
                           Quoted(QString::fromLatin1(flag))));
        // The heartbeat at DurationMs closes the run, with no passing after it.
        if (t == DurationMs) {
            break;
        }
        // A kart crosses the line half a second after every heartbeat while they run.
        if (Is(flag, "Green") || Is(flag, "Yellow") || Is(flag, "Finish")) {
            // Karts pass in turn by the running count, not by pace: passings 0 to 4 go to drivers
            // 0 to 4, then driver 0 again.
            const std::size_t i = static_cast<std::size_t>(passings) % Drivers.size();
            // Passing 0 gives 61800 ms and passing 1 gives 62173. A passing under Yellow adds
            // 14000.
            const qint64 lapMs = 61800 + (passings * 373) % 900 + (Is(flag, "Yellow") ? 14000 : 0);
            ++laps[i];
            totalMs[i] += lapMs;
            ++passings;
            const qint64 at = t + 500;
            const QString number = Quoted(QString::fromLatin1(Drivers[i].Number));
            b.Line(at, QStringLiteral("$J,%1,%2,%3")
                           .arg(number, Quoted(WithMs(lapMs)), Quoted(WithMs(totalMs[i]))));
            std::array<std::size_t, Drivers.size()> order{};
            std::iota(order.begin(), order.end(), std::size_t{0});
            // Ranks by laps only, and stable_sort keeps the table's order among equal lap counts.
            // After the second passing, laps are 1,1,0,0,0, so driver 1 is in position 2.
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t _A, std::size_t _B) { return laps[_A] > laps[_B]; });
            const auto position = std::find(order.begin(), order.end(), i) - order.begin() + 1;
            b.Line(at, QStringLiteral("$G,%1,%2,%3,%4")
                           .arg(position)
                           .arg(number)
                           .arg(laps[i])
                           .arg(Quoted(WithMs(totalMs[i]))));
        }
        // Racing time advances only under Green and Yellow. The Green steps 4000–9000, Yellow
        // steps 10000–13000 and Green steps 18000–23000 bring it to 16 s by the Finish.
        if (Is(flag, "Green") || Is(flag, "Yellow")) {
            racingMs += HeartbeatEveryMs;
        }
    }
    return b.Take(DurationMs);
}
