/*
 * Builds a fixed half-minute demo schedule of timing lines in one pass over whole seconds. Each
 * second gets race information, plus a flag change and its message where a phase starts; results
 * follow 250 ms later and one car's passing 500 ms later. TBuilder turns each text into a
 * Windows-1252 event. Events are pushed in time order, since t+250 and t+500 always fall before
 * the next second.
 */
#include "feedserver/TDemoRace.h"

#include <algorithm>
#include <array>
#include <numeric>

#include <QStringList>

#include "common/RaceTypes.h"
#include "feed/Cp1252.h"

namespace {

// One stretch of the race: Flag holds from FromMs until the next entry's FromMs, and Message goes
// out as a MESSAGE block at that second.
struct TPhase {
    qint64 FromMs;
    TEtatCourse Flag;
    const char16_t* Message;
};

// Flag changes fall on whole seconds, so each change goes out with a race-information block.
constexpr std::array<TPhase, 8> Phases = {{
    {0, ecNull, u"Pré-grille : les karts se mettent en place"},
    {4000, ecVert, u"Départ lancé"},
    {10000, ecJaune, u"Voiture de sécurité en piste"},
    {14000, ecVert, u"Reprise de la course"},
    {18000, ecRouge, u"Drapeau rouge : course suspendue"},
    {21000, ecVert, u"Nouveau départ"},
    {25000, ecDamier, u"Drapeau à damier"},
    {29000, ecStop, u"Fin de séance, merci à tous"},
}};

struct TDriver {
    int Car;
    const char16_t* Name;
};

constexpr std::array<TDriver, 5> Drivers = {{
    {7, u"Gaëlle Lefèvre"},
    {12, u"José Muñoz"},
    {23, u"Jürgen Weiß"},
    {31, u"Zoë Ørsted"},
    {44, u"François Béranger"},
}};

constexpr int TotalLaps = 5;       // the leader starts the last lap as the chequered flag comes out
constexpr qint64 RaceSeconds = 18; // under green or safety car, so the clock reaches 0 at the flag

// Returns the flag of the last phase starting at or before _Ms. Phases is ascending, so the latest
// match wins: 12000 gives ecJaune from the 10000 entry.
TEtatCourse FlagAt(qint64 _Ms) {
    TEtatCourse flag = ecNull;
    for (const TPhase& p : Phases) {
        if (p.FromMs <= _Ms) {
            flag = p.Flag;
        }
    }
    return flag;
}

bool CarsRunning(TEtatCourse _Flag) {
    return _Flag == ecVert || _Flag == ecJaune || _Flag == ecDamier;
}

// Example: _Ms 29000 gives 52229 seconds of day, printed 14:30:29.
QString Clock(qint64 _Ms) {
    // The demo starts at 14:30:00 on the track's clock.
    const qint64 s = 14 * 3600 + 30 * 60 + _Ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Minutes are unpadded; seconds and milliseconds are zero-padded, so 62611 gives 1:02.611.
QString LapTime(int _Ms) {
    return QStringLiteral("%1:%2.%3")
        .arg(_Ms / 60000)
        .arg(_Ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(_Ms % 1000, 3, 10, QLatin1Char('0'));
}

class TBuilder {
public:
    void Line(qint64 _At, const QString& _Text) {
        FOut.Events.push_back({_At, EncodeCp1252(_Text)});
    }

    void Block(qint64 _At, const QString& _Kind, const QStringList& _Lines) {
        Line(_At, QStringLiteral("*** %1 BEGIN ***").arg(_Kind));
        for (const QString& l : _Lines) {
            Line(_At, l);
        }
        Line(_At, QStringLiteral("*** %1 END ***").arg(_Kind));
    }

    TFeedSchedule Take(qint64 _Duration) {
        FOut.DurationMs = _Duration;
        return std::move(FOut);
    }

private:
    TFeedSchedule FOut;
};

} // namespace

QString TDemoRace::FolderName() {
    return QStringLiteral(u"Trophée d'Hiver — Circuit de l'Étang");
}

QString TDemoRace::SessionName() {
    return QStringLiteral(u"Finale Élite Kart");
}

TFeedSchedule TDemoRace::Schedule() {
    TBuilder b;
    const QString folder = FolderName();
    const QString session = SessionName();

    int passings = 0;    // every car's crossings so far, in car order
    qint64 racingMs = 0; // time under green or safety car
    std::array<int, Drivers.size()> laps{};

    // One iteration per second, 0 to DurationMs inclusive. The last iteration breaks after the
    // race information, so nothing is scheduled past DurationMs.
    for (qint64 t = 0; t <= DurationMs; t += RaceInformationEveryMs) {
        const TEtatCourse flag = FlagAt(t);
        if (t == 0) {
            b.Block(t, QStringLiteral("FOLDER INFORMATION"),
                    {QStringLiteral("%1;%2;Circuit de l'Étang, 1 180 m;").arg(folder, session)});
        }
        const TPhase* change = nullptr;
        for (const TPhase& p : Phases) {
            if (p.FromMs == t) {
                change = &p;
            }
        }
        // No FLAG CHANGED at 0: the opening flag comes with the first race information, and its
        // message still goes out below.
        if (change != nullptr && t > 0) {
            b.Block(t, QStringLiteral("FLAG CHANGED"), {RaceFlagTexts[Ord(flag)] + u';'});
        }

        const int leaderLap = *std::max_element(laps.begin(), laps.end());
        const qint64 elapsedS = racingMs / 1000;
        // Counted from racingMs before this second is added. Green and yellow seconds from 4000 to
        // 24000 make 18, so at 25000 (chequered) remainingS reaches 0.
        const qint64 remainingS = std::max<qint64>(0, RaceSeconds - elapsedS);
        b.Block(t, QStringLiteral("RACE INFORMATION"),
                {QStringLiteral("%1;%2;%3;%4;%5;%6;%7;%8;")
                     .arg(folder, session)
                     .arg(leaderLap)
                     .arg(TotalLaps)
                     .arg(elapsedS)
                     .arg(remainingS)
                     .arg(RaceFlagTexts[Ord(flag)], Clock(t))});

        if (change != nullptr) {
            b.Block(t, QStringLiteral("MESSAGE"), {QString::fromUtf16(change->Message)});
        }
        if (t == DurationMs) {
            break;
        }

        // Results every five seconds from 5000, and under ecStop, which is 29000 only because
        // 30000 breaks above.
        if ((t % 5000 == 0 && t > 0) || flag == ecStop) {
            QStringList rows;
            rows << QStringLiteral("POS;CAR;NAME;LAPS;");
            std::array<std::size_t, Drivers.size()> order{};
            std::iota(order.begin(), order.end(), std::size_t{0});
            // Most laps first; stable_sort keeps tied cars in Drivers order.
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t _A, std::size_t _B) { return laps[_A] > laps[_B]; });
            int pos = 0;
            for (const std::size_t i : order) {
                rows << QStringLiteral("%1;%2;%3;%4;")
                            .arg(++pos)
                            .arg(Drivers[i].Car)
                            .arg(QString::fromUtf16(Drivers[i].Name))
                            .arg(laps[i]);
            }
            b.Block(t + 250, QStringLiteral("RESULTS"), rows);
        }

        if (CarsRunning(flag)) {
            // Cars cross in turn: crossing number passings goes to driver passings mod 5, whose
            // lap count goes up by one.
            const std::size_t i = static_cast<std::size_t>(passings) % Drivers.size();
            ++laps[i];
            // Varied lap time: crossing 7 gives 61800 + 2611 % 900 = 62611 ms, and a safety-car
            // lap adds 14000.
            const int lapMs = 61800 + (passings * 373) % 900 + (flag == ecJaune ? 14000 : 0);
            b.Block(t + 500, QStringLiteral("PASSINGS"),
                    {QStringLiteral("%1;%2;%3;%4;%5;")
                         .arg(Drivers[i].Car)
                         .arg(QString::fromUtf16(Drivers[i].Name))
                         .arg(laps[i])
                         .arg(LapTime(lapMs), Clock(t + 500))});
            ++passings;
        }
        // Chequered seconds still produce passings but no longer advance the race clock.
        if (flag == ecVert || flag == ecJaune) {
            racingMs += RaceInformationEveryMs;
        }
    }
    return b.Take(DurationMs);
}
