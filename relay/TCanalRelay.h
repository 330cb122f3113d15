#pragma once
// One relay of a board: the operator's label, active switch and one action per race state,
// switching through the board's command report, timed pulses on a timer of its own, and its
// rows in the configuration database (one RELAIS_CANAL row, six RELAIS_ACTION rows).
//
// Created and owned by its module. Loading reads the database and writes nothing; writing
// Libelle or Actif, EditAction and EditDuree save at once (seven statements); the other
// setters only store. No edit switches the relay. Database errors propagate to the caller.

#include <cstdint>
#include <memory>

#include <QString>

#include "common/RaceTypes.h"
#include "common/TClock.h"
#include "relay/TRelayTimer.h"

class TDM1;
class TModuleRelay;

class TCanalRelay {
public:
    // The longest pulse: its length in milliseconds still fits 32 bits unsigned.
    static constexpr std::int32_t MaxDureeS = 4294967;

    // _Owner gives the identifier and the device; it must have its identifier already, as
    // the channel loads its rows by it. The pulse timer counts on _Clock.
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
    void SetModuleRelay(TModuleRelay* _Value) { FModuleRelay = _Value; }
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
    // Switches as _Action says: tarOFF and tarON as above, tarTempo a pulse of its DureeS. A
    // kind no save of ours writes does nothing, and a running pulse goes on.
    void ApplyAction(const TActionRelay& _Action);

    // Set one race state's action kind or duration, then Save. A state outside the six does
    // nothing.
    void EditAction(TEtatCourse _Etat, TTypeActionRelay _Act);
    void EditDuree(TEtatCourse _Etat, std::int32_t _DureeS);

private:
    friend class TModuleRelay; // SetAllOFF stops the pulse without a command of ours
    friend struct TCanalRelayTestAccess;

    void Load();
    void TimerElapsed();
    void StopTimer() { FTimer->SetEnabled(false); }
    void Send(int _Command);

    TDM1& FDM;
    TTabActionRelay FTabAction{};
    QString FLibelle;
    bool FActif = true;
    std::unique_ptr<TRelayTimer> FTimer;
    std::int32_t FNumCanal;
    TModuleRelay* FModuleRelay;
    TTypeActionRelay FLastAction = tarOFF;
};
