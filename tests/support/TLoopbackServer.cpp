/*
 * Accepts loopback clients and keeps each socket in Peers, then lets tests wait for a peer, write
 * to it or drop it.
 */
#include "tests/support/TLoopbackServer.h"

#include <stdexcept>

#include "tests/support/EventLoop.h"

TLoopbackServer::TLoopbackServer() {
    QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
        // Drains every pending connection, since one signal may stand for several.
        while (QTcpSocket* s = FServer.nextPendingConnection()) {
            Peers.push_back(s);
        }
    });
    Listen();
}

bool TLoopbackServer::Listen(quint16 _Port) {
    return FServer.listen(QHostAddress::LocalHost, _Port);
}

QTcpSocket* TLoopbackServer::WaitPeer(std::size_t _Index) {
    WaitUntil([&] { return Peers.size() > _Index; });
    // Checked again because WaitUntil may give up before the peer arrives.
    return Peers.size() > _Index ? Peers[_Index].data() : nullptr;
}

void TLoopbackServer::Send(QTcpSocket* _Peer, const QByteArray& _Bytes) {
    _Peer->write(_Bytes);
    _Peer->flush();
}

void TLoopbackServer::Send(const QByteArray& _Bytes) {
    QTcpSocket* peer = Peer();
    if (peer == nullptr) {
        throw std::logic_error("the loopback server has no peer to send to");
    }
    Send(peer, _Bytes);
}

void TLoopbackServer::Drop() {
    if (QTcpSocket* p = Peer()) {
        // abort closes at once and discards unsent data, unlike a graceful close.
        p->abort();
    }
}
