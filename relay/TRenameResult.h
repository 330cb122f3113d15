#pragma once
// How a new identifier for a board went (TRelayList::RenameBoard).

#include <cstdint>

#include <QString>

enum class TRenameError : std::uint8_t {
    reNone,         // done
    reNoBoard,      // no connected board with that identifier or path
    reAmbiguous,    // boards share that identifier: name the board by its path
    reInvalid,      // not 1 to 5 characters from A-Z and 0-9
    reUnchanged,    // the board has that identifier already
    reTakenByBoard, // another connected board has it
    reStored,       // a stored configuration has it: only when taking it over
    reWriteFailed,  // the board refused the command
    reReadBack,     // the board reads back another identifier (Detail): nothing changed
    reDatabase,     // the configuration could not be moved (Detail); the board got its old
                    // identifier back unless Restored is false
};
using enum TRenameError;

struct TRenameResult {
    TRenameError Error = reNone;
    QString OldId;
    QString NewId;
    QString Detail;
    bool Restored = true;

    bool Ok() const { return Error == reNone; }
};
