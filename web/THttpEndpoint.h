#pragma once
// The one place that uses Qt's HTTP server module (a technical preview in Qt 6.4, whose
// request handler changes in 6.5): it listens, turns each request into a TWebRequest, hands
// it to the handler and writes the TWebResponse back. Everything else of the web front sees
// only those two types.

#include <functional>
#include <memory>

#include <QHostAddress>
#include <QObject>
#include <QString>

#include "web/TWebRequest.h"
#include "web/TWebResponse.h"

class QWebSocket;
class THttpEndpointServer;

class THttpEndpoint : public QObject {
    Q_OBJECT

public:
    using THandler = std::function<TWebResponse(const TWebRequest&)>;
    // Takes every WebSocket the handler let through (an upgrade request it answered with
    // TWebResponse::SwitchProtocols); any other answer to an upgrade request is sent as is.
    using TSocketHandler = std::function<void(std::unique_ptr<QWebSocket>)>;

    explicit THttpEndpoint(THandler _Handler, QObject* _Parent = nullptr);
    ~THttpEndpoint() override;

    // Without one, upgrade requests are dropped.
    void SetSocketHandler(TSocketHandler _Handler);
    // Listens on _Address:_Port (0: any free port). False with *_Error when it cannot.
    bool Listen(const QHostAddress& _Address, quint16 _Port, QString* _Error);
    // The port listened on; 0 before Listen succeeded.
    quint16 Port() const { return FPort; }

private:
    std::unique_ptr<THttpEndpointServer> FServer;
    quint16 FPort = 0;
};
