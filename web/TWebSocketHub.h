#pragma once
// The /ws WebSockets of the race-control page, once TWebApi let their upgrade through (the
// page's own Origin, an address not locked out). A socket's first text message must be an
// access code within CodeTimeoutMs; a wrong one counts towards the address's lock-out like an
// HTTP call, and that or anything else refused closes the socket with 1008. Then it gets
// {"type":"state","state":...} at once (with the event tail) and after every change (without
// it), {"type":"event","event":...} for each new event, and may send the flag command's JSON
// (control code), answered
// {"type":"result","status":N[,"error":text]}. Messages are text of at most MaxMessageBytes.

#include <memory>
#include <vector>

#include <QObject>
#include <QString>

#include "common/TClock.h"
#include "web/TWebAccess.h"

class QWebSocket;
class TMainController;
class TWebApi;

class TWebSocketHub : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 MaxMessageBytes = 4096;
    static constexpr int CodeTimeoutMs = 10 * 1000;

    // Every argument must outlive the hub.
    TWebSocketHub(TMainController& _Controller, TWebApi& _Api, TWebAccess& _Access, TClock& _Clock,
                  QObject* _Parent = nullptr);
    ~TWebSocketHub() override;

    void Accept(std::unique_ptr<QWebSocket> _Socket);
    // Sockets connected and not yet closed, with a code or waiting for one.
    int ClientCount() const { return static_cast<int>(FClients.size()); }

private:
    struct TClient;
    void OnMessage(TClient* _Client, const QString& _Message);
    void Close(TClient* _Client, const QString& _Reason);
    void Remove(TClient* _Client);
    void ScheduleState();
    void PushState();
    void PushEvent();

    TMainController& FController;
    TWebApi& FApi;
    TWebAccess& FAccess;
    TClock& FClock;
    std::vector<std::unique_ptr<TClient>> FClients;
    bool FStatePending = false;
};
