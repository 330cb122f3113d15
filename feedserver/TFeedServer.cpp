/*
 * Serves one shared playback to every connected socket. The player's LineDue feeds Broadcast,
 * which writes each line to every client. Each client's incoming bytes are cut into lines, logged
 * and re-emitted as ClientLine. FClients is the single list of live sockets: a new connection adds
 * to it and the disconnected handler removes from it. OnReadyRead, Broadcast and the shutdown
 * never keep a stale entry across a call that can trigger that removal. FClosing and FReported
 * drive the once mode's shutdown and its single Finished.
 */
#include "feedserver/TFeedServer.h"

#include <algorithm>

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include "feed/Cp1252.h"

// Once overrides Loop: the player loops only when Once is off, so a once run cannot restart before
// the server closes.
TFeedServer::TFeedServer(TFeedSchedule _Schedule, TFeedServerOptions _Options, QObject* _Parent)
    : QObject(_Parent), FOptions(_Options),
      FPlayer(std::move(_Schedule), _Options.Speed, _Options.Loop && !_Options.Once) {
    connect(&FServer, &QTcpServer::newConnection, this, &TFeedServer::OnNewConnection);
    connect(&FPlayer, &TFeedPlayer::LineDue, this, &TFeedServer::Broadcast);
    connect(&FPlayer, &TFeedPlayer::Restarted, this,
            [this] { Q_EMIT Log(QStringLiteral("run"), {QStringLiteral("restarted")}); });
    connect(&FPlayer, &TFeedPlayer::Finished, this, &TFeedServer::OnRunFinished);
}

TFeedServer::~TFeedServer() {
    // The sockets must not call back into a server that is half destroyed.
    for (TClient& c : FClients) {
        c.Socket->disconnect(this);
        delete c.Socket;
    }
    FClients.clear();
}

bool TFeedServer::Listen(quint16 _Port, QString* _Error) {
    // Binds to the loopback address only, so only this machine can connect.
    if (!FServer.listen(QHostAddress::LocalHost, _Port)) {
        if (_Error != nullptr) {
            *_Error = QStringLiteral("127.0.0.1:%1: %2").arg(_Port).arg(FServer.errorString());
        }
        return false;
    }
    return true;
}

TFeedServer::TClient* TFeedServer::Find(QTcpSocket* _Socket) {
    for (TClient& c : FClients) {
        if (c.Socket == _Socket) {
            return &c;
        }
    }
    return nullptr;
}

void TFeedServer::OnNewConnection() {
    // Drains every pending connection in one call. During the once shutdown, each new socket is
    // aborted at once and deleted later.
    while (QTcpSocket* socket = FServer.nextPendingConnection()) {
        const QString peer =
            QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort());
        if (FClosing) {
            Q_EMIT Log(QStringLiteral("refused"), {peer, QStringLiteral("the run is over")});
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Bounds the bytes Qt holds unread for this socket.
        socket->setReadBufferSize(ReadBufferBytes);
        FClients.push_back({socket, peer, {}, false});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this,
                [this, socket] { OnDisconnected(socket); });
        Q_EMIT Log(QStringLiteral("connected"), {peer});
    }
    // This runs after the loop, so a burst of connections starts only one run. A client that joins
    // while a run is going gets the feed from where it stands.
    if (!FClients.empty() && !FPlayer.IsRunning() && !FClosing) {
        Q_EMIT Log(QStringLiteral("run"), {QStringLiteral("started")});
        FPlayer.Start();
    }
}

