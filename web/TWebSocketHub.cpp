/*
 * Holds each accepted socket in a TClient owned by FClients, which the lambdas connected in Accept
 * reach by raw pointer. A client starts at walNone with a single-shot code timer. Its first text
 * message is checked by TWebAccess and sets its level; later messages go to TWebApi::Command.
 * Race-control, relay-board and API-event changes queue a single state push per event-loop turn
 * through FStatePending, and each push serialises a message once and reuses it for every client of
 * the same level. Close marks a client Closing and starts the close handshake; its disconnected
 * signal then makes Remove erase it.
 */
#include "web/TWebSocketHub.h"

#include <algorithm>

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

#include "app/TMainController.h"
#include "relay/TRelayList.h"
#include "web/TWebApi.h"

// Closing, set by Close, keeps a socket in its close handshake from getting replies or pushes
// until disconnected removes it.
struct TWebSocketHub::TClient {
    std::unique_ptr<QWebSocket> Socket;
    std::unique_ptr<TClockTimer> CodeTimer;
    TWebAccessLevel Level = walNone;
    bool Closing = false;
};

namespace {

QString Message(const QJsonObject& _Object) {
    return QString::fromUtf8(QJsonDocument(_Object).toJson(QJsonDocument::Compact));
}

} // namespace

TWebSocketHub::TWebSocketHub(TMainController& _Controller, TWebApi& _Api, TWebAccess& _Access,
                             TClock& _Clock, QObject* _Parent)
    : QObject(_Parent), FController(_Controller), FApi(_Api), FAccess(_Access), FClock(_Clock) {
    connect(&FApi, &TWebApi::EventAdded, this, &TWebSocketHub::PushEvent);
    connect(&FController.RaceControl(), &TRaceControl::FlagChanged, this,
            &TWebSocketHub::ScheduleState);
    connect(&FController.RaceControl(), &TRaceControl::TimingChanged, this,
            &TWebSocketHub::ScheduleState);
    if (TRelayList* list = FController.RelayListObject()) {
        connect(list, &TRelayList::BoardsChanged, this, &TWebSocketHub::ScheduleState);
    }
}

TWebSocketHub::~TWebSocketHub() {
    for (auto& client : FClients) {
        client->Socket->disconnect(this);
        client->Socket->abort();
    }
}

void TWebSocketHub::Accept(std::unique_ptr<QWebSocket> _Socket) {
    auto client = std::make_unique<TClient>();
    TClient* c = client.get();
    c->Socket = std::move(_Socket);
    // Both the message and the frame size are capped, so no text larger than MaxMessageBytes
    // reaches OnMessage.
    c->Socket->setMaxAllowedIncomingMessageSize(MaxMessageBytes);
    c->Socket->setMaxAllowedIncomingFrameSize(MaxMessageBytes);
    // The timer comes from FClock, so the code timeout runs on the same clock as the lock-out.
    c->CodeTimer = FClock.CreateTimer();
    c->CodeTimer->SetSingleShot(true);
    FClients.push_back(std::move(client));
    // The lambdas keep the raw pointer c, which stays valid while c is in FClients; Remove
    // disconnects the socket from this before erasing, so none of them runs on a freed client.
    connect(c->Socket.get(), &QWebSocket::disconnected, this, [this, c] { Remove(c); });
    connect(c->Socket.get(), &QWebSocket::textMessageReceived, this,
            [this, c](const QString& _Message) { OnMessage(c, _Message); });
    connect(c->Socket.get(), &QWebSocket::binaryMessageReceived, this,
            [this, c] { Close(c, QStringLiteral("text messages only")); });
    connect(c->CodeTimer.get(), &TClockTimer::Timeout, this,
            [this, c] { Close(c, QStringLiteral("no access code")); });
    c->CodeTimer->Start(CodeTimeoutMs);
}

