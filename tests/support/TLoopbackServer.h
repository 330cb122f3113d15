#pragma once
// The timing software's side in tests: a QTcpServer on 127.0.0.1 that accepts every client and
// keeps its socket (its peer), newest last. It listens from construction on a port the system
// picks and keeps it for its whole life, so the port handed out cannot be taken meanwhile.

#include <cstddef>
#include <vector>

#include <QByteArray>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

class TLoopbackServer {
public:
    TLoopbackServer();
    TLoopbackServer(const TLoopbackServer&) = delete;
    TLoopbackServer& operator=(const TLoopbackServer&) = delete;

    // Listening again after Close(), on the same port as before (or another one).
    bool Listen(quint16 _Port = 0);
    void Close() { FServer.close(); }
    // 0 when not listening.
    quint16 Port() const { return FServer.serverPort(); }

    // The newest peer, null before the first.
    QTcpSocket* Peer() const { return Peers.empty() ? nullptr : Peers.back().data(); }
    // Runs the event loop until peer _Index (from 0) has connected; null if it does not.
    QTcpSocket* WaitPeer(std::size_t _Index);
    // Writes bytes to a peer at once (what the socket takes now; the rest when the event loop
    // runs).
    static void Send(QTcpSocket* _Peer, const QByteArray& _Bytes);
    // The same to the newest peer; throws without one.
    void Send(const QByteArray& _Bytes);
    // Drops the newest peer at once, as a crashed timing PC would.
    void Drop();

    std::vector<QPointer<QTcpSocket>> Peers; // owned by the server

private:
    QTcpServer FServer;
};
