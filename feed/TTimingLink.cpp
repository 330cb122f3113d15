#include "feed/TTimingLink.h"

#include <algorithm>

#include <QNetworkProxy>
#include <QPointer>
#include <QStringList>

#include "feed/FeedLineReader.h"
#include "feed/TTimingLinkSettings.h"

namespace {

bool IsFrench(const QString& _Lang) {
    return _Lang == QLatin1String("fr");
}

quint16 TruncatePort(double _Value) {
    if (!(_Value >= 0.0)) { // negative or NaN
        return 0;
    }
    if (_Value >= 65535.0) {
        return 65535;
    }
    return static_cast<quint16>(_Value); // truncates toward zero
}

bool SendLine(QTcpSocket& _Socket, QByteArrayView _Ascii) {
    const QByteArray line = _Ascii.toByteArray() + "\r\n";
    return _Socket.write(line) == line.size();
}

} // namespace

bool KorvanIPAcceptsChar(QChar _Char) {
    const char16_t u = _Char.unicode();
    return (u >= u'0' && u <= u'9') || u == u'.';
}

bool IsValidKorvanHost(const QString& _Host) {
    if (_Host.isEmpty() || _Host.size() > KorvanHostMaxLength) {
        return false;
    }
    if (std::all_of(_Host.begin(), _Host.end(), KorvanIPAcceptsChar)) {
        const QStringList parts = _Host.split(u'.');
        return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](const QString& _P) {
                   return !_P.isEmpty() && _P.size() <= 3 && _P.toInt() <= 255;
               });
    }
    QString name = _Host;
    if (name.endsWith(u'.')) {
        name.chop(1);
    }
    const QStringList labels = name.split(u'.');
    return std::all_of(labels.begin(), labels.end(), [](const QString& _Label) {
        if (_Label.isEmpty() || _Label.size() > 63 || _Label.front() == u'-' ||
            _Label.back() == u'-') {
            return false;
        }
        return std::all_of(_Label.begin(), _Label.end(), [](QChar _C) {
            const char16_t u = _C.unicode();
            return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') ||
                   (u >= u'0' && u <= u'9') || u == u'-';
        });
    });
}

bool KorvanIPKeyAccepted(const QString& _Text, Qt::KeyboardModifiers _Modifiers) {
    if (_Modifiers & (Qt::ControlModifier | Qt::AltModifier)) {
        return true;
    }
    for (const QChar c : _Text) {
        if (c.isPrint() && !KorvanIPAcceptsChar(c)) {
            return false;
        }
    }
    return true;
}

TTimingLink::TTimingLink(const TTimingLinkSettings& _Settings, TClock& _Clock, QObject* _Parent)
    : QObject(_Parent), FSettings(_Settings), FClock(_Clock), TimerRead(_Clock.CreateTimer()),
      TimerReconnect(_Clock.CreateTimer()), FConnectTimeout(_Clock.CreateTimer()) {
    FSocket.setObjectName(QStringLiteral("IdTCPClient1"));
    FSocket.setProxy(QNetworkProxy::NoProxy);
    FSocket.setReadBufferSize(FeedReadBufferSize);
    // Queued: for a literal address Qt may report the outcome from inside connectToHost, and
    // the failure path can open a modal box; both must run from the event loop instead.
    connect(&FSocket, &QTcpSocket::connected, this, &TTimingLink::OnSocketConnected,
            Qt::QueuedConnection);
    connect(&FSocket, &QTcpSocket::errorOccurred, this, &TTimingLink::OnSocketError,
            Qt::QueuedConnection);
    connect(&FSocket, &QTcpSocket::readyRead, this, &TTimingLink::OnReadyRead);
    // Reading on arrival, the peer's leaving is found at once too (by the read that follows);
    // queued, so that it runs outside the socket's own handling.
    connect(
        &FSocket, &QTcpSocket::disconnected, this,
        [this] {
            if (FReadOnArrival) {
                ReadSlice();
            }
        },
        Qt::QueuedConnection);

    TimerRead->setObjectName(QStringLiteral("TimerRead"));
    TimerRead->SetInterval(ReadIntervalMs);
    connect(TimerRead.get(), &TClockTimer::Timeout, this, &TTimingLink::TimerReadTimer);

    TimerReconnect->setObjectName(QStringLiteral("TimerReconnect"));
    TimerReconnect->SetInterval(ReconnectIntervalMs);
    connect(TimerReconnect.get(), &TClockTimer::Timeout, this, &TTimingLink::TimerReconnectTimer);

    FConnectTimeout->SetSingleShot(true);
    FConnectTimeout->SetInterval(DefaultConnectTimeoutMs);
    connect(FConnectTimeout.get(), &TClockTimer::Timeout, this, &TTimingLink::OnConnectTimeout);
}

TTimingLink::~TTimingLink() {
    FConnectTimeout->Stop();
    TimerRead->Stop();
    TimerReconnect->Stop();
    disconnect(&FSocket, nullptr, this, nullptr);
    FSocket.abort();
}

