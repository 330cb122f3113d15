/*
 * Writes and reads the recording text: FormatHeader and FormatRecord build the bytes TFeedRecorder
 * appends, and Parse turns a whole file back into one schedule. A record is the time in decimal, a
 * TAB, then the line's UTF-8 with backslashes and control bytes escaped, so Unescape restores it
 * byte for byte. Parse then decodes that UTF-8 and re-encodes it as Windows-1252. Sessions, found
 * by their header line, are laid end to end on one timeline.
 */
#include "feedserver/TFeedRecording.h"

#include <algorithm>

#include <QFile>
#include <QStringDecoder>

#include "feed/Cp1252.h"

namespace {

constexpr QByteArrayView SessionHeader = "# marnox-feed recording";

// Gives a hex digit's value in either case, or -1 for any other byte, so one call both tests and
// reads a digit.
int HexDigit(char _C) {
    if (_C >= '0' && _C <= '9') {
        return _C - '0';
    }
    if (_C >= 'A' && _C <= 'F') {
        return _C - 'A' + 10;
    }
    if (_C >= 'a' && _C <= 'f') {
        return _C - 'a' + 10;
    }
    return -1;
}

// Undoes the escapes of FormatRecord on the UTF-8 bytes; false on a stray backslash.
bool Unescape(QByteArrayView _In, QByteArray& _Out) {
    _Out.clear();
    _Out.reserve(_In.size());
    for (qsizetype i = 0; i < _In.size(); ++i) {
        const char c = _In[i];
        if (c != '\\') {
            _Out.append(c);
            continue;
        }
        if (i + 1 < _In.size() && _In[i + 1] == '\\') {
            _Out.append('\\');
            i += 1;
            continue;
        }
        // All four bytes must be present: for a trailing "\x0" the test i + 3 < size fails and the
        // backslash is refused. Lowercase digits are accepted as well, though FormatRecord writes
        // capitals.
        if (i + 3 < _In.size() && _In[i + 1] == 'x' && HexDigit(_In[i + 2]) >= 0 &&
            HexDigit(_In[i + 3]) >= 0) {
            _Out.append(static_cast<char>(HexDigit(_In[i + 2]) * 16 + HexDigit(_In[i + 3])));
            i += 3;
            continue;
        }
        return false;
    }
    return true;
}

} // namespace

QByteArray TFeedRecording::FormatHeader(const QDateTime& _Started) {
    // Parse only checks that a line starts with SessionHeader, so the timestamp after the space is
    // read by people only.
    return SessionHeader.toByteArray() + ' ' + _Started.toString(Qt::ISODateWithMs).toUtf8() + '\n';
}

QByteArray TFeedRecording::FormatRecord(qint64 _ElapsedMs, QStringView _Line) {
    QByteArray out = QByteArray::number(_ElapsedMs);
    out.append('\t');
    // Escaping works on the UTF-8 bytes. A line "a<TAB>b" at 12 ms becomes 12, TAB, a\x09b, LF.
    // Bytes from 0x80 up pass unchanged, so accented text stays readable in the file.
    for (const char c : _Line.toUtf8()) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\') {
            out.append("\\\\");
        } else if (b < 0x20 || b == 0x7F) {
            static constexpr char hex[] = "0123456789ABCDEF";
            out.append("\\x").append(hex[b >> 4]).append(hex[b & 0xF]);
        } else {
            out.append(c);
        }
    }
    out.append('\n');
    return out;
}

std::optional<TFeedSchedule> TFeedRecording::Parse(QByteArrayView _Content, QString* _Error) {
    const auto fail = [&](qsizetype _LineNo, const QString& _What) {
        if (_Error != nullptr) {
            *_Error = QStringLiteral("line %1: %2").arg(_LineNo).arg(_What);
        }
        return std::nullopt;
    };

    TFeedSchedule out;
    qint64 base = 0;     // where the current session starts in the replay
    qint64 previous = 0; // last time read in the current session
    qsizetype lineNo = 0;
    QByteArray text;
    while (!_Content.isEmpty()) {
        ++lineNo;
        const qsizetype nl = _Content.indexOf('\n');
        QByteArrayView line = nl < 0 ? _Content : _Content.first(nl);
        _Content = nl < 0 ? QByteArrayView() : _Content.sliced(nl + 1);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (line.isEmpty()) {
            continue;
        }
        if (line.startsWith('#')) {
            if (line.startsWith(SessionHeader)) {
                // A new session is placed after the last event so far. If the first session ended
                // at 5000 ms, records 0 and 12 of the next become 5000 and 5012. A header before
                // any record keeps base at 0.
                base = out.Events.empty() ? 0 : out.Events.back().AtMs;
                previous = 0;
            }
            continue;
        }
        const qsizetype tab = line.indexOf('\t');
        // The time must be non-empty and made of digits only, at most 15 of them. That keeps
        // toLongLong from overflowing and lets no sign or space through.
        bool ok = tab > 0;
        qint64 ms = 0;
        if (ok) {
            const QByteArrayView digits = line.first(tab);
            ok = std::all_of(digits.begin(), digits.end(),
                             [](char _C) { return _C >= '0' && _C <= '9'; }) &&
                 digits.size() <= 15;
            ms = ok ? digits.toLongLong(&ok) : 0;
        }
        if (!ok) {
            return fail(lineNo, QStringLiteral("expected milliseconds, a TAB and the line"));
        }
        if (ms < previous) {
            return fail(lineNo,
                        QStringLiteral("time goes back from %1 to %2").arg(previous).arg(ms));
        }
        previous = ms;
        if (!Unescape(line.sliced(tab + 1), text)) {
            return fail(lineNo, QStringLiteral("a backslash must start \\\\ or \\xHH"));
        }
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = utf8(text);
        if (utf8.hasError()) {
            return fail(lineNo, QStringLiteral("not UTF-8"));
        }
        out.Events.push_back({base + ms, EncodeCp1252(decoded)});
    }
    out.DurationMs = out.Events.empty() ? 0 : out.Events.back().AtMs;
    return out;
}

std::optional<TFeedSchedule> TFeedRecording::Load(const QString& _Path, QString* _Error) {
    return LoadFeedFile(_Path, &Parse, _Error);
}
