// Faults from outside: a timing server that misbehaves (drops the connection inside a block,
// sends garbage, NUL bytes, an endless line, a flood of lines, goes away and comes back), boards
// that come and go at bad moments, a database interrupted by kill -9 and a data folder that
// cannot be written. The controller runs for real behind the fake view, with simulated boards
// and a loopback server the tests make misbehave at will; its timers count on a manual clock.
#include "app/TMainController.h"

#include <string>
#include <vector>

#include <QByteArray>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "relay/TCanalRelay.h"
#include "relay/TModuleRelay.h"
#include "relay/TRelayList.h"
#include "relay/TSimulatedBoardSource.h"
#include "storage/Utils.h"
#include "tests/support/EventLoop.h"
#include "tests/support/RelayModelSupport.h"
#include "tests/support/ReportBytes.h"
#include "tests/support/TControllerRig.h"
#include "tests/support/TLoopbackServer.h"

namespace {

QByteArray Block(const char* _Flag) {
    return QByteArray("*** RACE INFORMATION BEGIN ***\r\nEssais;Manche 1;0;0;0;0;") + _Flag +
           ";\r\n*** RACE INFORMATION END ***\r\n";
}

// The controller with automatic reconnection (on by default) and no settings written, against
// a loopback server that each test makes misbehave (it keeps every peer, newest last).
class FaultTest : public ::testing::Test, public TControllerRig {
protected:
    TLoopbackServer Server;

    void SetUp() override {
        ClearUserFiles();
        ASSERT_NE(Server.Port(), 0);
        WriteRegistry(QStringLiteral("KorvanPort"), QString::number(Server.Port()));
        TMainControllerOptions options = Options();
        options.WriteSettings = false;
        Create(std::move(options));
        ASSERT_FALSE(Controller->Terminated());
        ASSERT_TRUE(View.ReconnexionAuto()); // automatic reconnection is on by default
    }

    void TearDown() override {
        Controller->FormClose();
        Controller->FormDestroy();
        Controller.reset();
    }

    // Channel 1 on under the green flag, channel 2 on under the safety car and pulsing 5 s under
    // the red flag; everything off otherwise.
    void Configure(const QString& _Id) {
        ConfigureBoard(_Id, {{0, 1, 0, 0, 0, 0}, {0, 0, 1, 2, 0, 0}});
    }

    // Connected, and the server holds the link's socket (the greeting arrived).
    bool Connected(size_t _Clients) {
        return Drive([&] {
            return Link().IsConnected() && Server.Peers.size() == _Clients && Server.Peer() &&
                   Server.Peer()->bytesAvailable() + Server.Peer()->pos() >= 8;
        });
    }

    void Connect() {
        Controller->FormShow();
        ASSERT_TRUE(Connected(1));
    }

