/*
 * Keeps at most one TWebServer alive, chosen in Start from the --web address and port or else from
 * the controller's stored address, and replaced by Stop then Start when SetAddress saves a new
 * address. While nothing is served, FAccess holds the codes. Once a server runs, its own access
 * object is the one read and renewed, and RenewCodes reloads FAccess afterwards so the two hold
 * the same codes. Failures to keep codes or to listen go to the controller's ReportError instead
 * of propagating.
 */
#include "web/TWebFront.h"

#include <QHostAddress>

#include "app/TCommandLine.h"
#include "app/TMainController.h"
#include "storage/TStorageError.h"
#include "web/TWebServer.h"

TWebFront::TWebFront(TMainController& _Controller, std::optional<QString> _RunAddress,
                     std::optional<quint16> _RunPort, TClock& _Clock, QObject* _Parent)
    : QObject(_Parent), FController(_Controller), FRunAddress(std::move(_RunAddress)),
      FRunPort(_RunPort), FClock(_Clock), FAccess(_Clock) {
    // Loading here lets Codes() show codes before anything is served; on a storage failure the
    // front is still built.
    try {
        FAccess.LoadOrCreateCodes();
    } catch (const TStorageError& _E) {
        FController.ReportError(QStringLiteral("cannot keep the web access codes: %1")
                                    .arg(QString::fromUtf8(_E.what())));
    }
}

TWebFront::~TWebFront() = default;

void TWebFront::Start() {
    if (FRunPort) {
        // When --web gave a port but no address, only the loopback address is served.
        Serve(FRunAddress.value_or(QStringLiteral("127.0.0.1")), *FRunPort);
        return;
    }
    QString address;
    quint16 port = 0;
    // An unusable stored address was said at start-up: the page stays off.
    if (ParseWebListen(FController.StoredWebAddress(), &address, &port)) {
        Serve(address, port);
    }
}

bool TWebFront::SetAddress(const QString& _Text) {
    if (!FController.SetWebAddress(_Text)) {
        return false;
    }
    // With --web holding the run, the new address is only saved: the served address stays, and no
    // Changed is emitted.
    if (!FRunPort) {
        Stop();
        Start();
        Q_EMIT Changed();
    }
    return true;
}

void TWebFront::RenewCodes() {
    try {
        if (FServer) {
            FServer->Access().RenewCodes();
            // The server's access object has stored the new codes, so FAccess reloads them to
            // match once the server is stopped. Changed is emitted even when storing failed.
            FAccess.LoadOrCreateCodes();
        } else {
            FAccess.RenewCodes();
        }
    } catch (const TStorageError& _E) {
        FController.ReportError(QStringLiteral("cannot store new web access codes: %1")
                                    .arg(QString::fromUtf8(_E.what())));
    }
    Q_EMIT Changed();
}

TWebCodes TWebFront::Codes() const {
    return FServer ? FServer->Access().Codes() : FAccess.Codes();
}

void TWebFront::Serve(const QString& _Address, quint16 _Port) {
    auto server = std::make_unique<TWebServer>(FController, FClock);
    const QHostAddress address(_Address);
    QString error;
    // On failure the new server is dropped and FServer and FListening keep their values; after
    // SetAddress's Stop, that means nothing is served.
    if (!server->Start(address, _Port, &error)) {
        FController.ReportError(error);
        return;
    }
    // An IPv6 address is bracketed, so ::1 on port 8080 gives "[::1]:8080".
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    // The port shown is the one the endpoint reports, not the one asked for.
    FListening = QStringLiteral("%1:%2").arg(host, QString::number(server->Port()));
    FServer = std::move(server);
}

void TWebFront::Stop() {
    FServer.reset();
    FListening.clear();
}
