#pragma once
// Where the flag that switches the relays comes from, in one model every front reads: the
// window, the headless commands and any later front (a network bridge, a web page) read the
// flag in force, its source, what timing says, the link and whether timing is lost through it,
// and set or release the operator's flag through it.
//
// Sources, strongest first: the operator's manual flag (held until the operator returns to
// timing), the failsafe flag (when one is chosen, once no complete race-information block with
// a readable flag came for its delay: the link down, or up and silent), and timing, the feed's
// flag. A change of the flag in force or of its source is FlagChanged; the controller switches
// the relays on a change of the flag, as it does for the feed.
//
// A leader's flag taken over the network (a follower) is the network source, above timing and
// below the failsafe. A further source is one more TFlagSource, an input that offers or
// withdraws its flag, and its place in the priority list (TRaceControl.cpp).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>

#include "common/RaceTypes.h"
#include "common/TClock.h"

// What to do when timing is lost.
struct TFailsafeSetting {
    static constexpr int DefaultDelayS = 10;
    static constexpr int MinDelayS = 1;
    static constexpr int MaxDelayS = 3600;

    std::optional<TEtatCourse> Flag; // none: the lights stay as they are
    int DelayS = DefaultDelayS;

    friend bool operator==(const TFailsafeSetting&, const TFailsafeSetting&) = default;
};

class TRaceControl : public QObject {
    Q_OBJECT

public:
    // The failsafe's delay counts on _Clock.
    explicit TRaceControl(TClock& _Clock = TClock::System(), QObject* _Parent = nullptr);
    ~TRaceControl() override;

    // ---- What every front reads ------------------------------------------------------------
    TEtatCourse Flag() const { return FFlag; }
    TFlagSource Source() const { return FSource; }
    // The flag of the last block timing sent that could be read (READY before any).
    TEtatCourse TimingFlag() const { return *FOffers[Ord(fsTiming)]; }
    bool LinkConnected() const { return FLinkConnected; }
    // No readable block for the failsafe's delay (only watched while a failsafe flag is
    // chosen); ends with the next one.
    bool TimingLost() const { return FLost; }
    const TFailsafeSetting& Failsafe() const { return FFailsafe; }

    // ---- The operator ----------------------------------------------------------------------
    // Applies _Flag at once and holds it, whatever timing says, until ReturnToTiming.
    void SetManualFlag(TEtatCourse _Flag);
    // Timing's current flag again (or the failsafe's while timing is lost).
    void ReturnToTiming();
    // Changes what happens when timing is lost; a lost timing takes a new flag at once, and
    // keeps the flag in force when the lights are to stay as they are.
    void SetFailsafe(const TFailsafeSetting& _Setting);

    // ---- The timing side (the controller) ----------------------------------------------------
    // The failsafe's delay counts from here (start-up) or from the last readable block.
    void Start();
    // A complete race record (a block, a heartbeat), whether or not its flag could be read:
    // timing is there, the failsafe's delay counts again from now. Once timing is lost, only
    // TimingFlagRead ends it.
    void TimingAlive();
    // A complete block whose flag could be read.
    void TimingFlagRead(TEtatCourse _Flag);
    void SetLinkConnected(bool _Connected);

    // ---- The network side (a follower's bridge) ------------------------------------------------
    // The leader's flag, the leader there: offered above timing, and while the leader stays
    // there nothing counts towards the failsafe; ends a lost state at once.
    void NetworkFlagRead(TEtatCourse _Flag);
    // The leader gone or the broker out of reach: its last flag stays in force, and the
    // failsafe's delay counts from now.
    void NetworkLost();
    bool NetworkUp() const { return FNetworkUp; }

    // A flag as the operator names it: one of the feed's six texts or a state name ("ecRouge"),
    // trimmed, in any letter case. Anything else: none.
    static std::optional<TEtatCourse> FlagFromName(const QString& _Name);
    // A failsafe delay as typed: a whole number of seconds from MinDelayS to MaxDelayS.
    static std::optional<int> DelayFromText(const QString& _Text);

Q_SIGNALS:
    // The flag in force or its source changed (_Old == _New: only the source).
    void FlagChanged(TEtatCourse _Old, TEtatCourse _New, TFlagSource _Source);
    // What timing says, the link or the lost state changed.
    void TimingChanged();
    // Timing lost (after _SilenceMs without a readable block), or back after _SilenceMs;
    // before the flag that follows from it changes.
    void TimingLostChanged(bool _Lost, std::int64_t _SilenceMs);
    void FailsafeChanged();

private:
    void Resolve();
    // Runs the watch while a failsafe flag is chosen and timing is not lost.
    void Watch();
    void WatchExpired();
    // A flag heard again after the loss: the failsafe's offer withdrawn, the end said.
    void EndLoss(std::int64_t _SilenceMs);

    TClock& FClock;
    std::unique_ptr<TClockTimer> FWatch;
    // What each source offers, by TFlagSource: timing (the first) always offers, READY at start.
    std::array<std::optional<TEtatCourse>, FlagSourceCount> FOffers{ecNull};
    TEtatCourse FFlag = ecNull;
    TFlagSource FSource = fsTiming;
    TFailsafeSetting FFailsafe;
    bool FStarted = false;
    bool FLinkConnected = false;
    bool FLost = false;
    bool FNetworkUp = false;
    std::int64_t FLastReadMs = 0;
};
