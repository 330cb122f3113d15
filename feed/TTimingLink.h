#pragma once
// The TCP link to the timing software: connect and disconnect, the greeting lines, the 100 ms
// read tick that hands every received line on (or, reading on arrival, every arrival), the 2 s
// reconnect timer, and the state the window shows (button caption, link indicator, failure
// message, race display to clear).
//
// Nothing here blocks the event loop: an attempt is an asynchronous connect with its own
// time-out, and a read takes only the complete lines already received, in slices of at most
// SliceMs that follow one another at once while a backlog lasts.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpSocket>

#include "common/TClock.h"
#include "feed/FeedLineReader.h"

class TTimingLinkSettings;

// Fill of rtKorvanCouleur and font of lblKorvanLink, 32-bit ARGB: the same values as QRgb
// (QColor::fromRgba), which lives in Qt Gui and so stays out of the core.
struct TLinkIndicatorColours {
    quint32 Fill;
    quint32 Font;
};

// Filter of edtKorvanIP's key events: a printable character typed without Ctrl or Alt is kept
// only when it is a digit 0-9 or "."; every other event (no text, control characters such as
// Backspace or Enter, any Ctrl or Alt combination) passes. Returns true when the event passes.
bool KorvanIPKeyAccepted(const QString& _Text, Qt::KeyboardModifiers _Modifiers);
bool KorvanIPAcceptsChar(QChar _Char);

// The longest host name DNS can carry.
inline constexpr qsizetype KorvanHostMaxLength = 253;
// A host the link may be given: an IPv4 address in dotted decimal (four numbers 0 to 255), or a
// host name of at most KorvanHostMaxLength characters whose dot-separated labels hold 1 to 63
// ASCII letters, digits and hyphens, no hyphen first or last (one final dot allowed).
bool IsValidKorvanHost(const QString& _Host);

// What the link is doing, as the settings page says it in words.
enum class TLinkActivity {
    laConnected,  // a connection is open
    laConnecting, // an attempt is pending
    laRetrying,   // not connected; the reconnect timer runs
    laIdle,       // not connected, not trying
};

class TTimingLink : public QObject {
    Q_OBJECT

public:
    static constexpr int ReadIntervalMs = 100;
    static constexpr int ReconnectIntervalMs = 2000;
    static constexpr int DefaultConnectTimeoutMs = 1000;
    // Longest a read holds the event loop (one line more at most); a backlog goes on in the
    // next slice, queued at once.
    static constexpr int SliceMs = 20;
    // Longest accepted line, terminator (LF or CR LF) not counted.
    static constexpr qint64 MaxLineLength = FeedMaxLineLength;

    static constexpr TLinkIndicatorColours ConnectedColours{0xFFADFF2F, 0xFF000000};
    static constexpr TLinkIndicatorColours DisconnectedColours{0xFFFF0000, 0xFFFFFFFF};

    // _Settings must outlive the link. Its timers count on _Clock.
    explicit TTimingLink(const TTimingLinkSettings& _Settings, TClock& _Clock = TClock::System(),
                         QObject* _Parent = nullptr);
    ~TTimingLink() override;

    // Connects when not connected, disconnects when connected. A failed attempt reports
    // itself through ShowFailureMessage only when _Silent is false.
    //
    // While an attempt is pending (at most the connect time-out), a call starts nothing new:
    // a silent call is dropped, since the pending attempt already does what it asks; a
    // non-silent call (the operator's click) is kept and runs once the attempt has ended, as
    // if the attempt had taken no time: it disconnects what the attempt connected, or starts
    // a new attempt after a failure.
    void ToggleConnection(bool _Silent);
    // The lines sent after every connection, each with CR LF ("$3" and "$6" unless told
    // otherwise); none: the link only reads. Taken from the next connection on.
    void SetGreeting(QList<QByteArray> _Lines) { FGreeting = std::move(_Lines); }
    const QList<QByteArray>& Greeting() const { return FGreeting; }
    // Runs TimerReconnect exactly when not connected and ckReconnexionAuto is checked.
    void UpdateReconnectTimer();
    // TimerRead's handler: hands on the complete lines received so far; a read error drops the
    // connection and makes one immediate silent attempt, at most once a reconnect interval
    // (a server that closes every connection at once is retried by the reconnect timer).
    // When half a read buffer or more was read since the previous tick, the feed is in a
    // backlog: until a tick finds less, what arrives is read as it arrives, in slices.
    void TimerReadTimer();
    // On: every arrival of data (and the peer's leaving) is read at once, besides the ticks.
    // Off (the default): the ticks read, and arrivals only while in a backlog.
    void SetReadOnArrival(bool _On);
    bool ReadOnArrival() const { return FReadOnArrival; }
    // TimerReconnect's handler.
    void TimerReconnectTimer();

    // An open connection that the socket still reports connected.
    bool IsConnected() const;
    bool IsConnecting() const { return FPending; }
    TLinkActivity Activity() const;
    // Attempts started so far; 0 means Host() and Port() name no attempt yet.
    quint64 AttemptCount() const { return FAttempt; }

