/*
 * Stands for one relay channel of a board. It loads its label, its active flag and one action per
 * race state from RELAIS_CANAL and RELAIS_ACTION, and saves them back in one transaction after
 * each edit. Commands go to the owning module's device. A pulse runs on the channel's own timer,
 * whose timeout turns the relay off. A flash registers the channel with the module's shared flash
 * timer, which drives FlashStep and reads FlashNextMs. Starting any action first cancels the
 * running pulse and flash.
 */
#include "relay/TCanalRelay.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include <SQLiteCpp/Statement.h>

#include "relay/RelayProtocol.h"
#include "relay/TFlashTimer.h"
#include "relay/TModuleRelay.h"
#include "storage/SqlText.h"
#include "storage/TDM1.h"

namespace {

// The database may hold any 64-bit integer; saturate instead of keeping the low 32 bits.
std::int32_t ToInt32(std::int64_t _Value) {
    // 5,000,000,000 becomes 2,147,483,647 instead of a wrapped value.
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(_Value, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
}

bool ValidEtat(TEtatCourse _Etat) {
    return Ord(_Etat) >= 0 && Ord(_Etat) < EtatCourseCount;
}

std::int32_t ClampPeriode(std::int32_t _PeriodeMs) {
    return std::clamp(_PeriodeMs, FlashMinPeriodMs, FlashMaxPeriodMs);
}

} // namespace

TCanalRelay::TCanalRelay(TDM1& _DM, TModuleRelay* _Owner, std::int32_t _NumCanal, TClock& _Clock)
    : FDM(_DM), FTimer(std::make_unique<TRelayTimer>(_Clock)), FClock(_Clock), FNumCanal(_NumCanal),
      FModuleRelay(_Owner) {
    // Disabled until an action sets an interval, so no stray off command fires.
    FTimer->SetEnabled(false);
    // The connection lives and dies with the timer, which the channel owns.
    QObject::connect(FTimer.get(), &TRelayTimer::Timeout, FTimer.get(), [this] { TimerElapsed(); });
    // Loading from the constructor means a database error from SQLiteCpp surfaces as an exception
    // out of construction.
    Load();
}

TCanalRelay::~TCanalRelay() {
    // A running pulse or flash ends here without its off command.
    FTimer->SetEnabled(false);
    StopFlash();
}

void TCanalRelay::Load() {
    // Without a module there is no identifier to query; the defaults stay.
    if (FModuleRelay == nullptr) {
        return;
    }
    SQLite::Database& db = FDM.FDConnection1();
    const std::string id = ToSqlText(FModuleRelay->Id());
    // Each statement is finalized when its block ends: a statement left half-read would keep
    // a table locked.
    {
        SQLite::Statement q(db, "select * from RELAIS_CANAL\n"
                                "where idModule = :IdModule and NumCanal = :NumCanal");
        q.bind(":IdModule", id);
        q.bind(":NumCanal", FNumCanal);
        // With no RELAIS_CANAL row, the label and active flag keep their defaults.
        if (q.executeStep()) {
            FLibelle = FromSqlText(q.getColumn("Libelle"));
            // Only the low byte counts: a stored 256 reads as inactive.
            FActif = (q.getColumn("Actif").getInt64() & 0xFF) != 0;
        }
    }
    {
        SQLite::Statement q(db, "select * from RELAIS_ACTION\n"
                                "where idModule = :IdModule and NumCanal = :NumCanal\n"
                                "order by EtatCourse");
        q.bind(":IdModule", id);
        q.bind(":NumCanal", FNumCanal);
        while (q.executeStep()) {
            // Only the six race states have an entry; a row for any other is not ours.
            const std::int64_t etat = q.getColumn("EtatCourse").getInt64();
            if (etat < 0 || etat >= EtatCourseCount) {
                continue;
            }
            // The rows are ordered by state, and a duplicate row for a state overwrites the
            // earlier one.
            TActionRelay& entry = FTabAction[static_cast<std::size_t>(etat)];
            // Only the low byte is kept and the value is not range-checked; ApplyAction ignores
            // values it does not know.
            entry.TypeAction =
                static_cast<TTypeActionRelay>(q.getColumn("Action").getInt64() & 0xFF);
            entry.DureeS = ToInt32(q.getColumn("DureeS").getInt64());
            // NULL in rows an earlier version wrote: the default period.
            const SQLite::Column periode = q.getColumn("PeriodeMs");
            entry.PeriodeMs =
                periode.isNull() ? FlashDefaultPeriodMs : ClampPeriode(ToInt32(periode.getInt64()));
            entry.Inverse = q.getColumn("Inverse").getInt64() != 0;
        }
    }
}

void TCanalRelay::Save() {
    if (FModuleRelay == nullptr) {
        return;
    }
    const QString& id = FModuleRelay->Id();
    // One commit for the seven rows: an edit costs one disk flush, and a failure half-way
    // leaves the channel's previous rows whole.
    FDM.Transaction([&] {
        FDM.RelaisCanalUpdate(id, FLibelle, FNumCanal, FActif);
        // Every state's entry is written, including the untouched ones.
        for (int etat = 0; etat < EtatCourseCount; ++etat) {
            const TActionRelay& entry = FTabAction[static_cast<std::size_t>(etat)];
            FDM.RelaisActionUpdate(id, FNumCanal, etat, Ord(entry.TypeAction), entry.DureeS,
                                   entry.PeriodeMs, entry.Inverse);
        }
    });
}

// Each setter and editor saves right away, one transaction per call.
void TCanalRelay::SetLibelle(const QString& _Value) {
    FLibelle = _Value;
    Save();
}

void TCanalRelay::SetActif(bool _Value) {
    FActif = _Value;
    Save();
}

void TCanalRelay::EditAction(TEtatCourse _Etat, TTypeActionRelay _Act) {
    if (!ValidEtat(_Etat)) {
        return;
    }
    FTabAction[static_cast<std::size_t>(Ord(_Etat))].TypeAction = _Act;
    Save();
}

// No limit here; the duration is clamped to 0..MaxDureeS when the action is applied.
void TCanalRelay::EditDuree(TEtatCourse _Etat, std::int32_t _DureeS) {
    if (!ValidEtat(_Etat)) {
        return;
    }
    FTabAction[static_cast<std::size_t>(Ord(_Etat))].DureeS = _DureeS;
    Save();
}

void TCanalRelay::EditPeriode(TEtatCourse _Etat, std::int32_t _PeriodeMs) {
    if (!ValidEtat(_Etat)) {
        return;
    }
    // Unlike Load, which clamps, an edit out of range throws before anything is changed or saved.
    if (_PeriodeMs < FlashMinPeriodMs || _PeriodeMs > FlashMaxPeriodMs) {
        throw std::out_of_range(
            QStringLiteral("Flashing period %1 ms refused: it must be from %2 to %3 ms")
                .arg(_PeriodeMs)
                .arg(FlashMinPeriodMs)
                .arg(FlashMaxPeriodMs)
                .toStdString());
    }
    FTabAction[static_cast<std::size_t>(Ord(_Etat))].PeriodeMs = _PeriodeMs;
    Save();
}

void TCanalRelay::EditInverse(TEtatCourse _Etat, bool _Inverse) {
    if (!ValidEtat(_Etat)) {
        return;
    }
    FTabAction[static_cast<std::size_t>(Ord(_Etat))].Inverse = _Inverse;
    Save();
}

void TCanalRelay::SetModuleRelay(TModuleRelay* _Value) {
    // A flash running on the old module's timer ends here without an off command; the relay keeps
    // its last state.
    StopFlash();
    FModuleRelay = _Value;
}

void TCanalRelay::Send(int _Command) {
    // With no module the device is null, and SendRelayCommand returns without sending.
    SendRelayCommand(FModuleRelay != nullptr ? FModuleRelay->Device() : nullptr, FNumCanal,
                     _Command);
}

void TCanalRelay::SetRelayON() {
    FTimer->SetEnabled(false); // a running pulse ends here; the relay stays on
    StopFlash();
    FLastAction = tarON;
    Send(RelayCmdON);
}

void TCanalRelay::SetRelayOFF() {
    FTimer->SetEnabled(false);
    StopFlash();
    FLastAction = tarOFF;
    Send(RelayCmdOFF);
}

void TCanalRelay::SetRelayTimer(std::int32_t _DureeS) {
    FTimer->SetEnabled(false);
    // SetRelayON stops any flash and sends the on command; FLastAction is then overwritten with
    // tarTempo.
    SetRelayON();
    FLastAction = tarTempo;
    const std::int32_t dureeS = std::clamp(_DureeS, 0, MaxDureeS);
    // A negative duration becomes 0; a DureeS of 5 gives a 5000 ms interval.
    FTimer->SetInterval(static_cast<std::uint32_t>(dureeS) * 1000u);
    FTimer->SetEnabled(true);
}

void TCanalRelay::ApplyAction(const TActionRelay& _Action) {
    switch (_Action.TypeAction) {
    case tarOFF:
        SetRelayOFF();
        break;
    case tarON:
        SetRelayON();
        break;
    case tarTempo:
        SetRelayTimer(_Action.DureeS);
        break;
    case tarFlash:
        SetRelayFlash(_Action.PeriodeMs, _Action.Inverse, _Action.DureeS);
        break;
    default: // a value no save of ours writes
        break;
    }
}

void TCanalRelay::TimerElapsed() {
    FTimer->SetEnabled(false); // a pulse fires once
    SetRelayOFF();
}

void TCanalRelay::SetRelayFlash(std::int32_t _PeriodeMs, bool _Inverse, std::int32_t _DureeS) {
    FTimer->SetEnabled(false);
    TFlashTimer* timer = FModuleRelay != nullptr ? &FModuleRelay->FlashTimer() : nullptr;
    // A flash moving to another module's timer leaves the old one first; on the same timer the
    // flash state is simply replaced.
    if (FFlash && FFlash->Timer != timer) {
        StopFlash();
    }
    const std::int64_t now = FClock.NowMs();
    const std::int32_t dureeS = std::clamp(_DureeS, 0, MaxDureeS);
    TFlash flash;
    flash.Action = {tarFlash, dureeS, ClampPeriode(_PeriodeMs), _Inverse};
    if (dureeS > 0) {
        // With now = 10000 and DureeS = 3, EndMs is 13000; a DureeS of 0 sets no end, and the
        // flash runs until another action.
        flash.EndMs = now + std::int64_t{dureeS} * 1000;
    }
    flash.On = TFlashTimer::OnAt(now, flash.Action.PeriodeMs, _Inverse);
    // The earlier of the next edge and the end, so the shared timer also wakes for the end.
    flash.NextMs = std::min(TFlashTimer::NextEdge(now, flash.Action.PeriodeMs),
                            flash.EndMs.value_or(std::numeric_limits<std::int64_t>::max()));
    flash.Timer = timer;
    FFlash = flash;
    FLastAction = tarFlash;
    // The current phase is sent at once instead of waiting for the first edge.
    Send(flash.On ? RelayCmdON : RelayCmdOFF);
    // With no module there is no timer: the relay is set once to its phase and never toggled, but
    // Flash() still reports it.
    if (timer != nullptr) {
        timer->Add(this);
    }
}

std::optional<TActionRelay> TCanalRelay::Flash() const {
    return FFlash ? std::optional<TActionRelay>(FFlash->Action) : std::nullopt;
}

void TCanalRelay::StopFlash() {
    if (!FFlash) {
        return;
    }
    TFlashTimer* timer = FFlash->Timer;
    FFlash.reset();
    if (timer != nullptr) {
        timer->Remove(this);
    }
}

bool TCanalRelay::FlashStep(std::int64_t _NowMs) {
    if (!FFlash) {
        return false;
    }
    // The end is checked before the edge, so a flash never toggles past its end time.
    if (FFlash->EndMs && _NowMs >= *FFlash->EndMs) {
        // Ends off, like a pulse; the timer drops it once this returns.
        FFlash.reset();
        FLastAction = tarOFF;
        Send(RelayCmdOFF);
        return false;
    }
    TFlash& flash = *FFlash;
    flash.NextMs = std::min(TFlashTimer::NextEdge(_NowMs, flash.Action.PeriodeMs),
                            flash.EndMs.value_or(std::numeric_limits<std::int64_t>::max()));
    const bool on = TFlashTimer::OnAt(_NowMs, flash.Action.PeriodeMs, flash.Action.Inverse);
    // A command is sent only on a phase change; a tick inside the same phase sends nothing.
    if (on != flash.On) {
        flash.On = on;
        Send(on ? RelayCmdON : RelayCmdOFF);
    }
    return true;
}

std::int64_t TCanalRelay::FlashNextMs() const {
    // With no flash, the largest value stands for no pending edge.
    return FFlash ? FFlash->NextMs : std::numeric_limits<std::int64_t>::max();
}
