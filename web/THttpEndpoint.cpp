#include "web/THttpEndpoint.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

// Qt 6.4's handler: the request and its socket. From Qt 6.5 on it is (request, responder&);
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
        request.Body = _Request.body();
        request.RemoteAddress = _Request.remoteAddress().toString();
        const TWebResponse response = FHandler(request);
        QHttpServerResponder responder = makeResponder(_Request, _Socket);
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(response.Status));
        responder.writeHeader("Content-Type", response.ContentType);
        responder.writeHeader("Content-Length", QByteArray::number(response.Body.size()));
        responder.writeHeader("Cache-Control", "no-store");
        for (const auto& [name, value] : response.Headers) {
            responder.writeHeader(name, value);
        }
        responder.writeBody(response.Body);
        return true;
    }

    void missingHandler(const QHttpServerRequest& _Request, QTcpSocket* _Socket) override {
        // handleRequest answers everything; kept for the interface.
        makeResponder(_Request, _Socket).write(QHttpServerResponder::StatusCode::NotFound);
    }

private:
    static QByteArray MethodName(QHttpServerRequest::Method _Method) {
        using M = QHttpServerRequest::Method;
        switch (_Method) {
        case M::Get:
            return "GET";
        case M::Put:
            return "PUT";
        case M::Delete:
            return "DELETE";
        case M::Post:
            return "POST";
        case M::Head:
            return "HEAD";
        case M::Options:
            return "OPTIONS";
        case M::Patch:
            return "PATCH";
        case M::Connect:
            return "CONNECT";
        case M::Trace:
            return "TRACE";
        default:
            return "UNKNOWN";
        }
    }

    THttpEndpoint::THandler FHandler;
};

THttpEndpoint::THttpEndpoint(THandler _Handler, QObject* _Parent)
    : QObject(_Parent), FServer(std::make_unique<THttpEndpointServer>(std::move(_Handler))) {}

THttpEndpoint::~THttpEndpoint() = default;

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
