/*
 * Tests TFeedServer over loopback TCP with real QTcpSocket clients. The server plays one shared
 * TFeedPlayer run and sends each due line, ending in CR LF, to every connected client. It reports
 * lines that clients send through ClientLine. Some tests replace the player's clock and call Poll
 * by hand; others let it run on its own timers. WaitUntil spins the event loop until a condition
 * holds.
 */
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "feedserver/TDemoRace.h"
#include "feedserver/TFeedRecording.h"
#include "feedserver/TFeedServer.h"
#include "tests/feedserver/FeedTestSupport.h"
#include "tests/support/EventLoop.h"

void ExpectWellFormedDemoRace(const std::vector<QByteArray>& _Lines); // DemoRaceTest.cpp

namespace {

// A client on loopback that collects everything it receives.
struct TClient {
    // Every byte that arrives is appended to Received, so a check can compare the whole transcript
    // at once.
    explicit TClient(quint16 _Port) {
        QObject::connect(&Socket, &QTcpSocket::readyRead, [this] { Received += Socket.readAll(); });
        Socket.connectToHost(QHostAddress::LocalHost, _Port);
    }
    bool Has(const QByteArray& _Bytes) {
        return WaitUntil([&] { return Received.contains(_Bytes); });
    }
    QTcpSocket Socket;
    QByteArray Received;
};

// Splits a transcript on CR LF. It expects the transcript to end in CR LF and no line to hold a
// stray CR or LF.
std::vector<QByteArray> SplitCrLf(QByteArray _Wire) {
    std::vector<QByteArray> lines;
    EXPECT_TRUE(_Wire.endsWith("\r\n"));
    for (qsizetype i; (i = _Wire.indexOf("\r\n")) >= 0; _Wire.remove(0, i + 2)) {
        const QByteArray line = _Wire.first(i);
        EXPECT_FALSE(line.contains('\n') || line.contains('\r')) << line.constData();
        lines.push_back(line);
    }
    return lines;
}

// Waits until the server has closed this client and signalled Finished exactly once.
bool Closed(TClient& _Client, const int& _Finished) {
    return WaitUntil([&] {
        return _Client.Socket.state() == QAbstractSocket::UnconnectedState && _Finished == 1;
    });
}

} // namespace

TEST(FeedServer, StreamsTheDemoRaceToAClientThatAsksForIt) {
    const TFeedSchedule demo = TDemoRace::Schedule();
    TFeedServer server(demo, {1000.0, false, true});
    // The run is timed by hand: it must not end before the server has read the request.
    qint64 now = 0;
    server.Player().SetClock([&] { return now; });
    int finished = 0;
    QObject::connect(&server, &TFeedServer::Finished, [&] { ++finished; });
    QStringList clientLines;
    QObject::connect(&server, &TFeedServer::ClientLine,
                     [&](const QString&, const QString& _L) { clientLines << _L; });
    QString error;
    ASSERT_TRUE(server.Listen(0, &error)) << error.toStdString();
    ASSERT_NE(server.Port(), 0);

    TClient client(server.Port());
    ASSERT_TRUE(
        WaitUntil([&] { return client.Socket.state() == QAbstractSocket::ConnectedState; }));
    // The client's request lines must reach the server as two ClientLine signals without their CR
    // LF.
    client.Socket.write("$3\r\n$6\r\n");
    ASSERT_TRUE(WaitUntil([&] { return clientLines.size() == 2; }));
    EXPECT_EQ(clientLines, (QStringList{QStringLiteral("$3"), QStringLiteral("$6")}));

    // 30 s at a thousand times the speed, a millisecond at a time.
    for (now = 1; now <= TFeedPlayer::WallMs(demo.DurationMs, 1000.0); ++now) {
        server.Player().Poll();
    }
    // With once, the server closes the connection after the run.
    ASSERT_TRUE(Closed(client, finished));
    const QByteArray wire = client.Received;
    // Every line, in order, CR LF each, the accented names as single Windows-1252 bytes.
    EXPECT_EQ(wire, Wire(demo));
    ExpectWellFormedDemoRace(SplitCrLf(wire));
    EXPECT_TRUE(wire.contains("Finale \xC9lite Kart;"));
    EXPECT_FALSE(wire.contains("\xC3\x89")) << "no UTF-8 on the wire";
}

