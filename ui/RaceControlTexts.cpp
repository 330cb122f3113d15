/*
 * Gives the race-control captions in the window's language. Each function picks a French source
 * text and passes it through RaceControlText, which hands it to BoardText together with the
 * language. The source text comes either from a table indexed by flag or from a fixed literal.
 * Table lookups go through ByFlag, which indexes by Ord of the flag, so each table must list its
 * texts in TEtatCourse order and hold exactly EtatCourseCount entries.
 */
#include "ui/RaceControlTexts.h"

#include <array>

#include "ui/BoardsPage.h"

namespace {

QString ByFlag(const std::array<const char16_t*, EtatCourseCount>& _Sources, TEtatCourse _Flag,
               const QString& _Lang) {
    // The entry is taken with std::array's operator[], which does no bounds check, so Ord(_Flag)
    // must be below EtatCourseCount.
    return RaceControlText(QString::fromUtf16(_Sources[static_cast<std::size_t>(Ord(_Flag))]),
                           _Lang);
}

} // namespace

QString RaceControlText(const QString& _Source, const QString& _Lang) {
    return BoardText(_Source, _Lang);
}

QString FlagWord(TEtatCourse _Flag, const QString& _Lang) {
    static constexpr std::array<const char16_t*, EtatCourseCount> words{
        u"EN ATTENTE",    u"DRAPEAU VERT",          u"VOITURE DE S\u00C9CURIT\u00C9",
        u"DRAPEAU ROUGE", u"DRAPEAU \u00C0 DAMIER", u"STOP"};
    return ByFlag(words, _Flag, _Lang);
}

QString FlagButtonCaption(TEtatCourse _Flag, const QString& _Lang) {
    static constexpr std::array<const char16_t*, EtatCourseCount> captions{
        u"ATTENTE", u"VERT", u"JAUNE", u"ROUGE", u"DAMIER", u"STOP"};
    return ByFlag(captions, _Flag, _Lang);
}

QString FlagSourceCaption(TFlagSource _Source, const QString& _Lang) {
    switch (_Source) {
    case fsManual:
        return RaceControlText(QStringLiteral("MANUEL"), _Lang);
    case fsFailsafe:
        return RaceControlText(QStringLiteral("SECOURS"), _Lang);
    case fsNetwork:
        return RaceControlText(QStringLiteral("R\u00C9SEAU"), _Lang);
    // fsTiming breaks out of the switch and reaches the "CHRONO" return below. Any value outside
    // the four cases ends there too.
    case fsTiming:
        break;
    }
    return RaceControlText(QStringLiteral("CHRONO"), _Lang);
}

QString TimingSaysText(TEtatCourse _Flag, bool _Connected, bool _Lost, const QString& _Lang) {
    // Lost is tested first, so with both _Lost set and _Connected false the "lost" text is chosen.
    const QString source = _Lost ? QStringLiteral("Chrono perdu, dernier drapeau : %1")
                           : !_Connected
                               ? QStringLiteral("Chrono non connect\u00E9, dernier drapeau : %1")
                               : QStringLiteral("Le chrono dit : %1");
    // The flag word fills %1 after the translation, so every translated form of these texts must
    // keep the %1 placeholder.
    return RaceControlText(source, _Lang).arg(FlagWord(_Flag, _Lang));
}

QString FailsafeChoiceText(std::optional<TEtatCourse> _Flag, const QString& _Lang) {
    // An empty optional means keeping the lights. A flag gives the same text as FlagWord.
    return _Flag ? FlagWord(*_Flag, _Lang)
                 : RaceControlText(QStringLiteral("Garder les feux"), _Lang);
}
