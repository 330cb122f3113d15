/*
 * Claims a system-picked loopback port by binding without listening.
 */
#include "tests/support/TClosedPort.h"

TClosedPort::TClosedPort() {
    FSocket.bind(QHostAddress::LocalHost, 0, QAbstractSocket::DontShareAddress);
}
