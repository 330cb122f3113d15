#pragma once
// The web front's HTTP API over the controller, free of the HTTP server:
//   GET  /, /marnox.css, /marnox.js   the page (Qt resources; no code needed, the page asks
//                     for one)
//   GET  /theme.css   the page's light and dark colours from the program's themes (ThemeCss)
//   GET  /ws          the WebSocket (TWebSocketHub): let through (SwitchProtocols) when its
//                     Origin is the page's own and the address is not locked out, else 403 or
//                     429; 426 without an upgrade
//   GET  /api/state   the race-control state as JSON (any code)
//   POST /api/flag    {"flag":"RED FLAG"} or {"flag":"timing"} (the control code); answers
//                     with the state
// Every call needs "Authorization: Bearer <code>". The answers, in the order checked:
//   404 a path not listed above, 405 another method, 413 a body over MaxBodyBytes,
//   429 an address locked out after five wrong codes in a minute, 401 no code or a wrong
//   one, 403 the view code on a command, 400 a command that cannot be read;
// each with {"error": text} and nothing changed.

#include <deque>
#include <optional>

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include "web/TWebAccess.h"
#include "web/TWebRequest.h"
#include "web/TWebResponse.h"

class TMainController;

class TWebApi : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype MaxBodyBytes = 4096;
    static constexpr int EventTail = 50;

    // Keeps the controller's last EventTail events from now on. Both must outlive the API.
    TWebApi(TMainController& _Controller, TWebAccess& _Access, QObject* _Parent = nullptr);

    TWebResponse Handle(const TWebRequest& _Request);

    // What GET /api/state answers to a code of _Level; without the event tail when
    // _WithEvents is false (the socket's later states: its clients have the events already).
    QJsonObject State(TWebAccessLevel _Level, bool _WithEvents = true) const;
    // A flag command's body from a code of _Level (the HTTP call's and the socket's): 403, 400
    // with nothing changed, or 200 with the state.
    TWebResponse Command(const QByteArray& _Body, TWebAccessLevel _Level);
    // The event tail's newest entry as the state lists it.
    QJsonObject LastEvent() const;

Q_SIGNALS:
    // An event came and was kept (LastEvent); the state may have changed with it.
    void EventAdded();

private:
    struct TEvent {
        QString Time;
        QString Kind;
        QStringList Fields;
    };
    void OnEvent(const QString& _Kind, const QStringList& _Fields);
    TWebResponse Upgrade(const TWebRequest& _Request);
    // The page's file for _Path, if it is one of them.
    std::optional<TWebResponse> PageFile(const TWebRequest& _Request) const;

    TMainController& FController;
    TWebAccess& FAccess;
    std::deque<TEvent> FEvents;
};
