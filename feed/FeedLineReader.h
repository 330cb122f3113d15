#pragma once
// The read step, apart from the socket: split what has arrived into lines, drop the line end,
// check the length, trim, decode. The timing link runs it on its socket; the fuzzer runs it on
// a buffer.

#include <functional>

#include <QIODevice>
#include <QString>
#include <QtGlobal>

// Longest accepted line, line end not counted.
inline constexpr qint64 FeedMaxLineLength = 16384;
// The socket's read buffer: bounded, and large enough for several longest lines. A backlog
// comes through it one buffer at a time, each read as soon as it is there.
inline constexpr qint64 FeedReadBufferSize = 64 * 1024;
static_assert(FeedReadBufferSize > FeedMaxLineLength + 2);

enum class TFeedReadEnd {
    freWaiting,   // no complete line left (a partial one may wait for its end)
    freTooLong,   // a line over FeedMaxLineLength: a read error, the stream is out of step
    freStopped,   // the receiver asked to stop
    freSliceOver, // the slice's time ran out: complete lines may wait in the pending bytes
};

// Hands on the complete lines of _Pending and of what _Device holds: CR, LF and CR LF each end
// a line. Each line loses the bytes up to 0x20 at both ends; a line left empty is skipped, any
// other goes to _OnLine decoded with the timing PC's code page (DecodeFeedText). _OnLine
// returns false to stop reading; what was not read then is dropped with the connection it
// came from. After each line handed on, _SliceOver (when given) may end the call: the rest
// stays in _Pending for the next one. Whether the peer is still there is the caller's
// question when this returns freWaiting. After freTooLong and freStopped the rest is dropped
// (_Pending is left empty).
//
// _Pending is kept by the caller between calls, its storage reused: the bytes read from
// _Device but not handed on yet, at most a partial line once this returned freWaiting.
// _Device is read only once _Pending holds no complete line, and then everything it holds is
// taken, so a device whose read buffer is bounded, like a socket's, reads on; _Pending stays
// within that buffer plus one line.
TFeedReadEnd ReadFeedLines(QIODevice& _Device, QByteArray& _Pending,
                           const std::function<bool(const QString&)>& _OnLine,
                           const std::function<bool()>& _SliceOver = {});

// The feed's bytes as text: Windows-1252 with our own table, but on Windows the system's ANSI
// code page, as the timing software writes it there.
QString DecodeFeedText(QByteArrayView _Bytes);
