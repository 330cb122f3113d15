/*
 * Serves TWebApi's requests. Handle routes by path to the WebSocket upgrade, the page's files or
 * the two API calls, and checks each API call in a fixed order (method, body size, lock-out, code)
 * before answering. State builds the JSON from the controller's race control and boards, adding
 * the event tail that OnEvent keeps from the controller's Event signal. Command is public for the
 * socket too, so HTTP and socket commands both go through the controller's Guard and both answer
 * with the state.
 */
#include "web/TWebApi.h"

#include <algorithm>
#include <array>
#include <optional>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTime>

#include "app/TMainController.h"
#include "relay/TBoardStatus.h"
#include "web/ThemeCss.h"
#include "web/WebCommands.h"

namespace {

const QString StatePath = QStringLiteral("/api/state");
const QString FlagPath = QStringLiteral("/api/flag");
const QString SocketPath = QStringLiteral("/ws");

TWebResponse Json(int _Status, const QJsonObject& _Object) {
    TWebResponse response;
    response.Status = _Status;
    // Compact JSON, without line breaks or indentation.
    response.Body = QJsonDocument(_Object).toJson(QJsonDocument::Compact);
    return response;
}

// The page's files: path, resource (none: the theme's colours, made from the style files),
// content type.
struct TPageFile {
    const char* Path;
    const char* Resource;
    const char* ContentType;
};
// Only theme.css has no resource: its body is made anew on each request.
constexpr std::array<TPageFile, 4> PageFiles{{
    {"/", ":/web/index.html", "text/html; charset=utf-8"},
    {"/marnox.css", ":/web/marnox.css", "text/css; charset=utf-8"},
    {"/theme.css", nullptr, "text/css; charset=utf-8"},
    {"/marnox.js", ":/web/marnox.js", "text/javascript; charset=utf-8"},
}};

TWebResponse Error(int _Status, const QString& _Text) {
    return Json(_Status, QJsonObject{{QStringLiteral("error"), _Text}});
}

QJsonObject FlagObject(TEtatCourse _Flag) {
    // The display text comes from RaceFlagTexts at the flag's ordinal, and the name from
    // EtatCourseName.
    return {{QStringLiteral("text"), RaceFlagTexts[static_cast<std::size_t>(Ord(_Flag))]},
            {QStringLiteral("name"), QString::fromLatin1(EtatCourseName(_Flag))}};
}

// Relay n of a board's state byte, first relay first.
QJsonArray RelayArray(std::uint8_t _Bits, int _Count) {
    // Bit i is relay i + 1. For example, bits 0b101 with a count of 3 give [true, false, true].
    QJsonArray relays;
    for (int i = 0; i < _Count; ++i) {
        relays.append(((_Bits >> i) & 1U) != 0);
    }
    return relays;
}

QJsonObject BoardObject(const TBoardStatus& _Board) {
    const int count = _Board.RelayCount();
    // "relays" is null when the board's Relays holds no value. "differing" is always an array.
    QJsonObject board{
        {QStringLiteral("id"), _Board.Id},
        {QStringLiteral("label"), _Board.Libelle},
        {QStringLiteral("state"), BoardStateName(_Board.State)},
        {QStringLiteral("relayCount"), count},
        {QStringLiteral("relays"),
         _Board.Relays ? QJsonValue(RelayArray(*_Board.Relays, count)) : QJsonValue()},
        {QStringLiteral("differing"), RelayArray(_Board.Differing, count)},
        {QStringLiteral("readFailing"), _Board.ReadFailing},
    };
    return board;
}

} // namespace

TWebApi::TWebApi(TMainController& _Controller, TWebAccess& _Access, QObject* _Parent)
    : QObject(_Parent), FController(_Controller), FAccess(_Access) {
    // Only events emitted after construction reach the tail.
    connect(&FController, &TMainController::Event, this, &TWebApi::OnEvent);
}

