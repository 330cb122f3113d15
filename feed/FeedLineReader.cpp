#include "feed/FeedLineReader.h"

#include <utility>

#include <QByteArray>
#include <QByteArrayView>

#include "feed/Cp1252.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

// Removes bytes up to 0x20 at both ends. In Windows-1252 exactly these bytes decode to the
// characters up to U+0020, so trimming before decoding equals trimming the text; in every
// other ANSI code page they are single-byte characters too, never part of a longer one.
QByteArrayView TrimFeedLine(QByteArrayView _Line) {
    qsizetype b = 0;
    qsizetype e = _Line.size();
    while (b < e && static_cast<unsigned char>(_Line[b]) <= 0x20) {
        ++b;
    }
    while (e > b && static_cast<unsigned char>(_Line[e - 1]) <= 0x20) {
        --e;
    }
    return _Line.sliced(b, e - b);
}

// Index of the first CR or LF from _From, or -1.
qsizetype FindLineEnd(QByteArrayView _Bytes, qsizetype _From) {
    for (qsizetype i = _From; i < _Bytes.size(); ++i) {
        const char c = _Bytes[i];
        if (c == '\n' || c == '\r') {
            return i;
        }
    }
    return -1;
}

} // namespace

QString DecodeFeedText(QByteArrayView _Bytes) {
#ifdef _WIN32
    if (_Bytes.isEmpty()) {
        return {};
    }
    // A feed line is at most FeedMaxLineLength bytes: its size fits an int.
    const int size = static_cast<int>(_Bytes.size());
    const int length = MultiByteToWideChar(CP_ACP, 0, _Bytes.data(), size, nullptr, 0);
    if (length <= 0) {
        return DecodeCp1252(_Bytes);
    }
    QString text(length, Qt::Uninitialized);
    MultiByteToWideChar(CP_ACP, 0, _Bytes.data(), size, reinterpret_cast<wchar_t*>(text.data()),
                        length);
    return text;
#else
    return DecodeCp1252(_Bytes);
#endif
}

TFeedReadEnd ReadFeedLines(QIODevice& _Device, QByteArray& _Partial,
                           const std::function<bool(const QString&)>& _OnLine) {
    // Everything buffered at once: a bounded socket reads on only once its buffer is empty.
    QByteArray bytes = std::exchange(_Partial, QByteArray());
    bytes += _Device.readAll();
    qsizetype pos = 0;
    for (;;) {
        const qsizetype end = FindLineEnd(bytes, pos);
        if (end < 0) {
            const qsizetype rest = bytes.size() - pos;
            if (rest > FeedMaxLineLength) {
                return TFeedReadEnd::freTooLong;
            }
            _Partial = bytes.sliced(pos, rest);
            return TFeedReadEnd::freWaiting;
        }
        const QByteArrayView raw = QByteArrayView(bytes).sliced(pos, end - pos);
        pos = end + 1;
        if (raw.size() > FeedMaxLineLength) {
            return TFeedReadEnd::freTooLong;
        }
        // Blank lines (the LF of a CR LF among them) carry nothing: the tick goes on.
        const QByteArrayView line = TrimFeedLine(raw);
        if (line.isEmpty()) {
            continue;
        }
        if (!_OnLine(DecodeFeedText(line))) {
            return TFeedReadEnd::freStopped;
        }
    }
}
