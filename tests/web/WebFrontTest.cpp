// The web page as the operator sets it: the stored address served at start and at once when
// changed, kept across a restart; a stored address that cannot be served said, left off and
// left as stored; --web holding the run; new codes ending the old ones; the headless "web"
// command.
#include <cstdio>
#include <memory>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <gtest/gtest.h>

#include "app/TEventLog.h"
#include "storage/TDM1.h"
#include "storage/Utils.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TControllerRig.h"
#include "web/HeadlessWebCommand.h"
#include "web/TWebFront.h"
#include "web/TWebServer.h"

namespace {

// The fixture is a controller rig on cleared user files with automatic reconnection stored as off.
// A TWebFront is built on demand, and a network client sends requests to what it serves.
class WebFrontTest : public ::testing::Test, public TControllerRig {
public:
    void SetUp() override {
        ClearUserFiles();
        // Written before Create, so the setting is in the store when the controller is built.
        WriteRegistry(QStringLiteral("ReconnexionAuto"), QStringLiteral("0"));
        Create();
        ASSERT_FALSE(Controller->Terminated());
    }
    void TearDown() override {
        // The front holds the controller by reference, so it is destroyed first.
        Front.reset();
        Controller.reset();
    }

    TWebFront& MakeFront(std::optional<QString> _RunAddress = std::nullopt,
                         std::optional<quint16> _RunPort = std::nullopt) {
        // The front takes the controller, an optional address and port as from the command line,
        // and the rig's clock. Start then serves whatever it is set to.
        Front = std::make_unique<TWebFront>(*Controller, _RunAddress, _RunPort, Clock);
        Front->Start();
        return *Front;
    }
    // The controller closed and built again on the same data, as at the next run.
    void Restart() {
        // Order matters: the front goes first, then the controller is closed with FormClose before
        // it is destroyed, then a new one is built on the same stored data.
        Front.reset();
        Controller->FormClose();
        Controller.reset();
        Create();
        ASSERT_FALSE(Controller->Terminated());
    }
    QString StoredRow() const {
        return Controller->DataModule()->GetParam(TMainController::WebAddressParam,
                                                  QStringLiteral("<none>"));
    }
    // The status of GET /api/state with _Code on what the front serves.
    int StateStatus(const QString& _Code) {
        // Listening reads "address:port". The field after the last colon is the port, which must
        // be the bound one, since requests to it succeed after asking for port 0.
        const QString port = Front->Listening().section(u':', -1);
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/state").arg(port)));
        request.setRawHeader("Authorization", "Bearer " + _Code.toLatin1());
        std::unique_ptr<QNetworkReply> reply(Net.get(request));
        EXPECT_TRUE(WaitUntil([&] { return reply->isFinished(); }));
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    std::unique_ptr<TWebFront> Front;
    QNetworkAccessManager Net;
};

TEST_F(WebFrontTest, StoredAddressIsServedAtOnceAndAtTheNextStart) {
    // With nothing stored there is no server. SetAddress trims the spaces, stores the row and
    // serves at once. After a restart the stored row is served again, and an empty address stops
    // serving and stores an empty row.
    TWebFront& front = MakeFront();
    EXPECT_EQ(front.Listening(), ""); // nothing stored: off
    EXPECT_EQ(front.Server(), nullptr);

    // Port 0 lets the system pick a free port, so the test does not collide with a busy one.
    ASSERT_TRUE(front.SetAddress(QStringLiteral(" 127.0.0.1:0 ")));
    EXPECT_EQ(StoredRow(), "127.0.0.1:0");
    ASSERT_TRUE(front.Listening().startsWith(QLatin1String("127.0.0.1:")));
    EXPECT_EQ(StateStatus(front.Codes().View), 200);

    Restart();
    EXPECT_EQ(Controller->StoredWebAddress(), "127.0.0.1:0");
    TWebFront& again = MakeFront();
    ASSERT_TRUE(again.Listening().startsWith(QLatin1String("127.0.0.1:")));
    EXPECT_EQ(StateStatus(again.Codes().Control), 200);

    ASSERT_TRUE(again.SetAddress(QString()));
    EXPECT_EQ(again.Listening(), "");
    EXPECT_EQ(again.Server(), nullptr);
    EXPECT_EQ(StoredRow(), "");
    EXPECT_TRUE(View.Errors.isEmpty()) << View.Errors.join(u'\n').toStdString();
}

TEST_F(WebFrontTest, AddressThatCannotBeServedIsSaidAndChangesNothing) {
    // A bare word, a port above 65535, unbracketed IPv6, a host name, a trailing slash and an
    // empty port.
    const char* const bad[] = {"web",   "127.0.0.1:65536", "::1:8080", "localhost:8080",
                               "8080/", "1.2.3.4:"};
    // Each value is tried two ways: stored by hand and then restarted, and typed into SetAddress
    // while a good address is served.
    for (const char* value : bad) {
        SCOPED_TRACE(value);
        // Stored by hand: said once at start, the page off, the row left as it is.
        Controller->DataModule()->SaveParam(TMainController::WebAddressParam,
                                            QString::fromLatin1(value));
        Restart();
        ASSERT_EQ(View.Errors.size(), 1);
        EXPECT_TRUE(View.Errors[0].contains(QString::fromLatin1(value)))
            << View.Errors[0].toStdString();
        EXPECT_EQ(Controller->StoredWebAddress(), value);
        TWebFront& front = MakeFront();
        EXPECT_EQ(front.Listening(), "");
        EXPECT_EQ(StoredRow(), value);
        View.Errors.clear();

        // Typed on the settings page: refused, said, nothing changed.
        ASSERT_TRUE(front.SetAddress(QStringLiteral("127.0.0.1:0")));
        const QString served = front.Listening();
        // SetAddress returns false and reports one error. The running server and the stored row
        // stay as they were.
        EXPECT_FALSE(front.SetAddress(QString::fromLatin1(value)));
        EXPECT_EQ(View.Errors.size(), 1);
        EXPECT_EQ(front.Listening(), served);
        EXPECT_EQ(StoredRow(), "127.0.0.1:0");
        View.Errors.clear();
    }
}

TEST_F(WebFrontTest, CommandLineHoldsTheRunWhileTheStoredAddressChanges) {
    // With an address and port from the command line, SetAddress stores the row for the next run.
    // The same server and listening address are kept.
    TWebFront& front = MakeFront(QStringLiteral("127.0.0.1"), 0);
    ASSERT_TRUE(front.HeldByCommandLine());
    const QString served = front.Listening();
    ASSERT_FALSE(served.isEmpty());
    TWebServer* server = front.Server();
    ASSERT_TRUE(front.SetAddress(QStringLiteral("127.0.0.1:1")));
    EXPECT_EQ(StoredRow(), "127.0.0.1:1"); // for the next run
    EXPECT_EQ(front.Listening(), served);
    EXPECT_EQ(front.Server(), server);
}

TEST_F(WebFrontTest, NewCodesEndTheOldOnesAtOnceServedOrNot) {
    // Codes exist and are stored even while off, and renewing changes both. Once served, the first
    // codes are refused and the second accepted. A renewal while serving refuses the second view
    // code at once and stores the new control code.
    TWebFront& front = MakeFront();
    // Off: the codes are there to show, and new ones are stored.
    const TWebCodes first = front.Codes();
    EXPECT_TRUE(TWebAccess::IsWellFormedCode(first.View));
    EXPECT_EQ(ReadRegistry(TWebAccess::ViewCodeSetting), first.View);
    front.RenewCodes();
    const TWebCodes second = front.Codes();
    EXPECT_NE(second.View, first.View);
    EXPECT_NE(second.Control, first.Control);

    ASSERT_TRUE(front.SetAddress(QStringLiteral("127.0.0.1:0")));
    EXPECT_EQ(StateStatus(first.Control), 401);
    EXPECT_EQ(StateStatus(second.View), 200);
    // Served: at once.
    front.RenewCodes();
    EXPECT_EQ(StateStatus(second.View), 401);
    EXPECT_EQ(StateStatus(front.Codes().View), 200);
    EXPECT_EQ(ReadRegistry(TWebAccess::ControlCodeSetting), front.Codes().Control);
}

TEST_F(WebFrontTest, HeadlessCommandAnswersInTheLog) {
    TWebFront& front = MakeFront();
    // The log writes to a temporary file, which is read back after the commands to check what each
    // one printed.
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    TEventLog log(out);
    const auto run = [&](const char* _Line) {
        return HeadlessWebCommand(front, log, QString::fromLatin1(_Line).split(u' '));
    };
    EXPECT_TRUE(run("web"));
    EXPECT_TRUE(run("web address 127.0.0.1:0"));
    EXPECT_TRUE(run("web codes"));
    const QString oldView = front.Codes().View;
    EXPECT_TRUE(run("web new-codes"));
    EXPECT_TRUE(run("web address off"));
    // Each malformed line returns false. The count of five lines below shows that none of them
    // wrote to the log.
    for (const char* malformed : {"web codes now", "web address", "web start", "web address 1 2"}) {
        EXPECT_FALSE(run(malformed)) << malformed;
    }
    std::rewind(out);
    QStringList lines;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, out) != nullptr) {
        // The field before the first tab is dropped, and the rest of the line is compared.
        lines.append(QString::fromUtf8(buffer).trimmed().section(u'\t', 1));
    }
    std::fclose(out);
    // Five lines for the five good commands: off, listening, the codes, the new codes, off again.
    ASSERT_EQ(lines.size(), 5) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], "web\toff");
    EXPECT_TRUE(lines[1].startsWith(QLatin1String("web\tlistening\t127.0.0.1:")))
        << lines[1].toStdString();
    // "web codes" printed the view code from before the renewal, and "new-codes" printed the new
    // pair.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("web\tcodes\t%1\t").arg(oldView)));
    EXPECT_EQ(lines[3],
              QStringLiteral("web\tcodes\t%1\t%2").arg(front.Codes().View, front.Codes().Control));
    EXPECT_NE(front.Codes().View, oldView);
    EXPECT_EQ(lines[4], "web\toff");
    // "web address off" also clears the stored row.
    EXPECT_EQ(StoredRow(), "");
}

} // namespace
