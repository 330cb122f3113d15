#include "feed/FeedLineReader.h"

#include <QByteArray>
#include <QByteArrayView>

#include "feed/Cp1252.h"

namespace {

// Removes bytes up to 0x20 at both ends; in Windows-1252 exactly these bytes decode to the
// characters up to U+0020, so trimming before decoding equals trimming the text.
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

TFeedReadEnd ReadFeedLines(QIODevice& _Device, QByteArray& _Partial,
                           const std::function<bool(const QString&)>& _OnLine) {
    for (;;) {
        if (!_Device.canReadLine()) {
            // Only a partial line is buffered. It may still end in CR before its LF, hence + 1.
            _Partial += _Device.readAll();
            return _Partial.size() > FeedMaxLineLength + 1 ? TFeedReadEnd::freTooLong
                                                           : TFeedReadEnd::freWaiting;
        }
        QByteArray raw = _Partial + _Device.readLine(FeedMaxLineLength + 3 - _Partial.size());
        _Partial.clear();
        if (!raw.endsWith('\n')) { // cut at the limit: the line is too long
            return TFeedReadEnd::freTooLong;
        }
        raw.chop(1);
        if (raw.endsWith('\r')) {
            raw.chop(1);
        }
        if (raw.size() > FeedMaxLineLength) {
            return TFeedReadEnd::freTooLong;
        }
        const QByteArrayView line = TrimFeedLine(raw);
        if (line.isEmpty()) {
            return TFeedReadEnd::freBlank;
        }
        if (!_OnLine(DecodeCp1252(line))) {
            return TFeedReadEnd::freStopped;
        }
    }
}
