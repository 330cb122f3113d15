#include "web/THttpEndpoint.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>

// Qt 6.4's handler: the request and its socket. From Qt 6.5 on it is (request, responder&),
// and WebSocket upgrades are let through by a verifier instead of by answering "not handled";
// only this class changes then.
class THttpEndpointServer : public QAbstractHttpServer {
public:
    explicit THttpEndpointServer(THttpEndpoint::THandler _Handler)
        : FHandler(std::move(_Handler)) {}

protected:
    bool handleRequest(const QHttpServerRequest& _Request, QTcpSocket* _Socket) override {
        TWebRequest request;
        request.Method = MethodName(_Request.method());
        request.Path = _Request.url().path();
        request.Authorization = _Request.value("authorization");
        request.ContentType = _Request.value("content-type");
        request.Origin = _Request.value("origin");
        request.Host = _Request.value("host");
        // What the module's parser takes for an upgrade: both headers.
        request.WebSocketUpgrade =
            _Request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0 &&
            _Request.value("connection").toLower().contains("upgrade");
        request.Body = _Request.body();
        request.RemoteAddress = _Request.remoteAddress().toString();
        TWebResponse response = FHandler(request);
        if (request.WebSocketUpgrade) {
            // Qt 6.4 completes the handshake when the handler says "handled" and has written
            // nothing; "not handled" goes to missingHandler, which sends the refusal.
            if (response.Status == TWebResponse::SwitchProtocols) {
                return true;
            }
            FRefusal = std::move(response);
            return false;
        }
        Write(makeResponder(_Request, _Socket), response);
        return true;
    }

    void missingHandler(const QHttpServerRequest& _Request, QTcpSocket* _Socket) override {
        TWebResponse refusal = std::move(FRefusal);
        FRefusal = {};
        if (refusal.Status == TWebResponse::SwitchProtocols || refusal.Body.isEmpty()) {
            refusal.Status = 404;
        }
        Write(makeResponder(_Request, _Socket), refusal);
    }

private:
    static void Write(QHttpServerResponder&& _Responder, const TWebResponse& _Response) {
        QHttpServerResponder responder = std::move(_Responder);
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(_Response.Status));
        responder.writeHeader("Content-Type", _Response.ContentType);
        responder.writeHeader("Content-Length", QByteArray::number(_Response.Body.size()));
        responder.writeHeader("Cache-Control", "no-store");
        for (const auto& [name, value] : _Response.Headers) {
            responder.writeHeader(name, value);
        }
        responder.writeBody(_Response.Body);
    }

    static QByteArray MethodName(QHttpServerRequest::Method _Method) {
        using TMethod = QHttpServerRequest::Method;
        switch (_Method) {
        case TMethod::Get:
            return "GET";
        case TMethod::Put:
            return "PUT";
        case TMethod::Delete:
            return "DELETE";
        case TMethod::Post:
            return "POST";
        case TMethod::Head:
            return "HEAD";
        case TMethod::Options:
            return "OPTIONS";
        case TMethod::Patch:
            return "PATCH";
        case TMethod::Connect:
            return "CONNECT";
        case TMethod::Trace:
            return "TRACE";
        default:
            return "UNKNOWN";
        }
    }

    THttpEndpoint::THandler FHandler;
    TWebResponse FRefusal; // an upgrade refused, for the missingHandler that follows
};

THttpEndpoint::THttpEndpoint(THandler _Handler, QObject* _Parent)
    : QObject(_Parent), FServer(std::make_unique<THttpEndpointServer>(std::move(_Handler))) {}

THttpEndpoint::~THttpEndpoint() = default;

void THttpEndpoint::SetSocketHandler(TSocketHandler _Handler) {
    connect(FServer.get(), &QAbstractHttpServer::newWebSocketConnection, this,
            [this, handler = std::move(_Handler)] {
                while (FServer->hasPendingWebSocketConnections()) {
                    handler(FServer->nextPendingWebSocketConnection());
                }
            });
}

bool THttpEndpoint::Listen(const QHostAddress& _Address, quint16 _Port, QString* _Error) {
    // A server of our own, so that a failure can say why.
    auto* tcp = new QTcpServer(FServer.get());
    if (!tcp->listen(_Address, _Port)) {
        if (_Error != nullptr) {
            *_Error = tcp->errorString();
        }
        delete tcp;
        return false;
    }
    FServer->bind(tcp);
    FPort = tcp->serverPort();
    return true;
}
