// The web API's contract over real HTTP: the controller behind the fake view with a simulated
// board, the web server on a free loopback port, requests from Qt's network client. Every
// refusal is checked for its status, its JSON error, and that neither the flag in force nor the
// board changed; the lock-out counts on the rig's manual clock.
#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

#include "storage/Utils.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ReportBytes.h"
#include "tests/web/WebRig.h"
#include "web/TWebApi.h"

namespace {

using WebApiTest = TWebRig;

// One refusal case: the request to send, which Authorization header to attach, and the status the
// server must answer with.
struct TRefusal {
    const char* Name;
    QByteArray Method;
    QString Path;
    // raBasic sends the real control code under the Basic scheme, so its 401 shows that only the
    // Bearer scheme is read.
    enum TAuth { raNone, raWrong, raView, raControl, raBasic } Auth;
    QByteArray Body;
    int Status;
};

// Every case must come back with its status and a string "error" member. Afterwards the flag must
// still be the green flag from timing, and board A must have no new reports.
TEST_F(WebApiTest, RefusalsChangeNothing) {
    // Padding one byte over MaxBodyBytes makes the body too large. Wrapped in JSON with an extra
    // member "x", it would otherwise be a 400 like "another member", so the expected 413 shows
    // size is checked before content.
    const QByteArray big(TWebApi::MaxBodyBytes + 1, ' ');
    const std::vector<TRefusal> cases{
        {"no code", "GET", "/api/state", TRefusal::raNone, {}, 401},
        {"another scheme", "GET", "/api/state", TRefusal::raBasic, {}, 401},
        {"wrong code", "POST", "/api/flag", TRefusal::raWrong, R"({"flag":"RED FLAG"})", 401},
        {"view code commands", "POST", "/api/flag", TRefusal::raView, R"({"flag":"RED FLAG"})",
         403},
        {"unknown path", "GET", "/index.php", TRefusal::raControl, {}, 404},
        {"a file's path", "GET", "/etc/passwd", TRefusal::raControl, {}, 404},
        {"a path under the API", "GET", "/api/state/x", TRefusal::raControl, {}, 404},
        {"the socket's path without an upgrade", "GET", "/ws", TRefusal::raControl, {}, 426},
        {"GET on a command", "GET", "/api/flag", TRefusal::raControl, {}, 405},
        {"POST on the state", "POST", "/api/state", TRefusal::raControl, R"({"flag":"STOP"})", 405},
        {"oversized body", "POST", "/api/flag", TRefusal::raControl,
         R"({"flag":"RED FLAG","x":")" + big + R"("})", 413},
        {"not JSON", "POST", "/api/flag", TRefusal::raControl, R"({"flag":"RED FLAG")", 400},
        {"empty body", "POST", "/api/flag", TRefusal::raControl, {}, 400},
        {"an array", "POST", "/api/flag", TRefusal::raControl, R"(["RED FLAG"])", 400},
        {"flag missing", "POST", "/api/flag", TRefusal::raControl, R"({})", 400},
        {"flag a number", "POST", "/api/flag", TRefusal::raControl, R"({"flag":3})", 400},
        {"flag null", "POST", "/api/flag", TRefusal::raControl, R"({"flag":null})", 400},
        {"unknown flag", "POST", "/api/flag", TRefusal::raControl, R"({"flag":"BLUE FLAG"})", 400},
        {"another member", "POST", "/api/flag", TRefusal::raControl,
         R"({"flag":"RED FLAG","force":true})", 400},
    };
    // All cases share the same expectations, so SCOPED_TRACE tags each failure with the case name.
    for (const TRefusal& c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray auth;
        switch (c.Auth) {
        case TRefusal::raNone:
            break;
        case TRefusal::raWrong:
            // A fixed code that is not expected to match either current code.
            auth = Bearer(QStringLiteral("WRONGWRONG22"));
            break;
        case TRefusal::raView:
            auth = View();
            break;
        case TRefusal::raControl:
            auth = Control();
            break;
        case TRefusal::raBasic:
            // The control code, base64-encoded as Basic credentials carry it.
            auth = "Basic " + Web->Access().Codes().Control.toLatin1().toBase64();
            break;
        }
        const TReply reply = Send(c.Method, c.Path, auth, c.Body);
        EXPECT_EQ(reply.Status, c.Status) << reply.Body.toStdString();
        EXPECT_TRUE(reply.Json.value(QStringLiteral("error")).isString())
            << reply.Body.toStdString();
        // The cases run one after another on one server, so checking after each one shows that no
        // refusal left a trace for the next.
        EXPECT_EQ(Controller->RaceControl().Flag(), ecVert);
        EXPECT_EQ(Controller->RaceControl().Source(), fsTiming);
        // TakeReports drains board A's reports. An empty list means the refused request switched
        // no relay.
        EXPECT_EQ(TakeReports(A), TReports{});
    }
    // A 405 on the command path names POST as the allowed method.
    EXPECT_EQ(Send("GET", "/api/flag", Control()).Allow, "POST");
}

// The static files need no Authorization header. Each must carry its content type, a marker string
// from its content, and a content security policy that limits defaults to the page's own origin.
TEST_F(WebApiTest, ThePageIsServedFromTheProgramWithoutACode) {
    const struct {
        const char* Path;
        const char* Type;
        const char* Contains;
    } files[] = {
        {"/", "text/html", "/marnox.js"},
        {"/marnox.css", "text/css", ".flag"},
        {"/theme.css", "text/css", ":root.dark {"},
        {"/marnox.js", "text/javascript", "new WebSocket"},
    };
    for (const auto& file : files) {
        const TReply reply = Send("GET", file.Path, {});
        EXPECT_EQ(reply.Status, 200) << file.Path;
        EXPECT_TRUE(reply.ContentType.startsWith(file.Type)) << file.Path;
        EXPECT_TRUE(reply.Body.contains(file.Contains)) << file.Path;
        EXPECT_TRUE(reply.Csp.contains("default-src 'self'")) << file.Path;
    }
    // Only the listed paths are served, and only with GET.
    EXPECT_EQ(Send("POST", "/", {}, "x").Status, 405);
    EXPECT_EQ(Send("GET", "/index.html", {}).Status, 404);
    EXPECT_EQ(Send("GET", "/marnox.js.map", {}).Status, 404);
}

// The page's colours are the program's: the style folder's light and dark files, the shipped
// ones where a file is missing or cannot be read (as the window keeps its style then).
TEST_F(WebApiTest, ThemeColoursAreTheProgramsStyleFiles) {
    // The dark file is removed and the light file written with four brushes before the page is
    // fetched.
    const QString folder = Controller->StyleFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto write = [&](const QString& _Name, const QByteArray& _Bytes) {
        QFile file(QDir(folder).filePath(_Name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(_Bytes);
    };
    QFile::remove(QDir(folder).filePath(QStringLiteral("GrayDark.style")));
    write(QStringLiteral("GrayLite.style"),
          "CouleurFormFond = #FF123456\nCouleurTexte = #FFABCDEF\nCouleurMenuFond = #FFFEDCBA\n"
          "CouleurCadreEtat = #FF010203\n[sheet]\n");
    // Splits theme.css at the dark block's selector: the text before it is the light block, the
    // rest the dark one. An index above 0 also proves the light block comes first.
    const auto blocks = [&] {
        const QByteArray css = Send("GET", "/theme.css", {}).Body;
        const qsizetype dark = css.indexOf(":root.dark {");
        EXPECT_GT(dark, 0) << css.toStdString();
        return std::pair{css.left(dark), css.mid(dark)};
    };
    auto [light, dark] = blocks();
    // The style's #AARRGGBB values come out as lower-case #rrggbb with the alpha byte dropped,
    // e.g. #FF123456 gives #123456 and #FFABCDEF gives #abcdef.
    EXPECT_TRUE(light.contains("--bg: #123456;")) << light.toStdString();
    EXPECT_TRUE(light.contains("--text: #abcdef;"));
    // The CouleurCadreEtat brush becomes --line.
    EXPECT_TRUE(light.contains("--line: #010203;"));
    EXPECT_TRUE(light.contains("--menu: #fedcba; --menu-text: #202020;")); // a light menu
    EXPECT_TRUE(light.contains("--muted: #9ea4ac;")); // missing brush: the shipped colour
    EXPECT_TRUE(dark.contains("--bg: #1b1d21;")) << dark.toStdString(); // no file: shipped
    EXPECT_TRUE(dark.contains("--text: #e2e5e9;"));
    EXPECT_TRUE(dark.contains("--menu-text: #ffffff;"));

    // Edited while running: the next load of the page follows; a broken file falls back.
    write(QStringLiteral("GrayDark.style"), "CouleurFormFond = #FF0A0B0C\n[sheet]\n");
    write(QStringLiteral("GrayLite.style"), "CouleurFormFond = red\n[sheet]\n");
    // Fetched again with nothing restarted, so both files are read anew for this request.
    std::tie(light, dark) = blocks();
    EXPECT_TRUE(dark.contains("--bg: #0a0b0c;")) << dark.toStdString();
    // The earlier #123456 is not kept. The unreadable "red" gives the shipped light background.
    EXPECT_TRUE(light.contains("--bg: #f2f3f5;")) << light.toStdString();
}

TEST_F(WebApiTest, StateShowsFlagSourceTimingBoardsAndEvents) {
    // The state fetched with the view code must report the access level, the green flag from
    // timing, the timing link as not connected, and the one listed board with its two relays.
    Pump();
    const TReply reply = Send("GET", "/api/state", View());
    ASSERT_EQ(reply.Status, 200) << reply.Body.toStdString();
    const QJsonObject state = reply.Json;
    EXPECT_EQ(state["access"].toString(), "view");
    EXPECT_EQ(state["flag"]["text"].toString(), "GREEN FLAG");
    EXPECT_EQ(state["flag"]["name"].toString(), "ecVert");
    EXPECT_EQ(state["source"].toString(), "timing");
    EXPECT_EQ(state["timing"]["text"].toString(), "GREEN FLAG");
    // toBool(true) defaults to true, so a missing "connected" member fails the check instead of
    // passing as false.
    EXPECT_FALSE(state["link"]["connected"].toBool(true));
    const QJsonArray boards = state["boards"].toArray();
    ASSERT_EQ(boards.size(), 1);
    EXPECT_EQ(boards[0]["id"].toString(), "AAAAA");
    EXPECT_EQ(boards[0]["state"].toString(), "listed");
    EXPECT_EQ(boards[0]["relayCount"].toInt(), 2);
    // Read back after the green flag switched channel 2 on.
    EXPECT_EQ(boards[0]["relays"].toArray(), (QJsonArray{false, true}));
    EXPECT_EQ(Send("GET", "/api/state", Control()).Json["access"].toString(), "control");
}

TEST_F(WebApiTest, ControlCodeHoldsRedAndReturnsToTiming) {
    // The flag is sent in lower case, yet the reply gives it upper case. Board A turns channel 1
    // on and channel 2 off.
    TReply reply = Send("POST", "/api/flag", Control(), R"({"flag":"red flag"})");
    ASSERT_EQ(reply.Status, 200) << reply.Body.toStdString();
    EXPECT_EQ(Get(reply.Json, "flag", "text").toString(), "RED FLAG");
    EXPECT_EQ(reply.Json["source"].toString(), "manual");
    EXPECT_EQ(Get(reply.Json, "timing", "text").toString(), "GREEN FLAG");
    EXPECT_EQ(TakeReports(A), (TReports{ON1, OFF2}));

    // Timing goes on underneath; the manual flag holds.
    Feed("SAFETY CAR");
    EXPECT_EQ(TakeReports(A), TReports{});

    reply = Send("POST", "/api/flag", Control(), R"({"flag":"timing"})");
    ASSERT_EQ(reply.Status, 200) << reply.Body.toStdString();
    // Back on timing, the flag in force is the safety car fed while red was held, not the earlier
    // green flag, and both channels go off.
    EXPECT_EQ(Get(reply.Json, "flag", "text").toString(), "SAFETY CAR");
    EXPECT_EQ(reply.Json["source"].toString(), "timing");
    EXPECT_EQ(TakeReports(A), (TReports{OFF1, OFF2}));

    // The flag lines the commands made are in the event tail.
    Pump();
    const QJsonArray events = Send("GET", "/api/state", View()).Json["events"].toArray();
    QStringList flagLines;
    for (const QJsonValue& event : events) {
        if (event["kind"].toString() == "flag") {
            flagLines << event["fields"].toVariant().toStringList().join(u' ');
        }
    }
    // At least two flag events must exist. The last two must be the manual one, then the timing
    // one, in that order.
    ASSERT_GE(flagLines.size(), 2);
    EXPECT_TRUE(flagLines[flagLines.size() - 2].startsWith("manual"))
        << flagLines.join('|').toStdString();
    EXPECT_TRUE(flagLines.last().startsWith("timing")) << flagLines.join('|').toStdString();
}

TEST_F(WebApiTest, EventTailKeepsTheLastFifty) {
    // EventTail plus ten events are emitted. Only the last EventTail remain, so with fifty,
    // numbers 10 through 59 are kept in order.
    for (int i = 0; i < TWebApi::EventTail + 10; ++i) {
        Q_EMIT Controller->Event(QStringLiteral("test"), {QString::number(i)});
    }
    const QJsonArray events = Send("GET", "/api/state", View()).Json["events"].toArray();
    ASSERT_EQ(events.size(), TWebApi::EventTail);
    EXPECT_EQ(events.first()["fields"][0].toString(), "10");
    EXPECT_EQ(events.last()["fields"][0].toString(), "59");
}

TEST_F(WebApiTest, FiveWrongCodesLockTheAddressOutForAMinute) {
    const QByteArray wrong = Bearer(QStringLiteral("WRONGWRONG22"));
    // Four in a minute, then the first of them is older than the window: no lock-out.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(Send("GET", "/api/state", wrong).Status, 401);
    }
    // Advancing by exactly FailureWindowMs ages out the first four failures. The next failure
    // therefore does not reach the lock, and the view code still gets 200.
    Clock.Advance(TWebAccess::FailureWindowMs);
    ASSERT_EQ(Send("GET", "/api/state", wrong).Status, 401);
    ASSERT_EQ(Send("GET", "/api/state", View()).Status, 200);

    // With the failure just after the clock moved, these four make five inside the window, which
    // locks the address.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(Send("GET", "/api/state", wrong).Status, 401);
    }
    // Locked: even the control code is not looked at, and nothing changes.
    const TReply locked = Send("POST", "/api/flag", Control(), R"({"flag":"RED FLAG"})");
    EXPECT_EQ(locked.Status, 429);
    // Retry-After is in seconds: 60 for the minute-long lock.
    EXPECT_EQ(locked.RetryAfter, "60");
    EXPECT_EQ(Controller->RaceControl().Flag(), ecVert);
    EXPECT_EQ(TakeReports(A), TReports{});
    // One millisecond short of LockOutMs the address is still locked, and the next millisecond
    // frees it. No time passed since the fifth failure, so the lock lasts exactly LockOutMs from
    // it.
    Clock.Advance(TWebAccess::LockOutMs - 1);
    EXPECT_EQ(Send("GET", "/api/state", View()).Status, 429);
    Clock.Advance(1);
    EXPECT_EQ(Send("GET", "/api/state", View()).Status, 200);
}

TEST_F(WebApiTest, NewCodesEndTheOldOnesAtOnce) {
    const QByteArray oldControl = Control();
    // Renewing on the running server's access refuses the old control code at once and leaves the
    // flag green. Control(), read after the renewal, sets STOP.
    Web->Access().RenewCodes();
    EXPECT_EQ(Send("POST", "/api/flag", oldControl, R"({"flag":"STOP"})").Status, 401);
    EXPECT_EQ(Controller->RaceControl().Flag(), ecVert);
    EXPECT_EQ(Send("POST", "/api/flag", Control(), R"({"flag":"STOP"})").Status, 200);
    EXPECT_EQ(Controller->RaceControl().Flag(), ecStop);
    // Kept in the settings store: a new server (a restart) takes them.
    EXPECT_EQ(ReadRegistry(TWebAccess::ControlCodeSetting), Web->Access().Codes().Control);
}

} // namespace
