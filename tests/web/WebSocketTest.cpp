// The /ws socket over real sockets with Qt's WebSocket client: the code as first message, the
// state and events pushed, commands answered; each refusal closes the socket with 1008 before
// anything is sent, and changes nothing.
#include <algorithm>
#include <memory>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>
#include <gtest/gtest.h>

#include "tests/support/EventLoop.h"
#include "tests/support/ReportBytes.h"
#include "tests/web/WebRig.h"
#include "web/TWebSocketHub.h"

namespace {

// One page's socket: every message it received, and how it ended.
struct TWsClient {
    // The hooks go on at construction, before any open; _Origin is handed to the socket for its
    // handshake, and each text message is parsed as a JSON object, a text that is not one being
    // kept as an empty object.
    explicit TWsClient(const QString& _Origin) : Socket(_Origin) {
        QObject::connect(&Socket, &QWebSocket::textMessageReceived, &Socket,
                         [this](const QString& _M) {
                             Messages.push_back(QJsonDocument::fromJson(_M.toUtf8()).object());
                         });
        QObject::connect(&Socket, &QWebSocket::connected, &Socket, [this] { Connected = true; });
        QObject::connect(&Socket, &QWebSocket::disconnected, &Socket, [this] { Closed = true; });
    }
    // The last message of _Type.
    QJsonObject Last(const char* _Type) const {
        // Walks backwards so the newest match wins; no match gives an empty object, whose lookups
        // read as undefined.
        for (auto it = Messages.rbegin(); it != Messages.rend(); ++it) {
            if ((*it)["type"].toString() == QLatin1String(_Type)) {
                return *it;
            }
        }
        return {};
    }
    // The state object inside the newest state message, empty until one arrives.
    QJsonObject LastState() const { return Last("state")["state"].toObject(); }
    int Count(const char* _Type) const {
        return static_cast<int>(std::count_if(Messages.begin(), Messages.end(), [&](auto& _M) {
            return _M["type"].toString() == QLatin1String(_Type);
        }));
    }

    QWebSocket Socket;
    std::vector<QJsonObject> Messages;
    bool Connected = false;
    bool Closed = false;
};

class WebSocketTest : public TWebRig {
public:
    QString Origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(Web->Port()); }

    // The wait ends on whichever comes first of connected, closed or a socket error, so a refused
    // upgrade returns without running to the wait limit; callers check Connected themselves.
    std::unique_ptr<TWsClient> Open(const QString& _Origin, const QString& _Path = "/ws") {
        auto client = std::make_unique<TWsClient>(_Origin);
        client->Socket.open(
            QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(Web->Port()).arg(_Path)));
        bool failed = false;
        QObject::connect(&client->Socket,
                         qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                         &client->Socket, [&failed] { failed = true; });
        EXPECT_TRUE(WaitUntil([&] { return client->Connected || client->Closed || failed; }));
        return client;
    }
    // A client that gave _Code and got its first state.
    std::unique_ptr<TWsClient> Join(const QString& _Code) {
        auto client = Open(Origin());
        // The code goes as the first text message; the wait also ends on a close, so a refused
        // code returns a closed client instead of hanging.
        client->Socket.sendTextMessage(_Code);
        EXPECT_TRUE(WaitUntil([&] { return client->Count("state") > 0 || client->Closed; }));
        return client;
    }
};

