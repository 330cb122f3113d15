#pragma once
// One relay board that is plugged in: its identifier (the key of its database rows), the
// operator's label, the board type with its channel count, the HID device its commands go
// through, and its channels, which it creates at construction, owns and saves.
//
// The channel set is fixed at construction. Writing NbCanal or TypeRelay later changes the
// count only; every walk over the channels stops at the channels held. Writing Id or Libelle
// stores only (the module's label is saved by Save, not on each write).

#include <cstdint>
#include <memory>
#include <vector>

#include <QString>
#include <QVarLengthArray>

#include "common/RaceTypes.h"
#include "common/TClock.h"
#include "relay/TCanalRelay.h"
#include "relay/TFlashTimer.h"

class TDM1;
class THidDevice;

class TModuleRelay {
public:
    // Builds channels 1 to the type's count, each loading its rows, then loads the label.
    // A database error propagates; whatever was built is destroyed. The channels' pulses
    // count on _Clock.
    TModuleRelay(TDM1& _DM, THidDevice* _Device, TTypeRelay _TypeRelay, const QString& _Id,
                 TClock& _Clock = TClock::System());
    virtual ~TModuleRelay();
    TModuleRelay(const TModuleRelay&) = delete;
    TModuleRelay& operator=(const TModuleRelay&) = delete;

    const QString& Id() const { return FId; }
    void SetId(const QString& _Value) { FId = _Value; }
    const QString& Libelle() const { return FLibelle; }
    void SetLibelle(const QString& _Value) { FLibelle = _Value; }
    // The board's device; the HID layer owns it.
    THidDevice* Device() const { return FDevice; }
    void SetDevice(THidDevice* _Value) { FDevice = _Value; }
    bool Active() const { return FActive; }
    void SetActive(bool _Value) { FActive = _Value; }
    std::int32_t NbCanal() const { return FNbCanal; }
    void SetNbCanal(std::int32_t _Value) { FNbCanal = _Value; }
    TTypeRelay TypeRelay() const { return FTypeRelay; }
    // Also sets NbCanal from the type; an unknown type leaves NbCanal as it was.
    void SetTypeRelay(TTypeRelay _Value);

    // The channel at a position (0-based), or null outside the channels held.
    TCanalRelay* GetCanaux(int _Index) const;
    // Puts Value at a position, destroying the channel it replaces. Outside the channels
    // held, or with no channel, nothing happens and Value is left with the caller.
    bool SetCanaux(int _Index, std::unique_ptr<TCanalRelay>&& _Value);

    // The module row, then each channel (seven statements a channel), in one transaction (or
    // in the caller's, when one is open).
    void Save();
    // The module row alone: identifier, label and the board type (TypeModuleRelais, written
    // only for sizes other than two relays: those rows keep the default 0).
    void SaveRow();

    void SetAllON();
    // The one timer stepping the board's flashing channels.
    TFlashTimer& FlashTimer() const { return *FFlashTimer; }

    // Stops every channel's pulse and flash (no off of their own), then one all-off command.
    void SetAllOFF();
    // The channel carrying that number, if any.
    void SetRelayON(int _NumRelay);
    void SetRelayOFF(int _NumRelay);
    void SetRelayTimer(int _NumRelay, std::int32_t _DureeS);

private:
    friend class TRelayList; // CheckAction looks channels up by number too

    // Calls _Fn(channel) for n = 1 to NbCanal with the channel GetCanalByNum(n) gives,
    // skipping numbers that no channel carries, without counting through them.
    template <class TFn> void ForEachByNumber(TFn&& _Fn) const;

    void CreateCanaux();
    void Load();
    TCanalRelay* GetCanalByNum(int _NumCanal) const;
    // Positions the walks may visit: NbCanal, but never past the channels held.
    std::size_t Walk() const;

    TDM1& FDM;
    TClock& FClock;
    std::int32_t FNbCanal = 0;
    QString FId;
    QString FLibelle;
    bool FActive = false;
    THidDevice* FDevice;
    TTypeRelay FTypeRelay = tr1Relays;
    // Before the channels: they leave it when they are destroyed.
    std::unique_ptr<TFlashTimer> FFlashTimer;
    std::vector<std::unique_ptr<TCanalRelay>> FCanaux;
};

template <class TFn> void TModuleRelay::ForEachByNumber(TFn&& _Fn) const {
    // A board has at most eight channels, so this stays on the stack. The sort keeps position
    // order among equal numbers: the first one is the one the lookup by number finds.
    QVarLengthArray<TCanalRelay*, 8> byNum;
    const std::size_t n = Walk();
    for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t num = FCanaux[i]->NumCanal();
        if (num >= 1 && num <= FNbCanal) {
            byNum.append(FCanaux[i].get());
        }
    }
    for (qsizetype i = 1; i < byNum.size(); ++i) { // insertion sort: stable, no allocation
        TCanalRelay* c = byNum[i];
        qsizetype j = i;
        for (; j > 0 && byNum[j - 1]->NumCanal() > c->NumCanal(); --j) {
            byNum[j] = byNum[j - 1];
        }
        byNum[j] = c;
    }
    for (qsizetype i = 0; i < byNum.size(); ++i) {
        if (i == 0 || byNum[i]->NumCanal() != byNum[i - 1]->NumCanal()) {
            _Fn(byNum[i]);
        }
    }
}