void TFeedServer::OnReadyRead(QTcpSocket* _Socket) {
    TClient* c = Find(_Socket);
    if (c == nullptr) {
        return;
    }
    const auto discard = [this](const TClient& _C) {
        Q_EMIT Log(QStringLiteral("discarded"),
                   {_C.Peer, QStringLiteral("a line over %1 bytes").arg(MaxClientLineBytes)});
    };
    c->Pending.append(_Socket->readAll());
    qsizetype from = 0;
    // The variable from marks the first unread byte of Pending. When the loop ends, only an
    // incomplete tail lies after it.
    for (qsizetype nl; (nl = c->Pending.indexOf('\n', from)) >= 0; from = nl + 1) {
        QByteArrayView line = QByteArrayView(c->Pending).sliced(from, nl - from);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (c->Skipping) {
            c->Skipping = false; // the end of a line already discarded
            continue;
        }
        if (line.size() > MaxClientLineBytes) {
            discard(*c);
            continue;
        }
        const QString text = DecodeCp1252(line);
        Q_EMIT Log(QStringLiteral("received"), {c->Peer, text});
        Q_EMIT ClientLine(c->Peer, text);
        c = Find(_Socket); // a slot may have closed it
        if (c == nullptr) {
            return;
        }
    }
    // Whatever follows the last LF stays as the start of the next line. If that partial line
    // already exceeds the limit, it can never be accepted. It is reported once and dropped, and
    // Skipping makes the loop ignore everything up to its LF. Example: 16386 bytes with no LF are
    // cleared, and the line after the next LF is read normally.
    c->Pending.remove(0, from);
    // Room for the CR of a line of the largest size.
    if (c->Pending.size() > MaxClientLineBytes + 1) {
        if (!c->Skipping) {
            discard(*c);
        }
        c->Pending.clear();
        c->Skipping = true;
    }
}

void TFeedServer::OnDisconnected(QTcpSocket* _Socket) {
    const auto it = std::find_if(FClients.begin(), FClients.end(),
                                 [_Socket](const TClient& _C) { return _C.Socket == _Socket; });
    if (it == FClients.end()) {
        return;
    }
    Q_EMIT Log(QStringLiteral("disconnected"), {it->Peer});
    // The entry is erased before CheckFinished runs, so in once mode the last disconnect finds the
    // list empty and reports Finished.
    FClients.erase(it);
    _Socket->disconnect(this);
    _Socket->deleteLater();
    CheckFinished();
}

void TFeedServer::Broadcast(const QByteArray& _Line) {
    // Schedule lines carry no line ending, so CR LF is added once here for every client.
    const QByteArray wire = _Line + "\r\n";
    std::vector<QTcpSocket*> drop;
    for (const TClient& c : FClients) {
        // A client whose unsent bytes already exceed MaxPendingBytes gets no more data and is
        // aborted after the loop.
        if (c.Socket->bytesToWrite() > MaxPendingBytes) {
            Q_EMIT Log(QStringLiteral("dropped"), {c.Peer, QStringLiteral("not reading")});
            drop.push_back(c.Socket);
            continue;
        }
        c.Socket->write(wire);
    }
    // Aborting emits disconnected at once, which edits the client list.
    for (QTcpSocket* s : drop) {
        s->abort();
    }
}

void TFeedServer::OnRunFinished() {
    Q_EMIT Log(QStringLiteral("run"), {QStringLiteral("finished")});
    if (!FOptions.Once) {
        return;
    }
    // New connections are refused and listening stops. The socket list is copied first, because
    // disconnectFromHost emits disconnected at once when nothing is left to write, and that erases
    // from FClients.
    FClosing = true;
    FServer.close();
    std::vector<QTcpSocket*> sockets;
    for (const TClient& c : FClients) {
        sockets.push_back(c.Socket);
    }
    // Closes after the pending data has been written; disconnected follows.
    for (QTcpSocket* s : sockets) {
        s->disconnectFromHost();
    }
    // A client that never reads would hold the exit back for ever.
    QTimer::singleShot(CloseGraceMs, this, [this] {
        // Copied again for the same reason: abort leads to OnDisconnected, which erases the entry.
        std::vector<QTcpSocket*> left;
        for (const TClient& c : FClients) {
            left.push_back(c.Socket);
        }
        for (QTcpSocket* s : left) {
            s->abort();
        }
    });
    // This covers the case where no client was connected, or all of them closed at once. FReported
    // keeps a later disconnect from emitting Finished a second time.
    CheckFinished();
}

void TFeedServer::CheckFinished() {
    if (FClosing && FClients.empty() && !FReported) {
        FReported = true;
        Q_EMIT Finished();
    }
}
