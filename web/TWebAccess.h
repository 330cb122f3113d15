#pragma once
// Who may use the web front: two access codes (view: see everything; control: also command),
// made from the system's cryptographic random source and kept in the settings store, and the
// lock-out of an address that tried five wrong codes within a minute (for a minute, on the
// clock seam).

#include <cstdint>
#include <deque>

#include <QHash>
#include <QString>

#include "common/TClock.h"

enum class TWebAccessLevel : std::uint8_t { walNone, walView, walControl };
using enum TWebAccessLevel;

struct TWebCodes {
    QString View;
    QString Control;
};

class TWebAccess {
public:
    static constexpr int MaxFailures = 5;
    static constexpr std::int64_t FailureWindowMs = 60 * 1000;
    static constexpr std::int64_t LockOutMs = 60 * 1000;
    static constexpr int CodeLength = 12;
    // The settings store's names of the two codes.
    static inline const QString ViewCodeSetting = QStringLiteral("WebViewCode");
    static inline const QString ControlCodeSetting = QStringLiteral("WebControlCode");

    explicit TWebAccess(TClock& _Clock = TClock::System()) : FClock(_Clock) {}

    // The stored codes; a missing or malformed one is made and stored (TStorageError when the
    // store cannot be written).
    void LoadOrCreateCodes();
    // Two new codes, stored; the old ones stop working at once.
    void RenewCodes();
    const TWebCodes& Codes() const { return FCodes; }

    // Whether _Address may try a code now.
    bool LockedOut(const QString& _Address);
    // The level _Code gives (walNone for a wrong or missing one, which counts against
    // _Address). Ask LockedOut first: a locked-out address is not to be asked about codes.
    TWebAccessLevel Check(const QString& _Address, const QString& _Code);

    // A fresh code: CodeLength characters of an alphabet without look-alikes (no 0/O, 1/I/L),
    // from QRandomGenerator::system().
    static QString NewCode();
    static bool IsWellFormedCode(const QString& _Code);

private:
    struct TAddressRecord {
        std::deque<std::int64_t> Failures; // within the last window, oldest first
        std::int64_t LockedUntilMs = -1;
    };
    void RecordFailure(const QString& _Address);
    // Forgets addresses with nothing left to remember, so strangers cannot grow the table.
    void Prune(std::int64_t _Now);

    TClock& FClock;
    TWebCodes FCodes;
    QHash<QString, TAddressRecord> FAddresses;
};
