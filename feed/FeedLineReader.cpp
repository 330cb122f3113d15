#include "feed/FeedLineReader.h"

#include <algorithm>
#include <cstring>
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

TFeedReadEnd ReadFeedLines(QIODevice& _Device, QByteArray& _Pending,
                           const std::function<bool(const QString&)>& _OnLine,
                           const std::function<bool()>& _SliceOver) {
    // Worked on out of the caller's hands: a receiver that drops the connection may clear
    // _Pending meanwhile. Moving keeps the storage, so a steady feed allocates nothing here.
    QByteArray bytes = std::move(_Pending);
    qsizetype pos = 0; // start of the next line
    // The next CR and LF at or after pos: -1 none in what was read, -2 not looked for yet.
    // Each is looked for again only once passed, so every byte is scanned once per kind of
    // line end, whichever ends the lines.
    qsizetype nextCr = -2;
    qsizetype nextLf = -2;
    const auto next = [&](char _End, qsizetype _Known) -> qsizetype {
        if (_Known == -1 || _Known >= pos) {
            return _Known;
        }
        const void* hit = std::memchr(bytes.constData() + pos, _End,
                                      static_cast<std::size_t>(bytes.size() - pos));
        return hit != nullptr ? static_cast<const char*>(hit) - bytes.constData() : -1;
    };
    // The bytes handed on go; the rest moves to the front, in place.
    const auto keepRest = [&] {
        const qsizetype rest = bytes.size() - pos;
        if (pos > 0 && rest > 0) {
            std::memmove(bytes.data(), bytes.constData() + pos, static_cast<std::size_t>(rest));
        }
        bytes.resize(rest);
        pos = 0;
    };
    for (;;) {
        nextCr = next('\r', nextCr);
        nextLf = next('\n', nextLf);
        const qsizetype end = nextCr < 0 ? nextLf : nextLf < 0 ? nextCr : std::min(nextCr, nextLf);
        if (end < 0) {
            if (bytes.size() - pos > FeedMaxLineLength) {
                return TFeedReadEnd::freTooLong;
            }
            keepRest();
            // Everything the device holds at once: a bounded socket reads on only once its
            // buffer is empty.
            const qsizetype kept = bytes.size();
            const qint64 available = _Device.bytesAvailable();
            qint64 got = 0;
            if (available > 0) {
                bytes.resize(kept + available);
                got = std::max<qint64>(_Device.read(bytes.data() + kept, available), 0);
            }
            bytes.resize(kept + got);
            if (got == 0) {
                _Pending = std::move(bytes);
                return TFeedReadEnd::freWaiting;
            }
            nextCr = -2;
            nextLf = -2;
            continue;
        }
        const QByteArrayView raw(bytes.constData() + pos, end - pos);
        pos = end + 1;
        if (raw.size() > FeedMaxLineLength) {
            return TFeedReadEnd::freTooLong;
        }
        // Blank lines (the LF of a CR LF among them) carry nothing: the read goes on.
        const QByteArrayView line = TrimFeedLine(raw);
        if (line.isEmpty()) {
            continue;
        }
        if (!_OnLine(DecodeFeedText(line))) {
            return TFeedReadEnd::freStopped;
        }
        if (_SliceOver && _SliceOver()) {
            keepRest();
            _Pending = std::move(bytes);
            return TFeedReadEnd::freSliceOver;
        }
    }
}