void TWebSocketHub::OnMessage(TClient* _Client, const QString& _Message) {
    if (_Client->Closing) {
        return;
    }
    const QString address = _Client->Socket->peerAddress().toString();
    if (_Client->Level == walNone) {
        // The timer stops on the first message whatever its outcome; a locked-out address or a
        // wrong code closes the socket right after.
        _Client->CodeTimer->Stop();
        // The lock-out is checked first, so a locked-out address gets no code tested at all.
        if (FAccess.LockedOut(address)) {
            Close(_Client, QStringLiteral("too many wrong codes: try again in a minute"));
            return;
        }
        // Trimmed, so a code sent with a trailing newline or spaces still matches.
        _Client->Level = FAccess.Check(address, _Message.trimmed());
        if (_Client->Level == walNone) {
            Close(_Client, QStringLiteral("wrong access code"));
            return;
        }
        _Client->Socket->sendTextMessage(
            Message({{QStringLiteral("type"), QStringLiteral("state")},
                     {QStringLiteral("state"), FApi.State(_Client->Level)}}));
        return;
    }
    // The command runs at the client's level, and the reply keeps only the status and, for a
    // status other than 200, the "error" member of the JSON body.
    const TWebResponse answer = FApi.Command(_Message.toUtf8(), _Client->Level);
    QJsonObject result{{QStringLiteral("type"), QStringLiteral("result")},
                       {QStringLiteral("status"), answer.Status}};
    if (answer.Status != 200) {
        result.insert(QStringLiteral("error"),
                      QJsonDocument::fromJson(answer.Body).object().value(QStringLiteral("error")));
    }
    _Client->Socket->sendTextMessage(Message(result));
}

void TWebSocketHub::Close(TClient* _Client, const QString& _Reason) {
    if (_Client->Closing) {
        return;
    }
    // Closing is set first, so a second Close, such as the timer firing after a wrong code, does
    // nothing.
    _Client->Closing = true;
    _Client->CodeTimer->Stop();
    _Client->Socket->close(QWebSocketProtocol::CloseCodePolicyViolated, _Reason);
}

void TWebSocketHub::Remove(TClient* _Client) {
    const auto it = std::find_if(FClients.begin(), FClients.end(),
                                 [_Client](const auto& _C) { return _C.get() == _Client; });
    if (it == FClients.end()) {
        return;
    }
    // Inside the socket's own signal: freed once the loop is back.
    QWebSocket* socket = (*it)->Socket.release();
    // Disconnecting first keeps any later signal of this socket from reaching the erased client.
    socket->disconnect(this);
    socket->deleteLater();
    FClients.erase(it);
}

void TWebSocketHub::ScheduleState() {
    // FStatePending is cleared at the start of PushState, so a change made during a push schedules
    // another.
    if (FStatePending) {
        return;
    }
    FStatePending = true;
    // One push for all the changes of one handler (a flag switches every board at once).
    QMetaObject::invokeMethod(this, &TWebSocketHub::PushState, Qt::QueuedConnection);
}

void TWebSocketHub::PushState() {
    FStatePending = false;
    QString view;
    QString control;
    // One cached text per level: with three view clients and one control client, State is called
    // twice and four messages are sent.
    for (const auto& client : FClients) {
        if (client->Level == walNone || client->Closing) {
            continue;
        }
        QString& text = client->Level == walControl ? control : view;
        if (text.isEmpty()) {
            text = Message({{QStringLiteral("type"), QStringLiteral("state")},
                            {QStringLiteral("state"), FApi.State(client->Level, false)}});
        }
        client->Socket->sendTextMessage(text);
    }
}

void TWebSocketHub::PushEvent() {
    QString text;
    // The event text is built once, and only if at least one client holds a code.
    for (const auto& client : FClients) {
        if (client->Level == walNone || client->Closing) {
            continue;
        }
        if (text.isEmpty()) {
            text = Message({{QStringLiteral("type"), QStringLiteral("event")},
                            {QStringLiteral("event"), FApi.LastEvent()}});
        }
        client->Socket->sendTextMessage(text);
    }
    // A new event also changes the state, so a state push follows on the next loop turn.
    ScheduleState();
}
