#pragma once
// The web front's answer to one request, written out by THttpEndpoint.

#include <QByteArray>
#include <QList>
#include <utility>

struct TWebResponse {
    // To an upgrade request: let the WebSocket handshake go on.
    static constexpr int SwitchProtocols = 101;

    int Status = 200;
    QByteArray ContentType = "application/json";
    QByteArray Body;
    QList<std::pair<QByteArray, QByteArray>> Headers; // besides the content type
};
