#pragma once
// A loopback listener that never completes a handshake, for connection time-outs and stalls
// in tests and benchmarks.

#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#ifdef Q_OS_LINUX
// A loopback listener that never completes a handshake: backlog 0 and one client already
// queued, so Linux drops every further SYN and a connect hangs in SYN-SENT.
class TNeverAcceptingListener {
public:
    TNeverAcceptingListener() {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        socklen_t len = sizeof(addr);
        if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(FListen, 0) != 0 ||
            ::getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            return;
        }
        FFiller = ::socket(AF_INET, SOCK_STREAM, 0);
        if (FFiller < 0 || ::connect(FFiller, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
            return;
        }
        Port = ntohs(addr.sin_port);
    }
    ~TNeverAcceptingListener() {
        if (FFiller >= 0) {
            ::close(FFiller);
        }
        if (FListen >= 0) {
            ::close(FListen);
        }
    }
    TNeverAcceptingListener(const TNeverAcceptingListener&) = delete;
    TNeverAcceptingListener& operator=(const TNeverAcceptingListener&) = delete;

    quint16 Port = 0;

private:
    int FListen = -1;
    int FFiller = -1;
};
constexpr bool CanHangAConnect = true;
#else
// Other systems answer a full backlog with a reset: no portable way to hang a connect.
struct TNeverAcceptingListener {
    quint16 Port = 0;
};
constexpr bool CanHangAConnect = false;
#endif