TEST_F(WebSocketTest, CodeThenStateEventsAndCommands) {
    auto view = Join(Web->Access().Codes().View);
    auto control = Join(Web->Access().Codes().Control);
    // Both clients joined before any command, so each has exactly one state so far.
    ASSERT_EQ(view->Count("state"), 1);
    EXPECT_EQ(view->LastState()["access"].toString(), "view");
    EXPECT_EQ(Get(view->LastState(), "flag", "text").toString(), "GREEN FLAG");
    EXPECT_EQ(control->LastState()["access"].toString(), "control");

    // A control command: its sender gets one result message and every client gets the new state.
    control->Socket.sendTextMessage(R"({"flag":"RED FLAG"})");
    ASSERT_TRUE(WaitUntil([&] {
        return Get(view->LastState(), "flag", "text").toString() == "RED FLAG" &&
               control->Count("result") == 1;
    }));
    EXPECT_EQ(control->Last("result")["status"].toInt(), 200);
    EXPECT_EQ(view->LastState()["source"].toString(), "manual");
    // The first state has the event tail, the later ones leave it to the event messages.
    EXPECT_TRUE(Get(view->Messages.front(), "state", "events").isArray());
    EXPECT_FALSE(view->LastState().contains("events"));
    // The switch to RED FLAG reaches the board as ON1 then OFF2, following the channel setup in
    // the rig.
    EXPECT_EQ(TakeReports(A), (TReports{ON1, OFF2}));
    // The flag line reached the viewer as an event too.
    EXPECT_TRUE(std::any_of(view->Messages.begin(), view->Messages.end(), [](auto& _M) {
        return _M["type"].toString() == "event" && Get(_M, "event", "kind").toString() == "flag";
    }));

    // The view code cannot command; the answer says why and nothing switches.
    view->Socket.sendTextMessage(R"({"flag":"STOP"})");
    ASSERT_TRUE(WaitUntil([&] { return view->Count("result") == 1; }));
    const QJsonObject refused = view->Last("result");
    EXPECT_EQ(refused["status"].toInt(), 403);
    EXPECT_TRUE(refused["error"].isString());
    // An unknown flag is a bad request (400) even for a control client; neither refusal moved the
    // flag or a relay, as the checks below show.
    control->Socket.sendTextMessage(R"({"flag":"PURPLE"})");
    ASSERT_TRUE(WaitUntil([&] { return control->Count("result") == 2; }));
    EXPECT_EQ(control->Last("result")["status"].toInt(), 400);
    EXPECT_EQ(Controller->RaceControl().Flag(), ecRouge);
    EXPECT_EQ(TakeReports(A), TReports{});
    // Refused commands leave both sockets open.
    EXPECT_EQ(Web->Sockets().ClientCount(), 2);
}

// One refused upgrade: Status is the HTTP code expected within the client's error text.
struct THandshakeRefusal {
    const char* Name;
    QString Origin; // %1: the server's port
    QString Path;
    const char* Status;
};

// Refused before the handshake: the socket never opens, so no code can be tried on it.
TEST_F(WebSocketTest, ForeignOriginsAndOtherPathsAreRefusedBeforeTheHandshake) {
    // An origin must match the page's scheme, host and port exactly and carry no path; paths other
    // than /ws fail with the status that path gives.
    const std::vector<THandshakeRefusal> cases{
        {"foreign origin", "http://paddock.example:%1", "/ws", "403"},
        {"same host, other port", "http://127.0.0.1:1%1", "/ws", "403"},
        {"https on the same port", "https://127.0.0.1:%1", "/ws", "403"},
        {"not a web origin", "file://", "/ws", "403"},
        {"an origin with a path", "http://127.0.0.1:%1/x", "/ws", "403"},
        {"another path", "http://127.0.0.1:%1", "/api/state", "401"},
        {"no such path", "http://127.0.0.1:%1", "/socket", "404"},
    };
    for (const THandshakeRefusal& c : cases) {
        SCOPED_TRACE(c.Name);
        auto client = std::make_unique<TWsClient>(
            c.Origin.contains(u'%') ? c.Origin.arg(Web->Port()) : c.Origin);
        bool failed = false;
        QObject::connect(&client->Socket,
                         qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                         &client->Socket, [&] { failed = true; });
        client->Socket.open(
            QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(Web->Port()).arg(c.Path)));
        // Either outcome ends the wait, so a wrongly accepted upgrade fails on the checks below
        // instead of timing out.
        ASSERT_TRUE(WaitUntil([&] { return failed || client->Connected; }));
        EXPECT_FALSE(client->Connected);
        EXPECT_TRUE(client->Socket.errorString().contains(QLatin1String(c.Status)))
            << client->Socket.errorString().toStdString();
        // No refused attempt leaves a client counted by the hub.
        EXPECT_EQ(Web->Sockets().ClientCount(), 0);
    }
    // The page's own origin, by address or by the name it was opened with, and a client that
    // is no page (no Origin) get through.
    for (const QString& origin :
         {Origin(), QString(), QStringLiteral("http://127.0.0.1:%1").arg(Web->Port())}) {
        auto client = Open(origin);
        EXPECT_TRUE(client->Connected) << origin.toStdString();
    }
}