void TWebApi::OnEvent(const QString& _Kind, const QStringList& _Fields) {
    // The time is taken on arrival here, in local time with milliseconds.
    FEvents.push_back(
        {QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")), _Kind, _Fields});
    // Keeps at most EventTail entries: the 51st event pushes out the oldest.
    while (FEvents.size() > static_cast<std::size_t>(EventTail)) {
        FEvents.pop_front();
    }
    // Emitted after trimming, so LastEvent already returns the new entry.
    Q_EMIT EventAdded();
}

namespace {

QJsonObject EventObject(const QString& _Time, const QString& _Kind, const QStringList& _Fields) {
    return {{QStringLiteral("time"), _Time},
            {QStringLiteral("kind"), _Kind},
            {QStringLiteral("fields"), QJsonArray::fromStringList(_Fields)}};
}

} // namespace

QJsonObject TWebApi::LastEvent() const {
    if (FEvents.empty()) {
        return {};
    }
    const TEvent& event = FEvents.back();
    return EventObject(event.Time, event.Kind, event.Fields);
}

QJsonObject TWebApi::State(TWebAccessLevel _Level, bool _WithEvents) const {
    TRaceControl& race = FController.RaceControl();
    QJsonArray boards;
    for (const TBoardStatus& board : FController.Boards()) {
        boards.append(BoardObject(board));
    }
    QJsonObject state{
        {QStringLiteral("access"),
         _Level == walControl ? QStringLiteral("control") : QStringLiteral("view")},
        {QStringLiteral("flag"), FlagObject(race.Flag())},
        {QStringLiteral("source"), QString::fromLatin1(FlagSourceName(race.Source()))},
        {QStringLiteral("timing"), FlagObject(race.TimingFlag())},
        {QStringLiteral("link"), QJsonObject{{QStringLiteral("connected"), race.LinkConnected()},
                                             {QStringLiteral("timingLost"), race.TimingLost()}}},
        {QStringLiteral("boards"), boards},
    };
    if (_WithEvents) {
        QJsonArray events;
        // Oldest first, as FEvents holds them.
        for (const TEvent& event : FEvents) {
            events.append(EventObject(event.Time, event.Kind, event.Fields));
        }
        state.insert(QStringLiteral("events"), events);
    }
    return state;
}

TWebResponse TWebApi::Handle(const TWebRequest& _Request) {
    // /ws is routed before any code check. Upgrade still applies the lock-out, but it asks for no
    // code.
    if (_Request.Path == SocketPath) {
        return Upgrade(_Request);
    }
    // The page's files need no code and are matched before the API paths.
    if (std::optional<TWebResponse> file = PageFile(_Request)) {
        return *file;
    }
    const bool state = _Request.Path == StatePath;
    const bool flag = _Request.Path == FlagPath;
    if (!state && !flag) {
        return Error(404, QStringLiteral("no such path"));
    }
    // For example, GET /api/flag gets 405 with "Allow: POST".
    const QByteArray allowed = state ? "GET" : "POST";
    if (_Request.Method != allowed) {
        TWebResponse response = Error(
            405, QStringLiteral("%1 takes %2 only").arg(_Request.Path, QLatin1String(allowed)));
        response.Headers.emplaceBack("Allow", allowed);
        return response;
    }
    // The size is checked before the code, so an oversized body never counts as a wrong code.
    if (_Request.Body.size() > MaxBodyBytes) {
        return Error(413,
                     QStringLiteral("request bodies are limited to %1 bytes").arg(MaxBodyBytes));
    }
    // A locked-out address's code is never checked, so its further attempts do not extend the
    // lock.
    if (FAccess.LockedOut(_Request.RemoteAddress)) {
        TWebResponse response =
            Error(429, QStringLiteral("too many wrong codes from this address: try again in a "
                                      "minute"));
        response.Headers.emplaceBack("Retry-After",
                                     QByteArray::number(TWebAccess::LockOutMs / 1000));
        return response;
    }
    const QString code = BearerCode(_Request.Authorization);
    // A missing code answers 401 without counting against the address, since Check is not reached.
    if (code.isEmpty()) {
        TWebResponse response = Error(401, QStringLiteral("an access code is needed"));
        response.Headers.emplaceBack("WWW-Authenticate", "Bearer");
        return response;
    }
    // Check records the failure itself when it returns walNone.
    const TWebAccessLevel level = FAccess.Check(_Request.RemoteAddress, code);
    if (level == walNone) {
        TWebResponse response = Error(401, QStringLiteral("wrong access code"));
        response.Headers.emplaceBack("WWW-Authenticate", "Bearer error=\"invalid_token\"");
        return response;
    }
    if (state) {
        return Json(200, State(level));
    }
    return Command(_Request.Body, level);
}

std::optional<TWebResponse> TWebApi::PageFile(const TWebRequest& _Request) const {
    const auto file = std::find_if(PageFiles.begin(), PageFiles.end(), [&](const TPageFile& _F) {
        return _Request.Path == QLatin1String(_F.Path);
    });
    if (file == PageFiles.end()) {
        return std::nullopt;
    }
    // A page path with another method answers 405 here rather than falling through to the 404.
    if (_Request.Method != "GET") {
        TWebResponse response = Error(405, QStringLiteral("%1 takes GET only").arg(_Request.Path));
        response.Headers.emplaceBack("Allow", "GET");
        return response;
    }
    TWebResponse response;
    response.ContentType = file->ContentType;
    if (file->Resource == nullptr) {
        // Built from the controller's style folder at each request.
        response.Body = ThemeCss(FController.StyleFolder());
    } else {
        QFile resource(QLatin1String(file->Resource));
        // A resource that cannot be opened answers 500 with the JSON error.
        if (!resource.open(QIODevice::ReadOnly)) {
            return Error(500, QStringLiteral("the page is missing from this build"));
        }
        response.Body = resource.readAll();
    }
    // Our own files only, nothing from elsewhere, never inside another site's frame.
    response.Headers.emplaceBack("Content-Security-Policy",
                                 "default-src 'self'; connect-src 'self'; img-src 'self' data:; "
                                 "frame-ancestors 'none'; base-uri 'none'; form-action 'none'");
    response.Headers.emplaceBack("X-Content-Type-Options", "nosniff");
    response.Headers.emplaceBack("Referrer-Policy", "no-referrer");
    return response;
}

TWebResponse TWebApi::Upgrade(const TWebRequest& _Request) {
    // A plain GET, or an upgrade with any other method, answers 426.
    if (!_Request.WebSocketUpgrade || _Request.Method != "GET") {
        TWebResponse response = Error(426, QStringLiteral("/ws is a WebSocket"));
        response.Headers.emplaceBack("Upgrade", "websocket");
        return response;
    }
    if (!IsSameOrigin(_Request.Origin, _Request.Host)) {
        return Error(403, QStringLiteral("WebSocket from a foreign origin"));
    }
    // The Retry-After header is not added here, unlike the lock-out answer in Handle.
    if (FAccess.LockedOut(_Request.RemoteAddress)) {
        return Error(429, QStringLiteral("too many wrong codes from this address: try again in "
                                         "a minute"));
    }
    // THttpEndpoint completes the handshake on this status when nothing has been written.
    TWebResponse response;
    response.Status = TWebResponse::SwitchProtocols;
    return response;
}

TWebResponse TWebApi::Command(const QByteArray& _Body, TWebAccessLevel _Level) {
    // The level is checked before parsing, so a view code gets 403 even for an unreadable body.
    if (_Level != walControl) {
        return Error(403, QStringLiteral("the control code is needed to command"));
    }
    std::optional<TEtatCourse> flag;
    QString error;
    if (!ParseFlagCommand(_Body, &flag, &error)) {
        return Error(400, error);
    }
    TRaceControl& race = FController.RaceControl();
    FController.Guard([&] {
        // A parsed flag sets it manually. An empty optional hands the flag back to timing.
        if (flag) {
            race.SetManualFlag(*flag);
        } else {
            race.ReturnToTiming();
        }
    });
    // The answer carries the event tail, since State is called with its default.
    return Json(200, State(_Level));
}
