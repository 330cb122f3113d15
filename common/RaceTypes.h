#pragma once
// Types shared by the timing link, the relay model, storage and the window.
// Ordinals are stored in the database and index images, rows and tables: never reorder.

#include <array>
#include <cstdint>

#include <QString>

enum class TEtatCourse : int {
    ecNull = 0, // waiting, flag "READY"
    ecVert,     // green flag
    ecJaune,    // safety car
    ecRouge,    // red flag
    ecDamier,   // chequered flag
    ecStop,     // stop
};
inline constexpr int EtatCourseCount = 6;
using enum TEtatCourse;

enum class TTypeActionRelay : std::uint8_t { tarOFF = 0, tarON = 1, tarTempo = 2, tarFlash = 3 };
using enum TTypeActionRelay;
static_assert(sizeof(TTypeActionRelay) == 1);

// A flash's period: one on half and one off half, in milliseconds.
inline constexpr std::int32_t FlashMinPeriodMs = 200;
inline constexpr std::int32_t FlashMaxPeriodMs = 10000;
inline constexpr std::int32_t FlashDefaultPeriodMs = 1000;

struct TActionRelay {
    TTypeActionRelay TypeAction = tarOFF;
    // Whole seconds: tarTempo's pulse, tarFlash's length (0: until the next flag).
    std::int32_t DureeS = 0;
    // tarFlash only: the period, and whether the relay is on in the second half of it instead
    // of the first (the other lamp of an alternation).
    std::int32_t PeriodeMs = FlashDefaultPeriodMs;
    bool Inverse = false;

    friend bool operator==(const TActionRelay&, const TActionRelay&) = default;
};

// One action per race state, indexed by the state's ordinal.
using TTabActionRelay = std::array<TActionRelay, EtatCourseCount>;

enum class TTypeRelay : int { tr1Relays = 0, tr2Relays, tr4Relays, tr6Relays, tr8Relays };
using enum TTypeRelay;

enum class TTypeBCE : int {
    bciNONE = 0,
    bciRACE_INFORMATION,
    bciRESULTS,
    bciPASSINGS,
    bciINSTANT_PASSINGS,
    bciPASSINGS_CHANGED,
    bciMESSAGE,
    bciFLAG_CHANGED,
    bciFOLDER_INFORMATION,
    bciFIELDS_LANGUAGES,
    bciFLAG_DATABASE,
    bciPASSINGS_DATABASE,
};
using enum TTypeBCE;

// Flag texts of the timing feed, indexed by TEtatCourse ordinal.
inline const std::array<QString, EtatCourseCount> RaceFlagTexts = {
    QStringLiteral("READY"),    QStringLiteral("GREEN FLAG"),     QStringLiteral("SAFETY CAR"),
    QStringLiteral("RED FLAG"), QStringLiteral("CHECKERED FLAG"), QStringLiteral("STOP"),
};

constexpr int Ord(TEtatCourse _E) {
    return static_cast<int>(_E);
}
constexpr int Ord(TTypeActionRelay _T) {
    return static_cast<int>(_T);
}
constexpr int Ord(TTypeRelay _T) {
    return static_cast<int>(_T);
}

// Channel count of a board type.
constexpr int RelayCount(TTypeRelay _T) {
    constexpr std::array<int, 5> counts = {1, 2, 4, 6, 8};
    return counts[static_cast<std::size_t>(_T)];
}

// Identifier of a state as the event log writes it ("ecVert").
const char* EtatCourseName(TEtatCourse _E);

// Where the flag that switches the relays comes from: the timing feed, the operator, the
// failsafe once timing is lost, or another machine (a leader followed over the network).
enum class TFlagSource : int { fsTiming = 0, fsManual, fsFailsafe, fsNetwork };
inline constexpr int FlagSourceCount = 4;
using enum TFlagSource;

constexpr int Ord(TFlagSource _S) {
    return static_cast<int>(_S);
}

// A source as the event log writes it ("timing", "manual", "failsafe", "network").
const char* FlagSourceName(TFlagSource _S);
