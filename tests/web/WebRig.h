/*
 * Gives each web test a started server and a way to call it. SetUp builds the controller, plugs
 * and clears the board, feeds the opening flag and only then starts the server, so every test
 * begins with no pending relay reports. Send issues one HTTP request through the shared client,
 * runs the event loop until the reply arrives, and copies the status, body, parsed JSON and
 * selected headers into a TReply.
 */
#pragma once
// The web tests' fixture: the controller behind the fake view with one simulated board
// (channel 1 lights under the red flag, channel 2 under the green flag), timing at GREEN FLAG,
// the web server on a free loopback port with the rig's manual clock, and Qt's HTTP client.

#include <memory>
#include <string>
#include <vector>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <gtest/gtest.h>

#include "relay/TSimulatedBoardSource.h"
#include "storage/Utils.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TControllerRig.h"
#include "web/TWebServer.h"

using TReports = std::vector<std::string>;

// Reads _Object[_A][_B]; a missing key or a non-object under _A gives an undefined value rather
// than failing, so tests can compare it directly.
inline QJsonValue Get(const QJsonObject& _Object, const char* _A, const char* _B) {
    return _Object.value(QLatin1String(_A)).toObject().value(QLatin1String(_B));
}

// A finished reply copied out so the QNetworkReply can be freed; Json stays empty when the body is
// not a JSON object, and each header field stays empty when the header is absent.
struct TReply {
    int Status = 0;
    QByteArray Body;
    QJsonObject Json;
    QByteArray Allow;
    QByteArray RetryAfter;
    QByteArray ContentType;
    QByteArray Csp;
};

class TWebRig : public ::testing::Test, public TControllerRig {
public:
    void SetUp() override {
        ClearUserFiles();
        // Written before Create so the setting is already stored when the controller is built.
        WriteRegistry(QStringLiteral("ReconnexionAuto"), QStringLiteral("0"));
        Create();
        ASSERT_FALSE(Controller->Terminated());
        // Channel 1 lights under the red flag, channel 2 under the green flag.
        ConfigureBoard("AAAAA", {{0, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 0, 0}});
        A = PlugCleared("AAAAA");
        // GREEN FLAG plus Pump lets the board switch for the opening flag; ClearReports then drops
        // those switches, so a test sees only the reports it causes.
        Feed("GREEN FLAG");
        Pump();
        A->ClearReports();
        // The server shares the rig's manual Clock, so tests move its timers, such as the socket
        // code timeout, by hand.
        Web = std::make_unique<TWebServer>(*Controller, Clock);
        QString error;
        // Port 0 asks for any free port; tests read the chosen one back through Web->Port().
        ASSERT_TRUE(Web->Start(QHostAddress::LocalHost, 0, &error)) << error.toStdString();
    }

    void Feed(const char* _Flag) {
        // Signals a live timing feed, then parses a fixed race-information line with _Flag put in
        // its placeholder.
        Q_EMIT Controller->RaceInformation()->TimingAlive();
        Controller->RaceInformation()->ParseRaceInformation(
            QStringLiteral("D;S;0;0;0;0;%1;").arg(QLatin1String(_Flag)));
    }

    // The Authorization value for a code; View and Control give it for the server's two access
    // codes.
    QByteArray Bearer(const QString& _Code) const { return "Bearer " + _Code.toLatin1(); }
    QByteArray View() const { return Bearer(Web->Access().Codes().View); }
    QByteArray Control() const { return Bearer(Web->Access().Codes().Control); }

    TReply Send(const QByteArray& _Method, const QString& _Path, const QByteArray& _Auth,
                const QByteArray& _Body = {}) {
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(Web->Port()).arg(_Path)));
        if (!_Auth.isEmpty()) {
            request.setRawHeader("Authorization", _Auth);
        }
        // The JSON content type goes only with a body, so bodiless requests carry no Content-Type.
        if (!_Body.isEmpty()) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        }
        std::unique_ptr<QNetworkReply> reply(Net.sendCustomRequest(request, _Method, _Body));
        // A timeout records a failure but the fields below are still read, so Status is 0 when no
        // status line arrived.
        EXPECT_TRUE(WaitUntil([&] { return reply->isFinished(); }));
        TReply result;
        result.Status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.Body = reply->readAll();
        result.Json = QJsonDocument::fromJson(result.Body).object();
        result.Allow = reply->rawHeader("Allow");
        result.RetryAfter = reply->rawHeader("Retry-After");
        result.ContentType = reply->rawHeader("Content-Type");
        result.Csp = reply->rawHeader("Content-Security-Policy");
        return result;
    }

    TSimulatedRelayBoard* A = nullptr;
    std::unique_ptr<TWebServer> Web;
    QNetworkAccessManager Net;
};