QString TTimingLink::ConnectCaption(const QString& _Lang) {
    return IsFrench(_Lang) ? QStringLiteral("CONNECTER") : QStringLiteral("CONNECT");
}

QString TTimingLink::DisconnectCaption(const QString& _Lang) {
    return IsFrench(_Lang) ? QStringLiteral("DECONNECTER") : QStringLiteral("DISCONNECT");
}

QString TTimingLink::FailureText(const QString& _Lang) {
    return IsFrench(_Lang) ? QStringLiteral("Connexion au logiciel de Chrono impossible")
                           : QStringLiteral("Can't connect to Timing software");
}

bool TTimingLink::IsConnected() const {
    return FOpen && FSocket.state() == QAbstractSocket::ConnectedState;
}

TLinkActivity TTimingLink::Activity() const {
    if (IsConnected()) {
        return TLinkActivity::laConnected;
    }
    if (FPending) {
        return TLinkActivity::laConnecting;
    }
    return TimerReconnect->IsActive() ? TLinkActivity::laRetrying : TLinkActivity::laIdle;
}

void TTimingLink::ToggleConnection(bool _Silent) {
    if (FPending) {
        // The attempt in flight already connects. The operator's click is not lost: it acts on
        // what the attempt leads to, once it has ended.
        if (!_Silent) {
            ++FKeptClicks;
        }
        return;
    }
    if (IsConnected()) {
        CloseConnection();
        SetButtonCaption(ConnectCaption(FSettings.Lang()));
        EndToggle();
        return;
    }
    const bool wasOpen = FOpen;
    CloseConnection();
    // The operator's attempt can be called off; a silent one changes the caption only by its
    // outcome, so retrying never shows DISCONNECT while nothing is connected.
    if (!_Silent) {
        SetButtonCaption(DisconnectCaption(FSettings.Lang()));
    } else if (wasOpen) {
        SetButtonCaption(ConnectCaption(FSettings.Lang()));
    }
    StartAttempt(_Silent);
}

void TTimingLink::UpdateReconnectTimer() {
    if (!IsConnected() && FSettings.ReconnexionAuto()) {
        if (!TimerReconnect->IsActive()) { // a running timer keeps its phase
            TimerReconnect->Start();
        }
    } else {
        TimerReconnect->Stop();
    }
    Q_EMIT ActivityChanged();
}

void TTimingLink::TimerReconnectTimer() {
    ToggleConnection(true);
}

void TTimingLink::TimerReadTimer() {
    ReadSlice();
    // Half a read buffer or more since the last tick is a backlog: the sender has more, or
    // only waits for room. Until a tick finds less, what arrives is read as it arrives.
    FCatchingUp = FOpen && FReadSinceTick >= FeedReadBufferSize / 2;
    FReadSinceTick = 0;
}

void TTimingLink::SetReadOnArrival(bool _On) {
    FReadOnArrival = _On;
    if (_On && FOpen && FSocket.bytesAvailable() > 0) {
        QueueSlice(); // what arrived before
    }
}

void TTimingLink::OnReadyRead() {
    if (FReadOnArrival || FCatchingUp) {
        ReadSlice();
    }
}

void TTimingLink::QueueSlice() {
    if (FSliceQueued) {
        return;
    }
    FSliceQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FSliceQueued = false;
            ReadSlice();
        },
        Qt::QueuedConnection);
}

void TTimingLink::ReadSlice() {
    if (!FOpen) {
        return;
    }
    if (FReading) {
        FSliceWanted = true;
        return;
    }
    FReading = true;
    const quint64 attempt = FAttempt;
    const std::int64_t start = FClock.NowMs();
    const qint64 available = FSocket.bytesAvailable();
    // A full buffer stopped the socket reading from the system, where more may wait.
    const bool full = available >= FeedReadBufferSize;
    const TFeedReadEnd end = ReadFeedLines(
        FSocket, FUnread,
        [&](const QString& _Line) {
            FUnchecked = true;
            Q_EMIT LineReceived(_Line);
            return FOpen && attempt == FAttempt; // a receiver closed or replaced the connection
        },
        [&] { return FClock.NowMs() - start >= SliceMs; });
    FReading = false;
    if (FOpen && attempt == FAttempt) {
        FReadSinceTick += std::max<qint64>(available - FSocket.bytesAvailable(), 0);
    }
    if (end == TFeedReadEnd::freTooLong ||
        (end == TFeedReadEnd::freWaiting && FSocket.state() != QAbstractSocket::ConnectedState)) {
        ReadFailed();
        return;
    }
    if (end == TFeedReadEnd::freStopped || !FOpen || attempt != FAttempt) {
        return;
    }
    if (end == TFeedReadEnd::freSliceOver || FSliceWanted) {
        FSliceWanted = false;
        QueueSlice();
        return;
    }
    if (!full && FUnchecked) {
        FUnchecked = false;
        Q_EMIT ReadCaughtUp();
    }
}

