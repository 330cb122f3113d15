#pragma once
// The web front of a run: the access codes, the API and the HTTP endpoint, off until Start.

#include <memory>

#include <QHostAddress>
#include <QObject>
#include <QString>

#include "common/TClock.h"
#include "web/TWebAccess.h"

class TMainController;
class TWebApi;
class THttpEndpoint;
class TWebSocketHub;

class TWebServer : public QObject {
    Q_OBJECT

public:
    // _Controller must outlive the server; the lock-out counts on _Clock.
    explicit TWebServer(TMainController& _Controller, TClock& _Clock = TClock::System(),
                        QObject* _Parent = nullptr);
    ~TWebServer() override;

    // Takes the codes from the settings store (made at the first start) and listens. False
    // with *_Error when either fails; nothing is served then.
    bool Start(const QHostAddress& _Address, quint16 _Port, QString* _Error);
    quint16 Port() const;

    TWebAccess& Access() { return FAccess; }
    TWebApi& Api() { return *FApi; }
    TWebSocketHub& Sockets() { return *FSockets; }

private:
    TWebAccess FAccess;
    std::unique_ptr<TWebApi> FApi;
    std::unique_ptr<TWebSocketHub> FSockets;
    std::unique_ptr<THttpEndpoint> FEndpoint;
};