TEST(FeedServer, ReplaysARecordingByteForByte) {
    QString error;
    const auto rec =
        TFeedRecording::Parse("# marnox-feed recording\n"
                              "0\t*** RACE INFORMATION BEGIN ***\n"
                              "3\tZo\xC3\xAB \xE2\x82\xAC\\\\\\x01;a;0;0;0;0;RED FLAG;\n"
                              "3\t*** RACE INFORMATION END ***\n"
                              "900\tlast\n",
                              &error);
    ASSERT_TRUE(rec.has_value()) << error.toStdString();
    // On the real timers this time, fast.
    TFeedServer server(*rec, {1000.0, false, true});
    int finished = 0;
    QObject::connect(&server, &TFeedServer::Finished, [&] { ++finished; });
    ASSERT_TRUE(server.Listen(0, nullptr));
    TClient client(server.Port());
    ASSERT_TRUE(Closed(client, finished));
    EXPECT_EQ(client.Received, QByteArray("*** RACE INFORMATION BEGIN ***\r\n"
                                          "Zo\xEB \x80\\\x01;a;0;0;0;0;RED FLAG;\r\n"
                                          "*** RACE INFORMATION END ***\r\nlast\r\n"));
}

TEST(FeedServer, ClientsShareOneLiveRun) {
    // Default options: the player keeps its run here, and clients stay connected after it ends.
    TFeedServer server({{{0, "a"}, {1000, "b"}, {2000, "c"}}, 2000}, {});
    qint64 now = 0;
    server.Player().SetClock([&] { return now; });
    QStringList kinds;
    QObject::connect(&server, &TFeedServer::Log,
                     [&](const QString& _Kind, const QStringList&) { kinds << _Kind; });
    ASSERT_TRUE(server.Listen(0, nullptr));

    TClient first(server.Port());
    // A connection starts a run when none is going, and lines due at time 0 go out at once.
    ASSERT_TRUE(first.Has("a\r\n")) << "the first client starts the run";
    // A client joining mid-run gets only the lines sent after it joined, so it never sees a.
    TClient late(server.Port());
    ASSERT_TRUE(WaitUntil([&] { return server.ClientCount() == 2; }));
    now = 1000;
    server.Player().Poll();
    ASSERT_TRUE(late.Has("b\r\n"));
    now = 2000;
    server.Player().Poll();
    ASSERT_TRUE(late.Has("c\r\n"));
    EXPECT_FALSE(server.Player().IsRunning());

    // The run is over; clients stay, and the next one to connect starts a run for all.
    TClient next(server.Port());
    ASSERT_TRUE(next.Has("a\r\n"));
    ASSERT_TRUE(late.Has("c\r\na\r\n"));
    ASSERT_TRUE(first.Has("a\r\nb\r\nc\r\na\r\n"));
    EXPECT_EQ(first.Received, "a\r\nb\r\nc\r\na\r\n");
    EXPECT_EQ(late.Received, "b\r\nc\r\na\r\n");
    EXPECT_EQ(next.Received, "a\r\n");

    // The server drops a client that disconnects and logs it under the kind "disconnected".
    first.Socket.disconnectFromHost();
    ASSERT_TRUE(WaitUntil([&] { return server.ClientCount() == 2; }));
    EXPECT_TRUE(kinds.contains(QStringLiteral("disconnected")));
}

TEST(FeedServer, DiscardsAnOverlongClientLineAndReadsOn) {
    // The 60000 ms duration keeps the run from ending while the client writes.
    TFeedServer server({{{0, "a"}}, 60000}, {});
    QStringList lines;
    QObject::connect(&server, &TFeedServer::ClientLine,
                     [&](const QString&, const QString& _L) { lines << _L; });
    ASSERT_TRUE(server.Listen(0, nullptr));
    TClient client(server.Port());
    ASSERT_TRUE(client.Has("a\r\n"));
    // A line three times the limit is dropped whole without a ClientLine signal. The server keeps
    // reading, and it accepts $6 ended by a bare LF.
    client.Socket.write("$3\r\n" + QByteArray(3 * TFeedServer::MaxClientLineBytes, 'x') +
                        "\r\n$6\n");
    ASSERT_TRUE(WaitUntil([&] { return lines.contains(QStringLiteral("$6")); }));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("$3"), QStringLiteral("$6")}));
}
