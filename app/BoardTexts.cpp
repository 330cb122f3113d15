/*
 * Turns a board's rename outcome, the take-over prompt and a board's log-line fields into text.
 * Each text function picks French only when the language code is exactly "fr" and English
 * otherwise. It then fills its template with QString::arg from the identifiers and details the
 * caller passes. Nothing here keeps state between calls.
 */
#include "app/BoardTexts.h"

#include "relay/RelayProtocol.h"

namespace {

// The comparison is exact: "fr_FR" or "FR" give English.
bool French(const QString& _Lang) {
    return _Lang == QLatin1String("fr");
}

} // namespace

// Maps each rename error to one sentence built from NewId; the read-back and database cases also
// use Detail, and the database case also uses OldId.
QString RenameErrorText(const TRenameResult& _Result, const QString& _Lang) {
    const bool fr = French(_Lang);
    const QString& id = _Result.NewId;
    switch (_Result.Error) {
    case reNone:
        // Success has no message, so an empty string means there is nothing to show.
        return {};
    case reNoBoard:
        return fr ? QStringLiteral("Aucune carte branchée ne porte cet identifiant ou ce chemin.")
                  : QStringLiteral("No connected board has that identifier or path.");
    case reAmbiguous:
        return fr ? QStringLiteral("Plusieurs cartes portent cet identifiant : désignez la carte "
                                   "par son chemin.")
                  : QStringLiteral("Several boards have that identifier: name the board by its "
                                   "path.");
    // The identifier is quoted as given, so an empty or spaced value stays visible in the
    // sentence.
    case reInvalid:
        return fr ? QStringLiteral("« %1 » n'est pas un identifiant : 1 à 5 caractères, lettres "
                                   "A à Z et chiffres 0 à 9.")
                        .arg(id)
                  : QStringLiteral("\"%1\" is not an identifier: 1 to 5 characters, letters A to "
                                   "Z and digits 0 to 9.")
                        .arg(id);
    case reUnchanged:
        return fr ? QStringLiteral("La carte porte déjà l'identifiant %1.").arg(id)
                  : QStringLiteral("The board already has identifier %1.").arg(id);
    case reTakenByBoard:
        return fr ? QStringLiteral("Une autre carte branchée porte déjà l'identifiant %1.").arg(id)
                  : QStringLiteral("Another connected board already has identifier %1.").arg(id);
    case reStored:
        return fr ? QStringLiteral("Une configuration est enregistrée sous l'identifiant %1 : "
                                   "choisissez-en un autre, ou reprenez cette configuration.")
                        .arg(id)
                  : QStringLiteral("A configuration is stored under identifier %1: choose "
                                   "another one, or take that configuration over.")
                        .arg(id);
    case reWriteFailed:
        return fr ? QStringLiteral("La carte a refusé le nouvel identifiant %1 ; rien n'a "
                                   "changé.")
                        .arg(id)
                  : QStringLiteral("The board refused the new identifier %1; nothing changed.")
                        .arg(id);
    // The multi-argument arg fills %1 and %2 in a single pass, so a "%1" inside Detail, the
    // board's own reading, stays literal text.
    case reReadBack:
        return fr ? QStringLiteral("La carte n'a pas pris l'identifiant %1 (elle se lit « %2 ») ; "
                                   "sa configuration n'a pas changé.")
                        .arg(id, _Result.Detail)
                  : QStringLiteral("The board did not take identifier %1 (it reads \"%2\"); its "
                                   "configuration did not change.")
                        .arg(id, _Result.Detail);
    case reDatabase:
        // Restored tells whether the board took OldId back after the database step failed; the two
        // messages differ in where the configuration now stands.
        if (_Result.Restored) {
            return fr ? QStringLiteral("La configuration n'a pas pu passer à %1 (%2) ; la carte "
                                       "a repris l'identifiant %3.")
                            .arg(id, _Result.Detail, _Result.OldId)
                      : QStringLiteral("The configuration could not move to %1 (%2); the board "
                                       "has identifier %3 again.")
                            .arg(id, _Result.Detail, _Result.OldId);
        }
        // OldId fills %3 twice: once as the identifier not taken back and once as the one the
        // configuration remains stored under.
        return fr ? QStringLiteral("La configuration n'a pas pu passer à %1 (%2) et la carte n'a "
                                   "pas repris l'identifiant %3 : sa configuration reste sous %3.")
                        .arg(id, _Result.Detail, _Result.OldId)
                  : QStringLiteral("The configuration could not move to %1 (%2) and the board "
                                   "did not take identifier %3 back: its configuration stays "
                                   "under %3.")
                        .arg(id, _Result.Detail, _Result.OldId);
    }
    // Reached only for an Error value outside the listed cases, which gives an empty text, the
    // same as success.
    return {};
}

// %1 is the stored configuration's identifier (_NewId) and %2 is the asking board's own
// identifier, which appears twice in the sentence.
QString TakeOverQuestion(const QString& _OldId, const QString& _NewId, const QString& _Lang) {
    // A board with no identifier yet reads as "?" rather than leaving a gap in the sentence.
    const QString board = _OldId.isEmpty() ? QStringLiteral("?") : _OldId;
    return French(_Lang)
               ? QStringLiteral("Une configuration est enregistrée sous l'identifiant %1. La "
                                "carte %2 doit-elle la reprendre ? (Sa propre configuration reste "
                                "enregistrée sous %2.)")
                     .arg(_NewId, board)
               : QStringLiteral("A configuration is stored under identifier %1. Should board %2 "
                                "take it over? (Its own configuration stays stored under %2.)")
                     .arg(_NewId, board);
}

// Builds the five fields in the order state name, identifier, relay count, relay bits, device
// path.
QStringList BoardLineFields(const TBoardStatus& _Board) {
    const int count = _Board.RelayCount();
    const QString bits =
        _Board.Relays ? RelayBits(*_Board.Relays, count) : QString(count, QChar(u'?'));
    // The path bytes are decoded with the local 8-bit encoding, as a path from the system.
    return {BoardStateName(_Board.State), _Board.Id, QString::number(count), bits,
            QString::fromLocal8Bit(_Board.Path)};
}