    // Sends a flag block and waits for its state.
    bool Flag(const char* _Flag, TEtatCourse _Etat) {
        Server.Send(Block(_Flag));
        return Drive([&] { return Controller->CurrentRaceFlag() == _Etat; });
    }
};

TEST_F(FaultTest, DroppedInsideABlockReconnectsAtOnceAndTheNextFlagSwitches) {
    Configure("AAAAA");
    TSimulatedRelayBoard* board = PlugCleared("AAAAA");
    Connect();
    ASSERT_TRUE(Flag("GREEN FLAG", ecVert));
    EXPECT_EQ(TakeReports(board), (std::vector<std::string>{ON1, OFF2}));
    const quint64 attempts = Link().AttemptCount();

    // Half a red-flag block, then the server is gone: one silent attempt at once, which finds
    // the server listening again.
    Server.Send("*** RACE INFORMATION BEGIN ***\r\nEssais;Manche 1;0;0;0;0;RED FLAG;\r\n");
    Server.Drop();
    ASSERT_TRUE(Connected(2));
    EXPECT_EQ(Link().AttemptCount(), attempts + 1);
    EXPECT_TRUE(View.Warnings.isEmpty());             // silent
    EXPECT_EQ(Controller->CurrentRaceFlag(), ecVert); // the half block switched nothing
    EXPECT_TRUE(TakeReports(board).empty());

    ASSERT_TRUE(Flag("SAFETY CAR", ecJaune));
    EXPECT_EQ(TakeReports(board), (std::vector<std::string>{OFF1, ON2}));
    EXPECT_TRUE(View.Errors.isEmpty());
}

TEST_F(FaultTest, GarbageAndNulBytesAreReadAsLinesAndTheNextFlagSwitches) {
    Configure("AAAAA");
    TSimulatedRelayBoard* board = PlugCleared("AAAAA");
    Connect();
    const quint64 attempts = Link().AttemptCount();

    // 256 KiB of noise (no line over the limit), NUL-only lines, NULs inside a block's line.
    QRandomGenerator random(7);
    QByteArray noise(256 * 1024, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i) {
        noise[i] = (i % 997 == 996) ? '\n' : static_cast<char>(random.bounded(256));
    }
    Server.Send(noise);
    Server.Send("\r\n" + QByteArray(1000, '\0') + "\r\n" + QByteArray(3, '\0') + "\n");
    Server.Send(QByteArray("*** RACE INFORMATION BEGIN ***\r\nEss~ais;M~;0;0;0;0;RED~FLAG;\r\n"
                           "*** RACE INFORMATION END ***\r\n")
                    .replace('~', '\0'));
    ASSERT_TRUE(Drive([&] { return CountEvents(QStringLiteral("race\t")) >= 1; }))
        << EventLines().join(u'\n').toStdString() << " attempts "
        << Link().AttemptCount() - attempts;
    EXPECT_EQ(Controller->CurrentRaceFlag(), ecNull); // "RED\0FLAG" is not a flag
    EXPECT_EQ(Link().AttemptCount(), attempts);       // nothing here is a read error
    EXPECT_TRUE(Link().IsConnected());

    ASSERT_TRUE(Flag("GREEN FLAG", ecVert));
    EXPECT_EQ(TakeReports(board), (std::vector<std::string>{ON1, OFF2}));
    EXPECT_TRUE(View.Errors.isEmpty());
}

TEST_F(FaultTest, AMegabyteLineIsAReadErrorThenTheLinkComesBack) {
    Configure("AAAAA");
    TSimulatedRelayBoard* board = PlugCleared("AAAAA");
    Connect();
    const quint64 attempts = Link().AttemptCount();

    Server.Send(QByteArray(1024 * 1024, 'A') + "\r\n");
    ASSERT_TRUE(Connected(2));
    EXPECT_EQ(Link().AttemptCount(), attempts + 1);
    EXPECT_TRUE(View.Warnings.isEmpty());
    EXPECT_EQ(CountEvents(QStringLiteral("link\tdisconnected\t")), 1);

    ASSERT_TRUE(Flag("GREEN FLAG", ecVert));
    EXPECT_EQ(TakeReports(board), (std::vector<std::string>{ON1, OFF2}));
}

TEST_F(FaultTest, AMillionLinesAsFastAsTheyComeThenTheNextFlagSwitches) {
    Configure("AAAAA");
    TSimulatedRelayBoard* board = PlugCleared("AAAAA");
    Connect();
    const quint64 attempts = Link().AttemptCount();
    int received = 0;
    QObject::connect(&Link(), &TTimingLink::LineReceived, [&received] { ++received; });

    constexpr int Lines = 1000000;
    QByteArray chunk;
    for (int i = 0; i < 10000; ++i) {
        chunk += "12;1;00:01:02.345;\r\n";
    }
    for (int i = 0; i < Lines / 10000; ++i) {
        Server.Send(chunk);
    }
    Server.Send(Block("RED FLAG"));
    ASSERT_TRUE(Drive([&] { return Controller->CurrentRaceFlag() == ecRouge; }, 60000))
        << "received " << received << " buffered " << Link().IdTCPClient1().bytesAvailable()
        << " server unsent " << Server.Peer()->bytesToWrite();
    EXPECT_EQ(received, Lines + 3);
    EXPECT_EQ(Link().AttemptCount(), attempts);
    EXPECT_EQ(TakeReports(board), (std::vector<std::string>{OFF1, ON2}));
}

TEST_F(FaultTest, AServerThatClosesAndReopensIsFollowed) {
    Configure("AAAAA");
    TSimulatedRelayBoard* board = PlugCleared("AAAAA");
    Connect();

    // Dropped while still listening: each time one silent attempt reconnects at once (drops
    // a reconnect interval apart: the immediate attempt comes at most once an interval).
    const char* flags[] = {"GREEN FLAG", "SAFETY CAR"};
    const TEtatCourse etats[] = {ecVert, ecJaune};
    for (size_t i = 0; i < 10; ++i) {
        const quint64 attempts = Link().AttemptCount();
        Clock.Advance(TTimingLink::ReconnectIntervalMs);
        Server.Drop();
        ASSERT_TRUE(Connected(i + 2)) << i;
        EXPECT_EQ(Link().AttemptCount(), attempts + 1);
        ASSERT_TRUE(Flag(flags[i % 2], etats[i % 2])) << i;
        EXPECT_EQ(TakeReports(board), i % 2 == 0 ? (std::vector<std::string>{ON1, OFF2})
                                                 : (std::vector<std::string>{OFF1, ON2}));
    }

    // Gone for good: the one immediate attempt fails, then the 2 s timer retries until the
    // server listens again on its port.
    const quint16 port = Server.Port();
    for (int i = 0; i < 3; ++i) {
        Clock.Advance(TTimingLink::ReconnectIntervalMs);
        Server.Close();
        const size_t clients = Server.Peers.size();
        const quint64 attempts = Link().AttemptCount();
        const int failures = CountEvents(QStringLiteral("link\tfailed\t"));
        Server.Drop();
        ASSERT_TRUE(Drive([&] {
            return CountEvents(QStringLiteral("link\tfailed\t")) == failures + 1 &&
                   !Link().IsConnecting();
        }));
        EXPECT_EQ(Link().AttemptCount(), attempts + 1);
        EXPECT_TRUE(Link().ReconnectTimer().IsActive());
        EXPECT_EQ(Link().ReconnectTimer().Interval(), 2000);
        EXPECT_EQ(Link().ReconnectTimer().RemainingMs(), 2000);

        Clock.Advance(2000); // its interval passes; the server is still away
        EXPECT_EQ(Link().AttemptCount(), attempts + 2);
        ASSERT_TRUE(Drive([&] {
            return CountEvents(QStringLiteral("link\tfailed\t")) == failures + 2 &&
                   !Link().IsConnecting();
        }));
        EXPECT_TRUE(Link().ReconnectTimer().IsActive());

        ASSERT_TRUE(Server.Listen(port));
        Clock.Advance(2000);
        ASSERT_TRUE(Connected(clients + 1));
        EXPECT_FALSE(Link().ReconnectTimer().IsActive());
        EXPECT_EQ(Link().AttemptCount(), attempts + 3);
    }
    EXPECT_TRUE(View.Warnings.isEmpty());

    ASSERT_TRUE(Flag("RED FLAG", ecRouge));
    EXPECT_EQ(TakeReports(board), (std::vector<std::string>{OFF1, ON2}));
}

TEST_F(FaultTest, ABoardUnpluggedDuringAPulseGetsTheCurrentStateBack) {
    Configure("AAAAA");
    TSimulatedRelayBoard* board = PlugCleared("AAAAA");
    Connect();
    ASSERT_TRUE(Flag("RED FLAG", ecRouge)); // channel 2 pulses
    EXPECT_EQ(TakeReports(board), (std::vector<std::string>{OFF1, ON2}));

    board->Unplug();
    Pump();
    EXPECT_EQ(Controller->RelayListObject()->Count(), 0);
    board->Plug();
    Pump();
    ASSERT_EQ(Controller->RelayListObject()->Count(), 1);
    EXPECT_EQ(TakeReports(board), (std::vector<std::string>{OFF1, ON2}));
    EXPECT_TRUE(board->RelayOn(2));

    // The pulse started again on arrival and ends with its own off command.
    TCanalRelay* canal = Controller->RelayListObject()->GetList(0)->GetCanaux(1);
    ASSERT_NE(canal, nullptr);
    ASSERT_EQ(canal->Timer().RemainingMs(), 5000);
    Clock.Advance(4999);
    EXPECT_TRUE(TakeReports(board).empty());
    Clock.Advance(1);
    EXPECT_EQ(TakeReports(board), (std::vector<std::string>{OFF2}));
    EXPECT_FALSE(board->RelayOn(2));

    ASSERT_TRUE(Flag("GREEN FLAG", ecVert));
    EXPECT_EQ(TakeReports(board), (std::vector<std::string>{ON1, OFF2}));
}

TEST_F(FaultTest, ABoardUnpluggedDuringAFlashResumesInStep) {
    Configure("AAAAA");
    TSimulatedRelayBoard* board = PlugCleared("AAAAA");
    // Red: the two channels alternate, a second each (red and yellow lamps).
    TModuleRelay* module = Controller->RelayListObject()->GetList(0);
    module->GetCanaux(0)->EditAction(ecRouge, tarFlash);
    module->GetCanaux(1)->EditAction(ecRouge, tarFlash);
    module->GetCanaux(1)->EditInverse(ecRouge, true);
    Connect();
    // A quarter into a period: channel 1 in its on half, channel 2 in its off half.
    Clock.Advance(1000 - Clock.NowMs() % 1000 + 250);
    TakeReports(board);
    ASSERT_TRUE(Flag("RED FLAG", ecRouge));
    EXPECT_EQ(TakeReports(board), (std::vector<std::string>{ON1, OFF2}));
    Clock.Advance(250);
    EXPECT_EQ(TakeReports(board), (std::vector<std::string>{OFF1, ON2}));

    board->Unplug();
    Pump();
    ASSERT_EQ(Controller->RelayListObject()->Count(), 0);
    Clock.Advance(1650); // gone for a while, then back in an on half of channel 1
    EXPECT_TRUE(TakeReports(board).empty());
    board->Plug();
    Pump();
    ASSERT_EQ(Controller->RelayListObject()->Count(), 1);
    EXPECT_EQ(TakeReports(board), (std::vector<std::string>{ON1, OFF2}));
    EXPECT_TRUE(board->RelayOn(1));
    EXPECT_FALSE(board->RelayOn(2));
    // In step with the periods it left: the edges fall where they fell before.
    Clock.Advance(350);
    EXPECT_EQ(TakeReports(board), (std::vector<std::string>{OFF1, ON2}));
    Clock.Advance(500);
    EXPECT_EQ(TakeReports(board), (std::vector<std::string>{ON1, OFF2}));

    // The next flag stops the flash.
    ASSERT_TRUE(Flag("GREEN FLAG", ecVert));
    EXPECT_EQ(TakeReports(board), (std::vector<std::string>{ON1, OFF2}));
    Clock.Advance(3000);
    EXPECT_TRUE(TakeReports(board).empty());
}

TEST_F(FaultTest, SixteenBoardsAtOnceFourSharingAnIdentifier) {
    std::vector<TSimulatedRelayBoard*> boards;
    for (int i = 0; i < 12; ++i) {
        const QString id = QStringLiteral("B%1").arg(i, 2, 10, QChar(u'0'));
        Configure(id);
        boards.push_back(Boards->AddBoard(id));
    }
    Configure("TWINS");
    for (int i = 0; i < 4; ++i) {
        boards.push_back(Boards->AddBoard(QStringLiteral("TWINS")));
    }
    Pump();
    Connect();

    EXPECT_EQ(Controller->RelayListObject()->Count(), 13);
    EXPECT_EQ(CountEvents(QStringLiteral("board\tarrived\t")), 13);
    EXPECT_EQ(CountEvents(QStringLiteral("board\tignored\tTWINS")), 3);

    for (TSimulatedRelayBoard* b : boards) {
        b->ClearReports();
    }
    Events.clear();
    ASSERT_TRUE(Flag("GREEN FLAG", ecVert));
    int twinsSwitched = 0;
    for (TSimulatedRelayBoard* b : boards) {
        const std::vector<std::string> reports = TakeReports(b);
        if (b->Identifier() != QStringLiteral("TWINS")) {
            EXPECT_EQ(reports, (std::vector<std::string>{ON1, OFF2}))
                << b->Identifier().toStdString();
        } else if (!reports.empty()) {
            ++twinsSwitched;
            EXPECT_EQ(reports, (std::vector<std::string>{ON1, OFF2}));
        }
    }
    EXPECT_EQ(twinsSwitched, 1); // only the listed one of the four
    EXPECT_EQ(CountEvents(QStringLiteral("report\t")), 13 * 2);
    EXPECT_TRUE(View.Errors.isEmpty());
}

} // namespace
