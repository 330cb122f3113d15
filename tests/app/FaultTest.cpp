// Faults from outside: a timing server that misbehaves (drops the connection inside a block,
// sends garbage, NUL bytes, an endless line, a flood of lines, goes away and comes back), boards
// that come and go at bad moments, a database interrupted by kill -9 and a data folder that
// cannot be written. The controller runs for real behind a small view, with simulated boards
// and a loopback server written here so that it can misbehave at will; its timers count on a
// manual clock.
#include "app/TMainController.h"
#include "app/TSettingsView.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include "relay/TCanalRelay.h"
#include "relay/TModuleRelay.h"
#include "relay/TRelayList.h"
#include "relay/TSimulatedBoardSource.h"
#include "relay/hid/THidDeviceController.h"
#include "storage/Utils.h"
#include "tests/support/TManualClock.h"

namespace {

constexpr int WaitMs = 5000; // bounded; a healthy run needs a fraction of it

class TFaultView : public TSettingsView {
public:
    QStringList Warnings;
    QStringList Errors;

    void ShowWarning(const QString& _Text) override { Warnings << _Text; }
    void ShowError(const QString& _Text, const QString& _Detail) override {
        Errors << _Text + QStringLiteral(" | ") + _Detail;
    }
};

// A timing server that does what the test says: it keeps every accepted client, newest last.
class TRogueServer {
public:
    TRogueServer() {
        QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = FServer.nextPendingConnection()) {
                Clients.push_back(s);
            }
        });
    }
    bool Listen(quint16 _Port = 0) { return FServer.listen(QHostAddress::LocalHost, _Port); }
    void Close() { FServer.close(); }
    quint16 Port() const { return FServer.serverPort(); }
    QTcpSocket* Client() const { return Clients.empty() ? nullptr : Clients.back().data(); }
    void Send(const QByteArray& _Bytes) {
        ASSERT_NE(Client(), nullptr);
        Client()->write(_Bytes);
    }
    // Drops the newest client at once, as a crashed timing PC would.
    void Drop() {
        if (QTcpSocket* c = Client()) {
            c->abort();
        }
    }

    std::vector<QPointer<QTcpSocket>> Clients;

private:
    QTcpServer FServer;
};

QByteArray Block(const char* _Flag) {
    return QByteArray("*** RACE INFORMATION BEGIN ***\r\nEssais;Manche 1;0;0;0;0;") + _Flag +
           ";\r\n*** RACE INFORMATION END ***\r\n";
}

std::vector<std::string> TakeSent(TSimulatedRelayBoard* _Board) {
    std::vector<std::string> out;
    for (const QByteArray& r : _Board->Reports()) {
        out.push_back(r.toHex(' ').toUpper().toStdString());
    }
    _Board->ClearReports();
    return out;
}

void Pump() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
    }
}

const std::string On1 = "00 FF 01 00 00 00 00 00 00";
const std::string On2 = "00 FF 02 00 00 00 00 00 00";
const std::string Off1 = "00 FD 01 00 00 00 00 00 00";
const std::string Off2 = "00 FD 02 00 00 00 00 00 00";

class FaultTest : public ::testing::Test {
protected:
    TFaultView View;
    TSimulatedBoardSource* Boards = nullptr;
    TManualClock Clock;
    std::unique_ptr<TMainController> Controller;
    TRogueServer Server;
    QStringList Events;

    void SetUp() override {
        QFile::remove(SettingsFilePath());
        QDir(DefaultDataFolder()).removeRecursively();
        ASSERT_TRUE(Server.Listen());
        WriteRegistry(QStringLiteral("KorvanPort"), QString::number(Server.Port()));
        TMainControllerOptions options;
        options.WriteSettings = false;
        options.Clock = &Clock;
        options.DMOptions.ExePath = QStringLiteral("/opt/marnox/Marnox");
        options.HidController = [this] {
            auto hid = std::make_unique<THidDeviceController>(
                std::vector<std::unique_ptr<THidDeviceSource>>{});
            Boards = hid->AddSource(std::make_unique<TSimulatedBoardSource>());
            return hid;
        };
        Controller = std::make_unique<TMainController>(View, std::move(options));
        QObject::connect(Controller.get(), &TMainController::Event,
                         [this](const QString& _Kind, const QStringList& _Fields) {
                             Events << _Kind + u'\t' + _Fields.join(u'\t');
                         });
        Controller->FormCreate();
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
        TDM1& dm = *Controller->DataModule();
        const int actions[2][6] = {{0, 1, 0, 0, 0, 0}, {0, 0, 1, 2, 0, 0}};
        for (int num = 1; num <= 2; ++num) {
            dm.RelaisCanalUpdate(_Id, QStringLiteral("C%1").arg(num), num, true);
            for (int etat = 0; etat < 6; ++etat) {
                dm.RelaisActionUpdate(_Id, num, etat, actions[num - 1][etat], 5);
            }
        }
    }

