/*
 * Builds a board's channels from its type, loads its label by identifier and saves the board row
 * with every channel in one transaction. Switching commands go to a channel looked up by number,
 * or to the whole board through the HID device. Every walk over the channels is bounded by Walk,
 * so a later change of NbCanal never reads past the channels held. All-off first stops each
 * channel's pulse and flash, so no timer of theirs switches a relay afterwards.
 */
#include "relay/TModuleRelay.h"

#include <algorithm>

#include <SQLiteCpp/Statement.h>

#include "relay/BoardTypes.h"
#include "relay/RelayProtocol.h"
#include "storage/SqlText.h"
#include "storage/TDM1.h"

TModuleRelay::TModuleRelay(TDM1& _DM, THidDevice* _Device, TTypeRelay _TypeRelay,
                           const QString& _Id, TClock& _Clock)
    : FDM(_DM), FClock(_Clock), FId(_Id), FDevice(_Device),
      FFlashTimer(std::make_unique<TFlashTimer>(_Clock)) {
    // The identifier is set before the channels: they load their rows by it.
    SetTypeRelay(_TypeRelay);
    // CreateCanaux counts on FNbCanal, set just above by SetTypeRelay; an unknown type leaves it
    // at its default 0, and no channel is built.
    CreateCanaux();
    Load();
}

TModuleRelay::~TModuleRelay() = default;

void TModuleRelay::SetTypeRelay(TTypeRelay _Value) {
    FTypeRelay = _Value;
    // Only types from tr1Relays to tr8Relays carry a count; any other type is stored, but the
    // former count stays.
    if (Ord(_Value) >= Ord(tr1Relays) && Ord(_Value) <= Ord(tr8Relays)) {
        FNbCanal = RelayCount(_Value);
    }
}

void TModuleRelay::CreateCanaux() {
    for (std::int32_t n = 1; n <= FNbCanal; ++n) {
        // Numbers start at 1, like the relay numbers of the commands, so at construction position
        // n-1 holds channel n.
        FCanaux.push_back(std::make_unique<TCanalRelay>(FDM, this, n, FClock));
    }
}

void TModuleRelay::Load() {
    // Only the label is taken from the row; with no row for this identifier the label is left as
    // it was.
    SQLite::Statement q(FDM.FDConnection1(), "select * from RELAIS_MODULE\n"
                                             "where idModule = :IdModule");
    q.bind(":IdModule", ToSqlText(FId));
    if (q.executeStep()) {
        FLibelle = FromSqlText(q.getColumn("Libelle"));
    }
}

std::size_t TModuleRelay::Walk() const {
    // For example, NbCanal 8 with four channels held walks 4 positions, and a negative NbCanal
    // walks none.
    return std::min(static_cast<std::size_t>(std::max(FNbCanal, 0)), FCanaux.size());
}

TCanalRelay* TModuleRelay::GetCanaux(int _Index) const {
    if (_Index < 0 || static_cast<std::size_t>(_Index) >= FCanaux.size()) {
        return nullptr;
    }
    return FCanaux[static_cast<std::size_t>(_Index)].get();
}

bool TModuleRelay::SetCanaux(int _Index, std::unique_ptr<TCanalRelay>&& _Value) {
    // A null Value is refused, so no position ever holds a null channel; the walks dereference
    // every position without checking.
    if (_Index < 0 || static_cast<std::size_t>(_Index) >= FCanaux.size() || !_Value) {
        return false;
    }
    FCanaux[static_cast<std::size_t>(_Index)] = std::move(_Value);
    return true;
}

TCanalRelay* TModuleRelay::GetCanalByNum(int _NumCanal) const {
    // Linear search up to Walk. When two channels carry the same number (possible after
    // SetNumCanal or SetCanaux), the first position wins.
    const std::size_t n = Walk();
    for (std::size_t i = 0; i < n; ++i) {
        if (FCanaux[i]->NumCanal() == _NumCanal) {
            return FCanaux[i].get();
        }
    }
    return nullptr;
}

void TModuleRelay::Save() {
    // The board's row and its channels' in one commit (inside the list's, at shutdown).
    FDM.Transaction([this] {
        SaveRow();
        const std::size_t n = Walk();
        for (std::size_t i = 0; i < n; ++i) {
            FCanaux[i]->Save();
        }
    });
}

void TModuleRelay::SaveRow() {
    // A stored type of 0 takes the overload without a type, which leaves the column at its
    // default.
    if (StoredTypeModuleRelais(FTypeRelay) == 0) {
        FDM.RelaisModuleAddorUpdate(FId, FLibelle);
    } else {
        FDM.RelaisModuleAddorUpdate(FId, FLibelle, StoredTypeModuleRelais(FTypeRelay));
    }
}

void TModuleRelay::SetAllON() {
    // Relay number 0 addresses the whole board; unlike SetAllOFF, no channel's pulse or flash is
    // stopped here.
    SendRelayCommand(FDevice, 0, RelayCmdAllON);
}

void TModuleRelay::SetAllOFF() {
    const std::size_t n = Walk();
    for (std::size_t i = 0; i < n; ++i) {
        // Each channel is stopped before the command, so the single all-off report that follows is
        // the only one sent.
        FCanaux[i]->StopTimer();
    }
    SendRelayCommand(FDevice, 0, RelayCmdAllOFF);
}

void TModuleRelay::SetRelayON(int _NumRelay) {
    // A number that no channel carries does nothing.
    if (TCanalRelay* canal = GetCanalByNum(_NumRelay)) {
        canal->SetRelayON();
    }
}

void TModuleRelay::SetRelayOFF(int _NumRelay) {
    if (TCanalRelay* canal = GetCanalByNum(_NumRelay)) {
        canal->SetRelayOFF();
    }
}

void TModuleRelay::SetRelayTimer(int _NumRelay, std::int32_t _DureeS) {
    if (TCanalRelay* canal = GetCanalByNum(_NumRelay)) {
        canal->SetRelayTimer(_DureeS);
    }
}
