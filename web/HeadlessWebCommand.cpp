/*
 * Answers the headless front's "web" command lines, always through the event log.
 * HeadlessWebCommand picks its branch from the word count and the second word, and SayWebServed
 * writes the listening-or-off line that both the bare command and an applied address change end
 * with.
 */
#include "web/HeadlessWebCommand.h"

#include "app/TEventLog.h"
#include "web/TWebFront.h"

void SayWebServed(const TWebFront& _Web, TEventLog& _Log) {
    _Log.Write(QStringLiteral("web"),
               _Web.Listening().isEmpty()
                   ? QStringList{QStringLiteral("off")}
                   : QStringList{QStringLiteral("listening"), _Web.Listening()});
}

bool HeadlessWebCommand(TWebFront& _Web, TEventLog& _Log, const QStringList& _Words) {
    const auto sayCodes = [&] {
        const TWebCodes codes = _Web.Codes();
        _Log.Write(QStringLiteral("web"), {QStringLiteral("codes"), codes.View, codes.Control});
    };
    if (_Words.size() == 1) {
        SayWebServed(_Web, _Log);
    } else if (_Words.size() == 2 && _Words[1] == QLatin1String("codes")) {
        sayCodes();
    } else if (_Words.size() == 2 && _Words[1] == QLatin1String("new-codes")) {
        _Web.RenewCodes();
        sayCodes();
    } else if (_Words.size() == 3 && _Words[1] == QLatin1String("address")) {
        // "off" becomes the empty text, the same one the stored line reports as "off". When
        // SetAddress returns false nothing is logged, yet the command still counts as handled.
        const QString text = _Words[2] == QLatin1String("off") ? QString() : _Words[2];
        if (_Web.SetAddress(text)) {
            // While the command line holds this run, the new address is only stored, so the
            // listening line would still show the old one.
            if (_Web.HeldByCommandLine()) {
                _Log.Write(QStringLiteral("web"),
                           {QStringLiteral("stored"), text.isEmpty() ? QStringLiteral("off") : text,
                            QStringLiteral("served from the next run (--web holds this one)")});
            } else {
                SayWebServed(_Web, _Log);
            }
        }
    } else {
        // Any other shape, such as "web codes extra", is left to the caller with nothing done.
        return false;
    }
    return true;
}
