#pragma once
// One relay of a board: the operator's label, active switch and one action per race state,
// switching through the board's command report, timed pulses on a timer of its own, flashes
// stepped by its board's flash timer, and its rows in the configuration database (one
// RELAIS_CANAL row, six RELAIS_ACTION rows).
//
// Created and owned by its module. Loading reads the database and writes nothing; writing
// Libelle or Actif, EditAction, EditDuree, EditPeriode and EditInverse save at once (seven
// statements); the other setters only store. No edit switches the relay. Database errors
// propagate to the caller.

#include <cstdint>
#include <memory>
#include <optional>

#include <QString>

#include "common/RaceTypes.h"
#include "common/TClock.h"
#include "relay/TRelayTimer.h"

class TDM1;
class TFlashTimer;
class TModuleRelay;

class TCanalRelay {
public:
    // The longest pulse: its length in milliseconds still fits 32 bits unsigned.
    static constexpr std::int32_t MaxDureeS = 4294967;

    // _Owner gives the identifier, the device and the flash timer; it must have its identifier
    // already, as the channel loads its rows by it. Pulses and flashes count on _Clock.
    TCanalRelay(TDM1& _DM, TModuleRelay* _Owner, std::int32_t _NumCanal,
                TClock& _Clock = TClock::System());
    virtual ~TCanalRelay();
    TCanalRelay(const TCanalRelay&) = delete;
    TCanalRelay& operator=(const TCanalRelay&) = delete;

    std::int32_t NumCanal() const { return FNumCanal; }
    void SetNumCanal(std::int32_t _Value) { FNumCanal = _Value; }
    const QString& Libelle() const { return FLibelle; }
    void SetLibelle(const QString& _Value);
    bool Actif() const { return FActif; }
    void SetActif(bool _Value);
    const TTabActionRelay& TabAction() const { return FTabAction; }
    void SetTabAction(const TTabActionRelay& _Value) { FTabAction = _Value; }
    TModuleRelay* ModuleRelay() const { return FModuleRelay; }
    // A flash under way stops stepping (it belonged to the former module's timer).
    void SetModuleRelay(TModuleRelay* _Value);
    TTypeActionRelay LastAction() const { return FLastAction; }
    // The pulse timer, for display and tests.
    const TRelayTimer& Timer() const { return *FTimer; }

    // Writes the channel row, then the six action rows (race states 0 to 5), in one
    // transaction (or in the caller's, when one is open).
    void Save();

    void SetRelayON();
    void SetRelayOFF();
    // On now, off after _DureeS seconds; every call starts the countdown afresh. A duration
    // of 0 or less keeps the relay on; one above MaxDureeS counts as MaxDureeS.
    void SetRelayTimer(std::int32_t _DureeS);
    // On and off with _PeriodeMs (brought into FlashMinPeriodMs .. FlashMaxPeriodMs): on in
    // the first half of each period counted from the clock's origin, in the second half when
    // _Inverse, so flashes of one period are in step whenever they started. The state of the
    // moment is sent at once, then each change; after _DureeS seconds (0 or less: never, until
    // another switching operation) it ends with the off command. Every call starts afresh.
    void SetRelayFlash(std::int32_t _PeriodeMs, bool _Inverse, std::int32_t _DureeS);
    // The flash under way as it was started (kind tarFlash), if any.
    std::optional<TActionRelay> Flash() const;
    // Switches as _Action says: tarOFF and tarON as above, tarTempo a pulse of its DureeS,
    // tarFlash a flash of its period, inversion and DureeS. A kind no save of ours writes does
    // nothing, and a running pulse or flash goes on.
    void ApplyAction(const TActionRelay& _Action);

    // Set one race state's action kind or duration, then Save. A state outside the six does
    // nothing.
    void EditAction(TEtatCourse _Etat, TTypeActionRelay _Act);
    void EditDuree(TEtatCourse _Etat, std::int32_t _DureeS);
    // Set one race state's flash period, then Save. A period outside FlashMinPeriodMs ..
    // FlashMaxPeriodMs is refused with std::out_of_range saying so; nothing changes.
    void EditPeriode(TEtatCourse _Etat, std::int32_t _PeriodeMs);
    void EditInverse(TEtatCourse _Etat, bool _Inverse);

private:
    friend class TModuleRelay; // SetAllOFF stops the pulse without a command of ours
    friend class TFlashTimer;  // steps the flash
    friend struct TCanalRelayTestAccess;

    struct TFlash {
        TActionRelay Action;               // as started: kind, seconds, period, inversion
        std::optional<std::int64_t> EndMs; // when it ends with the off command
        std::int64_t NextMs = 0;           // its next edge or its end
        bool On = false;                   // the last state sent
        TFlashTimer* Timer = nullptr;      // the board's timer stepping it, if any
    };

    void Load();
    void TimerElapsed();
    // Also a flash, without a command of ours.
    void StopTimer() {
        FTimer->SetEnabled(false);
        StopFlash();
    }
    void StopFlash();
    // Called by the flash timer at _NowMs: sends the phase's state when it changed, or the off
    // command at the end. False once the flash has ended.
    bool FlashStep(std::int64_t _NowMs);
    std::int64_t FlashNextMs() const;
    void Send(int _Command);

    TDM1& FDM;
    TTabActionRelay FTabAction{};
    QString FLibelle;
    bool FActif = true;
    std::unique_ptr<TRelayTimer> FTimer;
    TClock& FClock;
    std::optional<TFlash> FFlash;
    std::int32_t FNumCanal;
    TModuleRelay* FModuleRelay;
    TTypeActionRelay FLastAction = tarOFF;
};
