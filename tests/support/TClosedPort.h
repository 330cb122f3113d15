#pragma once
// A loopback port where nothing listens, held for the object's whole life: a socket bound to
// it exclusively and never listening, so connections are refused and no other process can
// start listening there meanwhile (a port freed after asking for one can be taken).

#include <QTcpSocket>

class TClosedPort {
public:
    TClosedPort();
    TClosedPort(const TClosedPort&) = delete;
    TClosedPort& operator=(const TClosedPort&) = delete;

    // 0 when no port could be bound.
    quint16 Port() const { return FSocket.localPort(); }

private:
    QTcpSocket FSocket;
};