// What the client does first on a socket that opened.
struct TSocketRefusal {
    const char* Name;
    enum TFirst { rfWrongCode, rfNothing, rfOversized, rfBinary } First;
};

// Refused once open: closed with 1008 (1009 for a message too big), no state sent.
TEST_F(WebSocketTest, AnythingButACodeFirstClosesTheSocket) {
    const std::vector<TSocketRefusal> cases{
        {"wrong code", TSocketRefusal::rfWrongCode},
        {"no code in time", TSocketRefusal::rfNothing},
        {"oversized message", TSocketRefusal::rfOversized},
        {"binary message", TSocketRefusal::rfBinary},
    };
    for (const TSocketRefusal& c : cases) {
        SCOPED_TRACE(c.Name);
        auto client = Open(Origin());
        ASSERT_TRUE(client->Connected);
        switch (c.First) {
        case TSocketRefusal::rfWrongCode:
            // The command after the wrong code must not run either, since the socket is closed on
            // the code alone.
            client->Socket.sendTextMessage(QStringLiteral("WRONGWRONG22"));
            client->Socket.sendTextMessage(R"({"flag":"RED FLAG"})");
            break;
        case TSocketRefusal::rfNothing:
            // The hub must hold the socket first, so its code timer is running before the clock
            // moves.
            ASSERT_TRUE(WaitUntil([&] { return Web->Sockets().ClientCount() == 1; }));
            // One millisecond short of CodeTimeoutMs the socket must still be open; the Advance(1)
            // below then reaches the limit exactly, so the close must come at CodeTimeoutMs and
            // not later.
            Clock.Advance(TWebSocketHub::CodeTimeoutMs - 1);
            Pump();
            EXPECT_FALSE(client->Closed);
            Clock.Advance(1);
            break;
        case TSocketRefusal::rfOversized:
            // One character past MaxMessageBytes; 'A' is one byte in UTF-8, so the frame is
            // MaxMessageBytes + 1 bytes.
            client->Socket.sendTextMessage(QString(TWebSocketHub::MaxMessageBytes + 1, u'A'));
            break;
        case TSocketRefusal::rfBinary:
            // Even the right control code is refused when it comes as a binary frame.
            client->Socket.sendBinaryMessage(Web->Access().Codes().Control.toLatin1());
            break;
        }
        ASSERT_TRUE(WaitUntil([&] { return client->Closed; }));
        EXPECT_EQ(client->Socket.closeCode(), c.First == TSocketRefusal::rfOversized
                                                  ? QWebSocketProtocol::CloseCodeTooMuchData
                                                  : QWebSocketProtocol::CloseCodePolicyViolated);
        // Nothing at all reached the client, the flag is still the rig's GREEN FLAG (ecVert), and
        // no relay switched.
        EXPECT_TRUE(client->Messages.empty());
        EXPECT_EQ(Controller->RaceControl().Flag(), ecVert);
        EXPECT_EQ(TakeReports(A), TReports{});
        // Waited on so the next case starts with no client counted.
        EXPECT_TRUE(WaitUntil([&] { return Web->Sockets().ClientCount() == 0; }));
    }
}

TEST_F(WebSocketTest, WrongCodesOnTheSocketLockTheAddressOutOfHttpToo) {
    // MaxFailures wrong codes, each on a fresh socket that the server closes, all count against
    // the loopback address.
    for (int i = 0; i < TWebAccess::MaxFailures; ++i) {
        auto client = Open(Origin());
        client->Socket.sendTextMessage(QStringLiteral("WRONGWRONG22"));
        ASSERT_TRUE(WaitUntil([&] { return client->Closed; }));
    }
    // The lock is per address and shared with HTTP, so even the valid view code now gets 429.
    EXPECT_EQ(Send("GET", "/api/state", View()).Status, 429);
    // The upgrade itself is refused now.
    auto locked = Open(Origin());
    // Open returned on the error, so Connected stays false and the error text carries the status
    // of the refused upgrade.
    EXPECT_FALSE(locked->Connected);
    EXPECT_TRUE(locked->Socket.errorString().contains(QLatin1String("429")))
        << locked->Socket.errorString().toStdString();
}

} // namespace
