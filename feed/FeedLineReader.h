#pragma once
// The read tick's line step, apart from the socket: split what has arrived into lines, drop
// the line end, check the length, trim, decode. The timing link runs it on its socket; the
// fuzzer runs it on a buffer.

#include <functional>

#include <QIODevice>
#include <QString>
#include <QtGlobal>

// Longest accepted line, line end not counted.
inline constexpr qint64 FeedMaxLineLength = 16384;
// The socket's read buffer: bounded, and large enough for several longest lines, so a busy
// feed is not throttled between two ticks.
inline constexpr qint64 FeedReadBufferSize = 64 * 1024;
static_assert(FeedReadBufferSize > FeedMaxLineLength + 2);

enum class TFeedReadEnd {
    freWaiting, // no complete line left (a partial one may wait for its end)
    freTooLong, // a line over FeedMaxLineLength: a read error, the stream is out of step
    freStopped, // the receiver asked to stop
};

// Takes every complete line buffered in _Device: CR, LF and CR LF each end a line. Each line
// loses the bytes up to 0x20 at both ends; a line left empty is skipped, any other goes to
// _OnLine decoded with the timing PC's code page (DecodeFeedText). _OnLine returns false to
// stop reading; what was not read then is dropped with the connection it came from.
// Whether the peer is still there is the caller's question when this returns Waiting.
// A partial line is moved into _Partial (kept by the caller between ticks): a device whose read
// buffer is bounded, like a socket's, only reads on once that buffer has been emptied.
TFeedReadEnd ReadFeedLines(QIODevice& _Device, QByteArray& _Partial,
                           const std::function<bool(const QString&)>& _OnLine);

// The feed's bytes as text: Windows-1252 with our own table, but on Windows the system's ANSI
// code page, as the timing software writes it there.
QString DecodeFeedText(QByteArrayView _Bytes);
