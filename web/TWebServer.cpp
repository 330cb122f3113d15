/*
 * Builds one TWebAccess that the API and the socket hub share by reference, and an HTTP endpoint
 * that sends each request to TWebApi::Handle and each upgraded socket to the hub. Start loads the
 * codes before listening, so the endpoint never listens without loaded codes.
 */
#include "web/TWebServer.h"

#include <QWebSocket>

#include "storage/TStorageError.h"
#include "web/THttpEndpoint.h"
#include "web/TWebApi.h"
#include "web/TWebSocketHub.h"

// The initialisers rely on declaration order: FAccess, FApi and FSockets are built in turn, each
// before the next takes a reference to it.
TWebServer::TWebServer(TMainController& _Controller, TClock& _Clock, QObject* _Parent)
    : QObject(_Parent), FAccess(_Clock), FApi(std::make_unique<TWebApi>(_Controller, FAccess)),
      FSockets(std::make_unique<TWebSocketHub>(_Controller, *FApi, FAccess, _Clock)),
      FEndpoint(std::make_unique<THttpEndpoint>(
          [this](const TWebRequest& _Request) { return FApi->Handle(_Request); })) {
    FEndpoint->SetSocketHandler(
        [this](std::unique_ptr<QWebSocket> _Socket) { FSockets->Accept(std::move(_Socket)); });
}

TWebServer::~TWebServer() = default;

bool TWebServer::Start(const QHostAddress& _Address, quint16 _Port, QString* _Error) {
    try {
        FAccess.LoadOrCreateCodes();
    } catch (const TStorageError& _E) {
        *_Error = QStringLiteral("cannot keep the web access codes: %1")
                      .arg(QString::fromUtf8(_E.what()));
        return false;
    }
    QString error;
    if (!FEndpoint->Listen(_Address, _Port, &error)) {
        *_Error = QStringLiteral("cannot serve the web page on %1:%2: %3")
                      .arg(_Address.toString(), QString::number(_Port), error);
        return false;
    }
    return true;
}

quint16 TWebServer::Port() const {
    return FEndpoint->Port();
}