void TTimingLink::ReadFailed() {
    TimerRead->Stop();
    FUnread.clear();
    FCatchingUp = false;
    FReadSinceTick = 0;
    // After a read error the stream is out of step (or gone): drop the socket so that the
    // silent call below makes one fresh attempt at once rather than just closing.
    FSocket.abort();
    const std::int64_t now = FClock.NowMs();
    if (!FLastRecoveryMs || now - *FLastRecoveryMs >= ReconnectIntervalMs) {
        FLastRecoveryMs = now;
        ToggleConnection(true);
        return;
    }
    // The previous one was less than an interval ago: a server that fails every connection at
    // once is left to the reconnect timer (if on), not retried as fast as it drops us.
    CloseConnection();
    SetButtonCaption(ConnectCaption(FSettings.Lang()));
    EndToggle();
}

void TTimingLink::IdTCPClient1Connected() {
    SetIndicator(true);
}

void TTimingLink::IdTCPClient1Disconnected() {
    TimerRead->Stop();
    SetIndicator(false);
    Q_EMIT ClearRaceDisplay();
    Q_EMIT LinkDisconnected(FHost, FPort);
}

void TTimingLink::CloseConnection() {
    const bool wasOpen = FOpen;
    FOpen = false;
    FUnread.clear();
    FCatchingUp = false;
    FReadSinceTick = 0;
    if (FSocket.state() == QAbstractSocket::ConnectedState) {
        FSocket.flush(); // the greeting may still sit in Qt's write buffer
    }
    FSocket.abort();
    if (wasOpen) {
        IdTCPClient1Disconnected();
    }
}

void TTimingLink::StartAttempt(bool _Silent) {
    FHost = FSettings.KorvanIP();
    FPort = TruncatePort(FSettings.KorvanPort());
    FPending = true;
    FPendingSilent = _Silent;
    ++FAttempt;
    FLastError = QAbstractSocket::UnknownSocketError;
    FConnectTimeout->Start();
    FSocket.connectToHost(FHost, FPort, QIODevice::ReadWrite, QAbstractSocket::IPv4Protocol);
    Q_EMIT ActivityChanged();
}

void TTimingLink::OnSocketConnected() {
    // A late signal of an attempt that already ended finds the socket in another state.
    if (!FPending || FSocket.state() != QAbstractSocket::ConnectedState) {
        return;
    }
    FPending = false;
    FConnectTimeout->Stop();
    FOpen = true;
    IdTCPClient1Connected();
    bool sent = true;
    for (const QByteArray& line : FGreeting) {
        sent = sent && SendLine(FSocket, line);
    }
    // flush() says false when there was nothing to write.
    if (!sent || (!FGreeting.isEmpty() && !FSocket.flush())) {
        FOpen = false;
        FailAttempt(FSocket.error());
        return;
    }
    SetButtonCaption(DisconnectCaption(FSettings.Lang()));
    Q_EMIT LinkConnected(FHost, FPort);
    EndToggle();
    RunKeptClicks();
}

void TTimingLink::OnSocketError() {
    // Errors of an open connection are found by the read tick; a connecting socket that is
    // still connecting is not done yet.
    if (!FPending || FSocket.state() != QAbstractSocket::UnconnectedState) {
        return;
    }
    FPending = false;
    FConnectTimeout->Stop();
    FailAttempt(FSocket.error());
}

void TTimingLink::OnConnectTimeout() {
    if (!FPending) {
        return;
    }
    FPending = false;
    FailAttempt(QAbstractSocket::SocketTimeoutError);
}

void TTimingLink::FailAttempt(QAbstractSocket::SocketError _Error) {
    FLastError = _Error;
    FSocket.abort();
    const quint64 attempt = FAttempt;
    SetButtonCaption(ConnectCaption(FSettings.Lang()));
    Q_EMIT LinkFailed(FHost, FPort);
    if (!FPendingSilent) {
        const QPointer<TTimingLink> self(this);
        Q_EMIT ShowFailureMessage(FailureText(FSettings.Lang()));
        // While the message was open the reconnect timer may have started a newer attempt;
        // that one sets the indicator and the timers, not this stale outcome.
        if (!self || attempt != FAttempt) {
            return;
        }
    }
    SetIndicator(false);
    Q_EMIT ClearRaceDisplay();
    EndToggle();
    RunKeptClicks();
}

void TTimingLink::RunKeptClicks() {
    // One at a time: a click that starts an attempt leaves the others for that attempt's end.
    while (FKeptClicks > 0 && !FPending) {
        --FKeptClicks;
        ToggleConnection(false);
    }
}

void TTimingLink::EndToggle() {
    if (IsConnected()) {
        TimerRead->Start();
    } else {
        TimerRead->Stop();
    }
    UpdateReconnectTimer();
}

void TTimingLink::SetButtonCaption(const QString& _Caption) {
    if (_Caption == FButtonCaption) {
        return;
    }
    FButtonCaption = _Caption;
    Q_EMIT ButtonCaptionChanged(_Caption);
}

void TTimingLink::SetIndicator(bool _Connected) {
    FIndicatorConnected = _Connected;
    Q_EMIT IndicatorChanged(_Connected);
}
