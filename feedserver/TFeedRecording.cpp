#include "feedserver/TFeedRecording.h"

#include <algorithm>

#include <QFile>
#include <QStringDecoder>

#include "feed/Cp1252.h"

namespace {

constexpr QByteArrayView SessionHeader = "# marnox-feed recording";

int HexDigit(char _c) {
    if (_c >= '0' && _c <= '9') {
        return _c - '0';
    }
    if (_c >= 'A' && _c <= 'F') {
        return _c - 'A' + 10;
    }
    if (_c >= 'a' && _c <= 'f') {
        return _c - 'a' + 10;
    }
    return -1;
}

// Undoes the escapes of FormatRecord on the UTF-8 bytes; false on a stray backslash.
bool Unescape(QByteArrayView _in, QByteArray& _out) {
    _out.clear();
    _out.reserve(_in.size());
    for (qsizetype i = 0; i < _in.size(); ++i) {
        const char c = _in[i];
        if (c != '\\') {
            _out.append(c);
            continue;
        }
        if (i + 1 < _in.size() && _in[i + 1] == '\\') {
            _out.append('\\');
            i += 1;
            continue;
        }
        if (i + 3 < _in.size() && _in[i + 1] == 'x' && HexDigit(_in[i + 2]) >= 0 &&
            HexDigit(_in[i + 3]) >= 0) {
            _out.append(static_cast<char>(HexDigit(_in[i + 2]) * 16 + HexDigit(_in[i + 3])));
            i += 3;
            continue;
        }
        return false;
    }
    return true;
}

} // namespace

QByteArray TFeedRecording::FormatHeader(const QDateTime& _started) {
    return SessionHeader.toByteArray() + ' ' + _started.toString(Qt::ISODateWithMs).toUtf8() + '\n';
}

QByteArray TFeedRecording::FormatRecord(qint64 _elapsedMs, QStringView _line) {
    QByteArray out = QByteArray::number(_elapsedMs);
    out.append('\t');
    for (const char c : _line.toUtf8()) {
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

std::optional<TFeedSchedule> TFeedRecording::Parse(QByteArrayView _content, QString* _error) {
    const auto fail = [&](qsizetype _lineNo, const QString& _what) {
        if (_error != nullptr) {
            *_error = QStringLiteral("line %1: %2").arg(_lineNo).arg(_what);
        }
        return std::nullopt;
    };

    TFeedSchedule out;
    qint64 base = 0;     // where the current session starts in the replay
    qint64 previous = 0; // last time read in the current session
    qsizetype lineNo = 0;
    QByteArray text;
    while (!_content.isEmpty()) {
        ++lineNo;
        const qsizetype nl = _content.indexOf('\n');
        QByteArrayView line = nl < 0 ? _content : _content.first(nl);
        _content = nl < 0 ? QByteArrayView() : _content.sliced(nl + 1);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (line.isEmpty()) {
            continue;
        }
        if (line.startsWith('#')) {
            if (line.startsWith(SessionHeader)) {
                base = out.Events.empty() ? 0 : out.Events.back().AtMs;
                previous = 0;
            }
            continue;
        }
        const qsizetype tab = line.indexOf('\t');
        bool ok = tab > 0;
        qint64 ms = 0;
        if (ok) {
            const QByteArrayView digits = line.first(tab);
            ok = std::all_of(digits.begin(), digits.end(),
                             [](char _c) { return _c >= '0' && _c <= '9'; }) &&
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

std::optional<TFeedSchedule> TFeedRecording::Load(const QString& _path, QString* _error) {
    return LoadFeedFile(_path, &Parse, _error);
}
