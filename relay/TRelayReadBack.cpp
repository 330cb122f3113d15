/*
 * Tracks, for one board, which relays the switching commands asked for and compares that with the
 * states read back. Commanded folds each sent report into the commanded and known bits, Read
 * stores a read state and decides what is reported and re-sent, and ReadFailed forgets the state.
 */
#include "relay/TRelayReadBack.h"

#include <algorithm>

#include "relay/RelayProtocol.h"

// Clamped to 1..8 so every mask fits in one byte; 0 becomes 1.
TRelayReadBack::TRelayReadBack(int _RelayCount) : FRelayCount(std::clamp(_RelayCount, 1, 8)) {}

std::uint8_t TRelayReadBack::AllRelays() const {
    // For 4 relays: (1 << 4) - 1 = 0x0F.
    return static_cast<std::uint8_t>((1u << FRelayCount) - 1);
}

void TRelayReadBack::Commanded(std::span<const std::uint8_t> _Report, bool _Resend) {
    if (_Report.size() < 3) {
        return;
    }
    // A relay number outside 1..FRelayCount gives bit 0, so ON or OFF changes no bit.
    const int relay = _Report[2];
    const std::uint8_t bit =
        relay >= 1 && relay <= FRelayCount ? static_cast<std::uint8_t>(1u << (relay - 1)) : 0;
    switch (_Report[1]) {
    case RelayCmdON:
        FCommanded |= bit;
        FKnown |= bit;
        break;
    case RelayCmdOFF:
        FCommanded &= static_cast<std::uint8_t>(~bit);
        FKnown |= bit;
        break;
    case RelayCmdAllON:
        FCommanded = AllRelays();
        FKnown = AllRelays();
        break;
    case RelayCmdAllOFF:
        FCommanded = 0;
        FKnown = AllRelays();
        break;
    default:
        return; // not a switching command
    }
    if (!_Resend) {
        FResent = false;
        FReported = 0;
    }
}

std::uint8_t TRelayReadBack::Expected() const {
    const std::uint8_t read = FState.value_or(0);
    // Known relays take their commanded value, unknown ones the last read (0 before any read).
    return static_cast<std::uint8_t>((FCommanded & FKnown) | (read & ~FKnown & AllRelays()));
}

std::uint8_t TRelayReadBack::Differing() const {
    if (!FState) {
        return 0;
    }
    return static_cast<std::uint8_t>((*FState ^ FCommanded) & FKnown & AllRelays());
}

TRelayReadBack::TOutcome TRelayReadBack::Read(std::uint8_t _State) {
    const std::uint8_t state = _State & AllRelays();
    TOutcome outcome;
    outcome.Changed = FState != state;
    FState = state;
    FFailing = false;
    const std::uint8_t differing = Differing();
    if (differing == 0) {
        FReported = 0;
        FResent = false; // a later fault is a new one
        return outcome;
    }
    // The first difference is reported and its bits re-sent once; later reads report only when the
    // differing set changes.
    if (!FResent) {
        FResent = true;
        outcome.Reported = true;
        outcome.Resend = differing;
        FReported = 0; // the read after the re-send tells whether it helped
        return outcome;
    }
    outcome.Reported = differing != FReported;
    FReported = differing;
    return outcome;
}

bool TRelayReadBack::ReadFailed() {
    FState.reset();
    const bool first = !FFailing;
    FFailing = true;
    return first;
}
