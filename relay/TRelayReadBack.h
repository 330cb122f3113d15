#pragma once
// What one board's relays are known to do: the state last read back from the board, and what
// the program commanded since the board arrived. A read that differs from the commanded
// relays is a mismatch: reported, and the first time the differing relays are commanded once
// more as last commanded (a board that reset on a power glitch comes back; a pulse is not
// started again); if the next read still differs, that is reported once more and nothing is
// sent. A fresh command from the program gives a fresh chance. Relays never commanded since
// the arrival are taken as they read.

#include <cstdint>
#include <optional>
#include <span>

class TRelayReadBack {
public:
    explicit TRelayReadBack(int _RelayCount = 2);

    int RelayCount() const { return FRelayCount; }
    // A command report as sent (byte 1 the command, byte 2 the relay). _Resend: the read-back's
    // own second try, which does not count as a fresh command.
    void Commanded(std::span<const std::uint8_t> _Report, bool _Resend = false);

    struct TOutcome {
        bool Changed = false;  // the read state differs from the last one read (or is the first)
        bool Reported = false; // a mismatch to report: new, after the re-send, or other relays
        // Relays to command again (bit n-1 = relay n), each as Expected() says.
        std::uint8_t Resend = 0;
    };
    TOutcome Read(std::uint8_t _State);
    // True for the first failure after a success (or since the arrival): the one to report.
    bool ReadFailed();

    // The last state read; none before the first read or while reads fail.
    std::optional<std::uint8_t> State() const { return FState; }
    // The commanded state, read bits standing in for relays never commanded.
    std::uint8_t Expected() const;
    // Relays that differ between the last read and what was commanded.
    std::uint8_t Differing() const;
    bool Mismatch() const { return Differing() != 0; }

private:
    std::uint8_t AllRelays() const;

    int FRelayCount;
    std::optional<std::uint8_t> FState;
    std::uint8_t FCommanded = 0;
    std::uint8_t FKnown = 0;    // relays commanded since the arrival
    std::uint8_t FReported = 0; // differing relays already reported
    bool FResent = false;       // the one re-send is spent until a fresh command
    bool FFailing = false;
};
