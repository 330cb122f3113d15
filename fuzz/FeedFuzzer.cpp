// The timing feed from raw bytes to the race state: the bytes arrive in chunks of any size
// into a bounded read buffer, read ticks split them into lines as the timing link does
// (ReadFeedLines), the lines go to the race information's line buffer, and check ticks parse
// the blocks. Three references run beside it and must agree at every step: a byte-level model
// of the read tick, the plain line list, and a plain split of the data line.
//
// Input: 4 header bytes (chunk-size scale, then the seed of the arrival pattern), then the
// bytes the timing software sends.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "feed/Cp1252.h"
#include "feed/FeedLineReader.h"
#include "feed/TRaceInformation.h"
#include "fuzz/FuzzSupport.h"
#include "tests/support/TPlainLineList.h"

namespace {

enum class TTickEnd { teWaiting, teError };

// The read tick by the book, on bytes: CR and LF each end a line (so CR LF ends one line and
// leaves a blank one), a line over the limit (or a partial one already over it) is an error,
// bytes up to 0x20 are trimmed and blank lines are skipped: a tick reads every complete line.
struct TReferenceEnd {
    TTickEnd End;
    qsizetype Consumed; // bytes read, when the tick did not end in an error
};

TReferenceEnd ReferenceTick(const QByteArray& _Pending, bool _PeerGone, int _StopAfter,
                            QList<QByteArray>& _Lines) {
    qsizetype pos = 0;
    for (;;) {
        qsizetype end = pos;
        while (end < _Pending.size() && _Pending[end] != '\n' && _Pending[end] != '\r') {
            ++end;
        }
        if (end == _Pending.size()) {
            const bool tooLong = _Pending.size() - pos > FeedMaxLineLength;
            return {tooLong || _PeerGone ? TTickEnd::teError : TTickEnd::teWaiting, pos};
        }
        qsizetype b = pos;
        qsizetype e = end;
        pos = end + 1;
        if (e - b > FeedMaxLineLength) {
            return {TTickEnd::teError, pos};
        }
        while (b < e && static_cast<unsigned char>(_Pending[b]) <= 0x20) {
            ++b;
        }
        while (e > b && static_cast<unsigned char>(_Pending[e - 1]) <= 0x20) {
            --e;
        }
        if (b == e) {
            continue;
        }
        _Lines.append(_Pending.mid(b, e - b));
        if (_StopAfter >= 0 && _Lines.size() > _StopAfter) {
            return {TTickEnd::teError, pos}; // the receiver dropped the connection
        }
    }
}

// The timing link's read tick: _Socket is what the socket's read buffer holds, _Partial the
// partial line the link keeps between ticks (TTimingLink::FPartial).
TTickEnd LinkTick(QByteArray& _Socket, QByteArray& _Partial, bool _PeerGone, int _StopAfter,
                  QList<QString>& _Lines) {
    QBuffer device;
    device.setData(_Socket);
    FUZZ_CHECK(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    const TFeedReadEnd end = ReadFeedLines(device, _Partial, [&](const QString& _Line) {
        _Lines.append(_Line);
        return _StopAfter < 0 || _Lines.size() <= _StopAfter;
    });
    _Socket = _Socket.mid(device.pos());
    switch (end) {
    case TFeedReadEnd::freWaiting:
        return _PeerGone ? TTickEnd::teError : TTickEnd::teWaiting;
    case TFeedReadEnd::freTooLong:
    case TFeedReadEnd::freStopped:
        return TTickEnd::teError;
    case TFeedReadEnd::freSliceOver:
        break; // no slice was given: a read that ends by time is a fault
    }
    std::abort();
}

struct TExpectedBlock {
    QString Folder;
    QString Session;
    QString Flag;
    int State = 0;
    bool Recognised = false;
};

QString UpperAsciiByHand(const QString& _Text) {
    QString out;
    for (const QChar c : _Text) {
        out += (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c;
    }
    return out;
}

// Fields count only when a ';' follows them: folder 1, session 2, flag 7. The flag is read
// trimmed and with its ASCII letters in capitals, an empty one is READY; a flag that is none
// of the six, or missing, keeps the state _Before.
TExpectedBlock ParseByHand(const QString& _Line, int _Before) {
    QStringList fields = _Line.split(u';');
    fields.removeLast();
    static const QStringList flags{"READY",    "GREEN FLAG",     "SAFETY CAR",
                                   "RED FLAG", "CHECKERED FLAG", "STOP"};
    TExpectedBlock block;
    block.Folder = UpperAsciiByHand(fields.value(0));
    block.Session = UpperAsciiByHand(fields.value(1));
    block.Flag = fields.value(6);
    block.State = _Before;
    if (fields.size() >= 7) {
        qsizetype b = 0;
        qsizetype e = block.Flag.size();
        while (b < e && block.Flag[b].isSpace()) {
            ++b;
        }
        while (e > b && block.Flag[e - 1].isSpace()) {
            --e;
        }
        const QString flag = UpperAsciiByHand(block.Flag.mid(b, e - b));
        const qsizetype i = flag.isEmpty() ? 0 : flags.indexOf(flag);
        if (i >= 0) {
            block.State = static_cast<int>(i);
        }
        block.Recognised = i >= 0;
    }
    return block;
}

struct TSeen {
    QList<QString> Folders;
    QList<QString> Sessions;
    QList<int> Images;
    QList<TExpectedBlock> Parsed;
    QList<int> Actions;
    int NotRecognised = 0;
};

class TFeedRun {
public:
    TFeedRun() {
        QObject::connect(&FRace, &TRaceInformation::FolderText,
                         [this](const QString& _T) { FSeen.Folders.append(_T); });
        QObject::connect(&FRace, &TRaceInformation::SessionText,
                         [this](const QString& _T) { FSeen.Sessions.append(_T); });
        QObject::connect(&FRace, &TRaceInformation::FlagImageIndex,
                         [this](int _I) { FSeen.Images.append(_I); });
        QObject::connect(
            &FRace, &TRaceInformation::RaceInformationParsed,
            [this](const QString& _F, const QString& _S, const QString& _Flag, TEtatCourse _E) {
                FSeen.Parsed.append({_F, _S, _Flag, Ord(_E)});
            });
        QObject::connect(&FRace, &TRaceInformation::CheckAction,
                         [this](TEtatCourse _E) { FSeen.Actions.append(Ord(_E)); });
        QObject::connect(&FRace, &TRaceInformation::FlagNotRecognised,
                         [this] { ++FSeen.NotRecognised; });
    }

    // One read tick; after a read error the connection is replaced by an empty one.
    TTickEnd ReadTick(bool _PeerGone, int _StopAfter) {
        // The reference sees one stream: the link's partial line, then the socket's bytes.
        const QByteArray stream = FPartial + FPending;
        QList<QByteArray> expected;
        const TReferenceEnd ref = ReferenceTick(stream, _PeerGone, _StopAfter, expected);
        QList<QString> got;
        const TTickEnd end = LinkTick(FPending, FPartial, _PeerGone, _StopAfter, got);
        FUZZ_CHECK(end == ref.End);
        FUZZ_CHECK(got.size() == expected.size());
        for (qsizetype i = 0; i < got.size(); ++i) {
            const QString& line = got[i];
            FUZZ_CHECK(line == DecodeCp1252(expected[i]));
            FUZZ_CHECK(EncodeCp1252(line) == expected[i]);
            FUZZ_CHECK(!line.isEmpty() && line.front() > u' ' && line.back() > u' ');
            FRace.ListBCE().Append(line);
            FPlain.Append(line);
            FPlainChanged = true;
            FUZZ_CHECK(FRace.ListBCE().Count() == FPlain.Count());
        }
        if (end == TTickEnd::teError) {
            // The socket is dropped; a new connection starts empty.
            FPending.clear();
            FPartial.clear();
        } else {
            const QByteArrayView rest = QByteArrayView(stream).sliced(ref.Consumed);
            FUZZ_CHECK(rest.size() == FPartial.size() + FPending.size());
            FUZZ_CHECK(rest.first(FPartial.size()) == FPartial &&
                       rest.sliced(FPartial.size()) == FPending);
            // Waiting empties the socket's buffer, so a full one reads on.
            FUZZ_CHECK(end != TTickEnd::teWaiting || FPending.isEmpty());
        }
        return end;
    }

    // One check tick; true when a block was parsed.
    bool CheckTick() {
        // The plain list's answer depends on its lines only: while none was added since it
        // last found nothing, it finds nothing again (and rescanning would cost O(n) a tick).
        const std::optional<QString> data =
            FPlainChanged ? FPlain.TakeDataLine() : std::optional<QString>();
        FPlainChanged = data.has_value();
        FSeen = {};
        const int before = Ord(FRace.CurrentRaceFlag());
        FRace.TimerCheckInfosTimer();
        FUZZ_CHECK(FRace.ListBCE().Count() == FPlain.Count());
        FUZZ_CHECK(FRace.ListBCE().IsEmpty() == (FPlain.Count() == 0));
        if (!data) {
            FUZZ_CHECK(FSeen.Parsed.isEmpty() && FSeen.Folders.isEmpty() &&
                       FSeen.Images.isEmpty() && FSeen.Actions.isEmpty());
            FUZZ_CHECK(Ord(FRace.CurrentRaceFlag()) == before);
            return false;
        }
        const TExpectedBlock want = ParseByHand(*data, before);
        FUZZ_CHECK(FSeen.Parsed.size() == 1);
        const TExpectedBlock& got = FSeen.Parsed.front();
        FUZZ_CHECK(got.Folder == want.Folder && got.Session == want.Session &&
                   got.Flag == want.Flag && got.State == want.State);
        FUZZ_CHECK(FSeen.Folders == QList<QString>{want.Folder});
        FUZZ_CHECK(FSeen.Sessions == QList<QString>{want.Session});
        FUZZ_CHECK(FSeen.Images == QList<int>{want.State});
        FUZZ_CHECK(Ord(FRace.CurrentRaceFlag()) == want.State);
        FUZZ_CHECK(FSeen.Actions == (want.State != before ? QList<int>{want.State} : QList<int>{}));
        FUZZ_CHECK(FSeen.NotRecognised == (want.Recognised ? 0 : 1));
        return true;
    }

    QByteArray& Pending() { return FPending; }

private:
    TRaceInformation FRace;
    TPlainLineList FPlain;
    bool FPlainChanged = false;
    QByteArray FPending; // in the socket's read buffer, unread
    QByteArray FPartial; // the link's partial line
    TSeen FSeen;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzStartQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _Data, std::size_t _Size) {
    TFuzzChunks input(_Data, _Size);
    if (!input.Valid()) {
        return 0;
    }
    TFuzzRandom& random = input.Random();
    TFeedRun run;
    while (!input.AtEnd()) {
        // The socket takes what arrived, up to its read buffer's size.
        run.Pending().append(input.Next(FeedReadBufferSize - run.Pending().size()));
        const bool peerGone = random.Below(64) == 0;
        const int stopAfter = random.Below(32) == 0 ? static_cast<int>(random.Below(4)) : -1;
        run.ReadTick(peerGone, stopAfter);
        for (std::uint32_t n = random.Below(3); n > 0; --n) {
            run.CheckTick();
        }
    }
    // Everything has arrived: one read tick takes every complete line, then check ticks until
    // no block is left.
    run.ReadTick(false, -1);
    while (run.CheckTick()) {
    }
    return 0;
}
