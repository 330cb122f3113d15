/*
 * Makes, stores and checks the web front's two access codes, and counts wrong codes per address.
 * LoadOrCreateCodes and RenewCodes fill FCodes and the settings store. Check compares a presented
 * code with both. On a miss, RecordFailure adds a timestamp that may start a lock-out, which
 * LockedOut later reads against FClock. Prune runs only when a failure is recorded, so the address
 * table shrinks only then.
 */
#include "web/TWebAccess.h"

#include <string_view>

#include <QRandomGenerator>

#include "storage/Utils.h"

namespace {

// Digits 2 to 9 and the capitals without I, L and O: 31 characters.
constexpr char CodeAlphabet[] = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
// The minus one drops the string's terminating null, so bounded never picks it.
constexpr int CodeAlphabetSize = sizeof(CodeAlphabet) - 1;

// Compares in a time that does not depend on where the texts differ.
bool SameCode(const QString& _A, const QString& _B) {
    // An empty code never matches, so an empty stored or presented code cannot give access.
    if (_A.size() != _B.size() || _A.isEmpty()) {
        return false;
    }
    // Every character pair is XORed into one accumulator over the full length, so it stays zero
    // only when all pairs are equal.
    char16_t diff = 0;
    for (qsizetype i = 0; i < _A.size(); ++i) {
        diff |= static_cast<char16_t>(_A[i].unicode() ^ _B[i].unicode());
    }
    return diff == 0;
}

} // namespace

QString TWebAccess::NewCode() {
    QString code;
    code.reserve(CodeLength);
    for (int i = 0; i < CodeLength; ++i) {
        // bounded(31) returns 0 to 30, an index into the alphabet.
        code += QLatin1Char(CodeAlphabet[QRandomGenerator::system()->bounded(CodeAlphabetSize)]);
    }
    return code;
}

bool TWebAccess::IsWellFormedCode(const QString& _Code) {
    if (_Code.size() != CodeLength) {
        return false;
    }
    for (const QChar c : _Code) {
        // Characters above 0x7F are rejected before the narrowing cast, so a wide character cannot
        // truncate to an alphabet byte.
        if (c.unicode() > 0x7F ||
            std::string_view(CodeAlphabet).find(static_cast<char>(c.unicode())) ==
                std::string_view::npos) {
            return false;
        }
    }
    return true;
}

void TWebAccess::LoadOrCreateCodes() {
    // A missing setting fails IsWellFormedCode just as a malformed one does, because its length is
    // not 12.
    TWebCodes codes{ReadRegistry(ViewCodeSetting), ReadRegistry(ControlCodeSetting)};
    TSettingValues write;
    if (!IsWellFormedCode(codes.View)) {
        codes.View = NewCode();
        write.append({ViewCodeSetting, codes.View});
    }
    // Two equal codes would make the view code a control code.
    if (!IsWellFormedCode(codes.Control) || codes.Control == codes.View) {
        // Redraws until the control code differs from the view code, which may itself be new.
        do {
            codes.Control = NewCode();
        } while (codes.Control == codes.View);
        write.append({ControlCodeSetting, codes.Control});
    }
    // Nothing is written when both stored codes were good.
    if (!write.isEmpty()) {
        WriteRegistryValues(write);
    }
    FCodes = codes;
}

void TWebAccess::RenewCodes() {
    TWebCodes codes{NewCode(), NewCode()};
    while (codes.Control == codes.View) {
        codes.Control = NewCode();
    }
    // Both codes are written in one call before FCodes changes, so if the write throws, the old
    // codes stay in force.
    WriteRegistryValues({{ViewCodeSetting, codes.View}, {ControlCodeSetting, codes.Control}});
    FCodes = codes;
}

bool TWebAccess::LockedOut(const QString& _Address) {
    const auto it = FAddresses.constFind(_Address);
    // An unknown address, or one still at the default -1, is never locked.
    return it != FAddresses.constEnd() && FClock.NowMs() < it->LockedUntilMs;
}

TWebAccessLevel TWebAccess::Check(const QString& _Address, const QString& _Code) {
    if (SameCode(_Code, FCodes.Control)) {
        return walControl;
    }
    if (SameCode(_Code, FCodes.View)) {
        return walView;
    }
    // Only a miss counts. Check does not consult LockedOut itself.
    RecordFailure(_Address);
    return walNone;
}

void TWebAccess::RecordFailure(const QString& _Address) {
    const std::int64_t now = FClock.NowMs();
    Prune(now);
    TAddressRecord& record = FAddresses[_Address];
    record.Failures.push_back(now);
    // For example, failures at 0, 10, 20, 30 and 40 s lock the address until 100 s. The list is
    // cleared, so counting starts afresh afterwards.
    if (static_cast<int>(record.Failures.size()) >= MaxFailures) {
        record.Failures.clear();
        record.LockedUntilMs = now + LockOutMs;
    }
}

void TWebAccess::Prune(std::int64_t _Now) {
    for (auto it = FAddresses.begin(); it != FAddresses.end();) {
        auto& failures = it->Failures;
        // A failure exactly FailureWindowMs old is dropped: at now = 61000, one made at 1000 goes.
        while (!failures.empty() && _Now - failures.front() >= FailureWindowMs) {
            failures.pop_front();
        }
        // A record goes only when it has no failures left and its lock has passed. The address
        // being recorded may be erased here and then made again by the insertion that follows.
        if (failures.empty() && _Now >= it->LockedUntilMs) {
            it = FAddresses.erase(it);
        } else {
            ++it;
        }
    }
}
