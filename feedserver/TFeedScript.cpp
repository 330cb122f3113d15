/*
 * Turns a feed script into a schedule. The bytes are decoded as UTF-8 or, failing that, as
 * Windows-1252, then split into lines. Each line either adds an event at the current time or, for
 * @pause, moves that time forward. Events therefore never go back in time, and the run's duration
 * is the sum of all pauses.
 */
#include "feedserver/TFeedScript.h"

#include <QFile>
#include <QStringDecoder>

#include "feed/Cp1252.h"

namespace {

QString DecodeScript(QByteArrayView _Content) {
    if (_Content.startsWith("\xEF\xBB\xBF")) {
        _Content = _Content.sliced(3);
    }
    // The decoder runs over the whole content. Any invalid sequence sends the entire file through
    // the Windows-1252 decoder instead, never a mix of the two.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(_Content);
    if (utf8.hasError()) {
        return DecodeCp1252(_Content);
    }
    return text;
}

} // namespace

std::optional<TFeedSchedule> TFeedScript::Parse(QByteArrayView _Content, QString* _Error) {
    const QString text = DecodeScript(_Content);
    QList<QStringView> lines = QStringView(text).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) {
        lines.removeLast(); // the file's final newline
    }

    const auto fail = [&](qsizetype _LineNo, const QString& _What) {
        if (_Error != nullptr) {
            *_Error = QStringLiteral("line %1: %2").arg(_LineNo).arg(_What);
        }
        return std::nullopt;
    };

    TFeedSchedule out;
    qint64 at = 0;
    // Errors report i + 1, which counts blank and comment lines too, so it matches an editor's
    // line numbering.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QStringView line = lines[i];
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        if (line.isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        if (!line.startsWith(u'@')) {
            out.Events.push_back({at, EncodeCp1252(line)});
            continue;
        }
        // The keyword runs to the first space, and arg is everything after that one space. "@line
        // x" sends " x", and "@lineX" is an unknown directive.
        const qsizetype space = line.indexOf(u' ');
        const QStringView keyword = space < 0 ? line : line.first(space);
        const QStringView arg = space < 0 ? QStringView() : line.sliced(space + 1);
        if (keyword == u"@line") {
            out.Events.push_back({at, EncodeCp1252(arg)});
        } else if (keyword == u"@pause") {
            bool ok = false;
            // "@pause 500" adds 500 ms. "-1", "abc" or anything over a day fails.
            const qint64 ms = arg.trimmed().toLongLong(&ok);
            if (!ok || ms < 0 || ms > MaxPauseMs) {
                return fail(i + 1,
                            QStringLiteral("@pause wants milliseconds from 0 to %1, not \"%2\"")
                                .arg(MaxPauseMs)
                                .arg(arg));
            }
            at += ms;
        } else {
            return fail(i + 1,
                        QStringLiteral("unknown directive %1 (use @line to send it)").arg(keyword));
        }
    }
    // Example: @pause 500, A, @pause 250, B puts A at 500 and B at 750, and the run lasts 750 ms.
    // A pause after the last line still lengthens the run.
    out.DurationMs = at;
    return out;
}

std::optional<TFeedSchedule> TFeedScript::Load(const QString& _Path, QString* _Error) {
    return LoadFeedFile(_Path, &Parse, _Error);
}
