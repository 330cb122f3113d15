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

class THttpEndpointServer;

class THttpEndpoint : public QObject {
    Q_OBJECT

public:
    using THandler = std::function<TWebResponse(const TWebRequest&)>;

    explicit THttpEndpoint(THandler _Handler, QObject* _Parent = nullptr);
    ~THttpEndpoint() override;

    // Listens on _Address:_Port (0: any free port). False with *_Error when it cannot.
    bool Listen(const QHostAddress& _Address, quint16 _Port, QString* _Error);
    // The port listened on; 0 before Listen succeeded.
    quint16 Port() const { return FPort; }

private:
    std::unique_ptr<THttpEndpointServer> FServer;
    quint16 FPort = 0;
};
