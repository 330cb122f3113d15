#pragma once
// One HTTP request as the web front's API sees it: only what it reads, copied out of the HTTP
// server's own request type so that nothing past THttpEndpoint depends on that module's API.

#include <QByteArray>
#include <QString>

struct TWebRequest {
    QByteArray Method; // upper case: "GET", "POST", ...
    QString Path;      // the URL's path, decoded, without the query
    QByteArray Authorization;
    QByteArray ContentType;
    QByteArray Origin; // empty when not sent
    QByteArray Host;
    bool WebSocketUpgrade = false; // "Upgrade: websocket"
    QByteArray Body;
    QString RemoteAddress; // who asks, for the lock-out
};