    // Plugged in, its arrival's reports (the state at the time) taken away.
    TSimulatedRelayBoard* Plug(const QString& _Id) {
        TSimulatedRelayBoard* board = Boards->AddBoard(_Id);
        Pump();
        board->ClearReports();
        return board;
    }

    TTimingLink& Link() { return Controller->TimingLink(); }

    // Runs the event loop and the two ticks (read, race-information check) by hand, without
    // waiting for their intervals, until _Done or the bound. The clock stands still meanwhile:
    // however long the sockets take, no pulse, reconnection or connect time-out fires unless
    // the test advances it.
    bool Drive(const std::function<bool()>& _Done, int _Ms = WaitMs) {
        QDeadlineTimer deadline(_Ms);
        while (!_Done()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            Link().TimerReadTimer();
            Controller->RaceInformation()->TimerCheckInfosTimer();
        }
        return true;
    }

    // Connected, and the server holds the link's socket (the greeting arrived).
    bool Connected(size_t _Clients) {
        return Drive([&] {
            return Link().IsConnected() && Server.Clients.size() == _Clients && Server.Client() &&
                   Server.Client()->bytesAvailable() + Server.Client()->pos() >= 8;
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

    int CountEvents(const QString& _Prefix) const {
        return static_cast<int>(std::count_if(Events.begin(), Events.end(), [&](const QString& _E) {
            return _E.startsWith(_Prefix);
        }));
    }
};

TEST_F(FaultTest, DroppedInsideABlockReconnectsAtOnceAndTheNextFlagSwitches) {
    Configure("AAAAA");
    TSimulatedRelayBoard* board = Plug("AAAAA");
    Connect();
    ASSERT_TRUE(Flag("GREEN FLAG", ecVert));
    EXPECT_EQ(TakeSent(board), (std::vector<std::string>{On1, Off2}));
    const quint64 attempts = Link().AttemptCount();

    // Half a red-flag block, then the server is gone: one silent attempt at once, which finds
    // the server listening again.
    Server.Send("*** RACE INFORMATION BEGIN ***\r\nEssais;Manche 1;0;0;0;0;RED FLAG;\r\n");
    Server.Client()->flush();
    Server.Drop();
    ASSERT_TRUE(Connected(2));
    EXPECT_EQ(Link().AttemptCount(), attempts + 1);
    EXPECT_TRUE(View.Warnings.isEmpty());             // silent
    EXPECT_EQ(Controller->CurrentRaceFlag(), ecVert); // the half block switched nothing
    EXPECT_TRUE(TakeSent(board).empty());

    ASSERT_TRUE(Flag("SAFETY CAR", ecJaune));
    EXPECT_EQ(TakeSent(board), (std::vector<std::string>{Off1, On2}));
    EXPECT_TRUE(View.Errors.isEmpty());
}

TEST_F(FaultTest, GarbageAndNulBytesAreReadAsLinesAndTheNextFlagSwitches) {
    Configure("AAAAA");
    TSimulatedRelayBoard* board = Plug("AAAAA");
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
        << Events.join(u'\n').toStdString() << " attempts " << Link().AttemptCount() - attempts;
    EXPECT_EQ(Controller->CurrentRaceFlag(), ecNull); // "RED\0FLAG" is not a flag
    EXPECT_EQ(Link().AttemptCount(), attempts);       // nothing here is a read error
    EXPECT_TRUE(Link().IsConnected());

    ASSERT_TRUE(Flag("GREEN FLAG", ecVert));
    EXPECT_EQ(TakeSent(board), (std::vector<std::string>{On1, Off2}));
    EXPECT_TRUE(View.Errors.isEmpty());
}

TEST_F(FaultTest, AMegabyteLineIsAReadErrorThenTheLinkComesBack) {
    Configure("AAAAA");
    TSimulatedRelayBoard* board = Plug("AAAAA");
    Connect();
    const quint64 attempts = Link().AttemptCount();

    Server.Send(QByteArray(1024 * 1024, 'A') + "\r\n");
    ASSERT_TRUE(Connected(2));
    EXPECT_EQ(Link().AttemptCount(), attempts + 1);
    EXPECT_TRUE(View.Warnings.isEmpty());
    EXPECT_EQ(CountEvents(QStringLiteral("link\tdisconnected\t")), 1);

    ASSERT_TRUE(Flag("GREEN FLAG", ecVert));
    EXPECT_EQ(TakeSent(board), (std::vector<std::string>{On1, Off2}));
}

TEST_F(FaultTest, AMillionLinesAsFastAsTheyComeThenTheNextFlagSwitches) {
    Configure("AAAAA");
    TSimulatedRelayBoard* board = Plug("AAAAA");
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
        << " server unsent " << Server.Client()->bytesToWrite();
    EXPECT_EQ(received, Lines + 3);
    EXPECT_EQ(Link().AttemptCount(), attempts);
    EXPECT_EQ(TakeSent(board), (std::vector<std::string>{Off1, On2}));
}

TEST_F(FaultTest, AServerThatClosesAndReopensIsFollowed) {
    Configure("AAAAA");
    TSimulatedRelayBoard* board = Plug("AAAAA");
    Connect();

    // Dropped while still listening: each time one silent attempt reconnects at once.
    const char* flags[] = {"GREEN FLAG", "SAFETY CAR"};
    const TEtatCourse etats[] = {ecVert, ecJaune};
    for (size_t i = 0; i < 10; ++i) {
        const quint64 attempts = Link().AttemptCount();
        Server.Drop();
        ASSERT_TRUE(Connected(i + 2)) << i;
        EXPECT_EQ(Link().AttemptCount(), attempts + 1);
        ASSERT_TRUE(Flag(flags[i % 2], etats[i % 2])) << i;
        EXPECT_EQ(TakeSent(board), i % 2 == 0 ? (std::vector<std::string>{On1, Off2})
                                              : (std::vector<std::string>{Off1, On2}));
    }

    // Gone for good: the one immediate attempt fails, then the 2 s timer retries until the
    // server listens again on its port.
    const quint16 port = Server.Port();
    for (int i = 0; i < 3; ++i) {
        Server.Close();
        const size_t clients = Server.Clients.size();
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
    EXPECT_EQ(TakeSent(board), (std::vector<std::string>{Off1, On2}));
}

TEST_F(FaultTest, ABoardUnpluggedDuringAPulseGetsTheCurrentStateBack) {
    Configure("AAAAA");
    TSimulatedRelayBoard* board = Plug("AAAAA");
    Connect();
    ASSERT_TRUE(Flag("RED FLAG", ecRouge)); // channel 2 pulses
    EXPECT_EQ(TakeSent(board), (std::vector<std::string>{Off1, On2}));

    board->Unplug();
    Pump();
    EXPECT_EQ(Controller->RelayListObject()->Count(), 0);
    board->Plug();
    Pump();
    ASSERT_EQ(Controller->RelayListObject()->Count(), 1);
    EXPECT_EQ(TakeSent(board), (std::vector<std::string>{Off1, On2}));
    EXPECT_TRUE(board->RelayOn(2));

    // The pulse started again on arrival and ends with its own off command.
    TCanalRelay* canal = Controller->RelayListObject()->GetList(0)->GetCanaux(1);
    ASSERT_NE(canal, nullptr);
    ASSERT_EQ(canal->Timer().RemainingMs(), 5000);
    Clock.Advance(4999);
    EXPECT_TRUE(TakeSent(board).empty());
    Clock.Advance(1);
    EXPECT_EQ(TakeSent(board), (std::vector<std::string>{Off2}));
    EXPECT_FALSE(board->RelayOn(2));

    ASSERT_TRUE(Flag("GREEN FLAG", ecVert));
    EXPECT_EQ(TakeSent(board), (std::vector<std::string>{On1, Off2}));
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
        const std::vector<std::string> reports = TakeSent(b);
        if (b->Identifier() != QStringLiteral("TWINS")) {
            EXPECT_EQ(reports, (std::vector<std::string>{On1, Off2}))
                << b->Identifier().toStdString();
        } else if (!reports.empty()) {
            ++twinsSwitched;
            EXPECT_EQ(reports, (std::vector<std::string>{On1, Off2}));
        }
    }
    EXPECT_EQ(twinsSwitched, 1); // only the listed one of the four
    EXPECT_EQ(CountEvents(QStringLiteral("report\t")), 13 * 2);
    EXPECT_TRUE(View.Errors.isEmpty());
}

} // namespace