    QString ButtonCaption() const { return FButtonCaption; }
    bool IndicatorConnected() const { return FIndicatorConnected; }
    static TLinkIndicatorColours IndicatorColours(bool _Connected) {
        return _Connected ? ConnectedColours : DisconnectedColours;
    }

    // The button's caption: DISCONNECT while connected and while an attempt the operator started
    // is pending, CONNECT once an attempt failed or the connection closed. Silent attempts leave
    // it as it is (the design caption until the first outcome).
    static QString ConnectCaption(const QString& _Lang);
    static QString DisconnectCaption(const QString& _Lang);
    static QString FailureText(const QString& _Lang);

    // Host and port of the latest attempt, and why it failed (SocketTimeoutError for the
    // connect time-out).
    QString Host() const { return FHost; }
    quint16 Port() const { return FPort; }
    QAbstractSocket::SocketError LastError() const { return FLastError; }

    const QTcpSocket& IdTCPClient1() const { return FSocket; }
    const TClockTimer& ReadTimer() const { return *TimerRead; }
    const TClockTimer& ReconnectTimer() const { return *TimerReconnect; }
    int ConnectTimeoutMs() const { return FConnectTimeout->Interval(); }

Q_SIGNALS:
    // One received line: trimmed, never empty.
    void LineReceived(const QString& _Line);
    // A read handed on the last complete line received, with lines handed on since the last
    // time, and nothing is known to wait (no slice to come, the socket's buffer was not full).
    void ReadCaughtUp();
    void ButtonCaptionChanged(const QString& _Caption);
    // The indicator was set; IndicatorColours(_Connected) gives its colours.
    void IndicatorChanged(bool _Connected);
    // A failed attempt started by the operator: show _Text as a modal warning with OK. A
    // nested event loop inside the handler is fine.
    void ShowFailureMessage(const QString& _Text);
    // Empty lblDossier and lblSession and set imgDrapeau's image index to -1.
    void ClearRaceDisplay();
    // For the event log.
    void LinkConnected(const QString& _Host, quint16 _Port);
    void LinkDisconnected(const QString& _Host, quint16 _Port);
    void LinkFailed(const QString& _Host, quint16 _Port);
    // Activity() may have changed (also sent when it did not).
    void ActivityChanged();

private:
    void IdTCPClient1Connected();
    void IdTCPClient1Disconnected();

    void StartAttempt(bool _Silent);
    void OnSocketConnected();
    void OnSocketError();
    void OnConnectTimeout();
    void FailAttempt(QAbstractSocket::SocketError _Error);
    // Closes an open connection (running IdTCPClient1Disconnected) and resets the socket.
    void CloseConnection();
    // One slice of reading (see SliceMs); the tick, arrivals and queued slices call it.
    void ReadSlice();
    void QueueSlice();
    void OnReadyRead();
    void ReadFailed();
    void SetButtonCaption(const QString& _Caption);
    void SetIndicator(bool _Connected);
    void EndToggle();
    // The operator's clicks kept while the attempt was pending, now that it has ended.
    void RunKeptClicks();

    const TTimingLinkSettings& FSettings;
    TClock& FClock;
    QTcpSocket FSocket; // IdTCPClient1
    // Bytes read from the socket and not handed on yet: the start of a line whose end has not
    // arrived, and after a slice cut short, the lines it had no time for. Kept here rather than
    // in the socket: its bounded buffer only resumes reading once a read finds it empty.
    QByteArray FUnread;
    std::unique_ptr<TClockTimer> TimerRead;
    std::unique_ptr<TClockTimer> TimerReconnect;
    std::unique_ptr<TClockTimer> FConnectTimeout;

    bool FReadOnArrival = false;
    bool FCatchingUp = false;  // in a backlog: arrivals are read at once
    qint64 FReadSinceTick = 0; // bytes taken from the socket since the last read tick
    bool FReading = false;     // inside ReadSlice (a receiver may run a nested event loop)
    bool FSliceWanted = false; // a read was asked for meanwhile
    bool FSliceQueued = false;
    bool FUnchecked = false; // lines handed on since ReadCaughtUp was last emitted
    bool FOpen = false;      // connected and IdTCPClient1Disconnected not run yet
    bool FPending = false;   // an attempt is in flight
    bool FPendingSilent = true;
    int FKeptClicks = 0; // the operator's clicks while an attempt was pending
    // When the last immediate attempt after a read error started (FClock.NowMs()).
    std::optional<std::int64_t> FLastRecoveryMs;
    QList<QByteArray> FGreeting{QByteArrayLiteral("$3"), QByteArrayLiteral("$6")};
    quint64 FAttempt = 0; // serial of the latest attempt
    QString FHost;
    quint16 FPort = 0;
    QAbstractSocket::SocketError FLastError = QAbstractSocket::UnknownSocketError;
    QString FButtonCaption = QStringLiteral("CONNEXION");
    bool FIndicatorConnected = false;
};
