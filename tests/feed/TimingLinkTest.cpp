// The timing link against real sockets on 127.0.0.1. Its timers count on a manual clock: a tick
// comes from advancing it (or from calling the handler directly), never from waiting; the
// event loop runs only to move bytes and to settle connection attempts.
#include "feed/TTimingLink.h"
#include "feed/TTimingLinkSettings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include "tests/support/EventLoop.h"
#include "tests/support/NeverAcceptingListener.h"
#include "tests/support/TClosedPort.h"
#include "tests/support/TLoopbackServer.h"
#include "tests/support/TManualClock.h"

// Readable failure output for QString and QStringList.
inline void PrintTo(const QString& _S, std::ostream* _Os) {
    *_Os << '"' << _S.toStdString() << '"';
}

namespace {

constexpr int WaitMs = 5000;

bool WaitFor(const std::function<bool()>& _Cond) {
    return WaitUntil(_Cond, WaitMs);
}

class TFakeSettings : public TTimingLinkSettings {
public:
    QString Ip = QStringLiteral("127.0.0.1");
    double PortValue = 0;
    bool Reconnect = false;
    QString LangValue = QStringLiteral("en");

    QString KorvanIP() const override { return Ip; }
    double KorvanPort() const override { return PortValue; }
    bool ReconnexionAuto() const override { return Reconnect; }
    QString Lang() const override { return LangValue; }
};

// Everything the window and the controller would see.
struct TRecorder {
    QStringList Lines;
    QStringList Messages;
    QStringList Captions;
    int Clears = 0;
    int Connected = 0;
    int Disconnected = 0;
    int Failed = 0;

    explicit TRecorder(TTimingLink& _Link) {
        QObject::connect(&_Link, &TTimingLink::LineReceived,
                         [this](const QString& _L) { Lines << _L; });
        QObject::connect(&_Link, &TTimingLink::ShowFailureMessage,
                         [this](const QString& _M) { Messages << _M; });
        QObject::connect(&_Link, &TTimingLink::ButtonCaptionChanged,
                         [this](const QString& _C) { Captions << _C; });
        QObject::connect(&_Link, &TTimingLink::ClearRaceDisplay, [this] { ++Clears; });
        QObject::connect(&_Link, &TTimingLink::LinkConnected, [this] { ++Connected; });
        QObject::connect(&_Link, &TTimingLink::LinkDisconnected, [this] { ++Disconnected; });
        QObject::connect(&_Link, &TTimingLink::LinkFailed, [this] { ++Failed; });
    }
    int Attempts() const { return Connected + Failed; }
};

class TimingLinkTest : public ::testing::Test {
protected:
    TFakeSettings Settings;
    TLoopbackServer Server; // the timing software's side
    TClosedPort Closed;     // a port where nothing listens
    TManualClock Clock;
    std::unique_ptr<TTimingLink> Link = std::make_unique<TTimingLink>(Settings, Clock);
    std::unique_ptr<TRecorder> Rec = std::make_unique<TRecorder>(*Link);

    void SetUp() override {
        ASSERT_NE(Server.Port(), 0);
        ASSERT_NE(Closed.Port(), 0);
        Settings.PortValue = Server.Port();
    }

    // A fresh link, as the program has after start-up.
    void NewLink() {
        Rec.reset();
        Link = std::make_unique<TTimingLink>(Settings, Clock);
        Rec = std::make_unique<TRecorder>(*Link);
    }

    void Settle() {
        ASSERT_TRUE(WaitFor([&] { return !Link->IsConnecting(); }));
    }

    // Connects and returns the server's side of the new connection.
    QTcpSocket* ConnectLink() {
        const std::size_t peers = Server.Peers.size();
        Link->ToggleConnection(true);
        Settle();
        EXPECT_TRUE(Link->IsConnected());
        return Server.WaitPeer(peers);
    }

    // Sends bytes and waits until the link's socket holds them all.
    void Feed(QTcpSocket* _Peer, const QByteArray& _Bytes) {
        const qint64 before = Link->IdTCPClient1().bytesAvailable();
        TLoopbackServer::Send(_Peer, _Bytes);
        ASSERT_TRUE(WaitFor(
            [&] { return Link->IdTCPClient1().bytesAvailable() >= before + _Bytes.size(); }));
    }
};

TEST(TimingLinkTexts, CaptionsAndFailureMessageFollowLang) {
    struct Case {
        const char* lang;
        const char* connect;
        const char* disconnect;
        const char* failure;
    };
    const Case cases[] = {
        {"fr", "CONNECTER", "DECONNECTER", "Connexion au logiciel de Chrono impossible"},
        {"en", "CONNECT", "DISCONNECT", "Can't connect to Timing software"},
        {"FR", "CONNECT", "DISCONNECT", "Can't connect to Timing software"},
        {"", "CONNECT", "DISCONNECT", "Can't connect to Timing software"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        EXPECT_EQ(TTimingLink::ConnectCaption(c.lang), c.connect);
        EXPECT_EQ(TTimingLink::DisconnectCaption(c.lang), c.disconnect);
        EXPECT_EQ(TTimingLink::FailureText(c.lang), c.failure);
    }
}

TEST(TimingLinkTexts, IndicatorColoursOfBothStates) {
    EXPECT_EQ(TTimingLink::IndicatorColours(true).Fill, 0xFFADFF2Fu);
    EXPECT_EQ(TTimingLink::IndicatorColours(true).Font, 0xFF000000u);
    EXPECT_EQ(TTimingLink::IndicatorColours(false).Fill, 0xFFFF0000u);
    EXPECT_EQ(TTimingLink::IndicatorColours(false).Font, 0xFFFFFFFFu);
}

TEST(KorvanIPFilter, KeepsDigitsAndDotOnlyAmongTypedCharacters) {
    struct Case {
        const char16_t* text;
        Qt::KeyboardModifiers mods;
        bool passes;
    };
    const Case cases[] = {
        {u"0", Qt::NoModifier, true},
        {u"9", Qt::KeypadModifier, true},
        {u".", Qt::NoModifier, true},
        {u"a", Qt::NoModifier, false},
        {u",", Qt::NoModifier, false},
        {u" ", Qt::NoModifier, false},
        {u"A", Qt::ShiftModifier, false},
        {u"\u0663", Qt::NoModifier, false}, // Arabic-Indic three: not an ASCII digit
        {u"\u00E9", Qt::NoModifier, false},
        {u"", Qt::NoModifier, true},       // arrows, Delete
        {u"\b", Qt::NoModifier, true},     // Backspace
        {u"\r", Qt::NoModifier, true},     // Enter
        {u"\x7f", Qt::NoModifier, true},   // Delete on some platforms
        {u"v", Qt::ControlModifier, true}, // paste
        {u"x", Qt::AltModifier, true},
        {u"@", Qt::ControlModifier | Qt::AltModifier, true},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(KorvanIPKeyAccepted(text, c.mods), c.passes)
            << text.toStdString() << " mods " << int(c.mods);
    }
}

TEST(KorvanHost, AnIPv4AddressOrAHostNameOfAtMost253Characters) {
    const QString label63(63, u'a');
    const QString longest = QStringList(4, label63).join(u'.').left(253); // 63.63.63.61
    struct Case {
        QString host;
        bool valid;
    };
    const Case cases[] = {
        {"127.0.0.1", true},
        {"192.168.1.20", true},
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"010.000.001.001", true},
        {"timing-pc", true},
        {"timing.local", true},
        {"timing.local.", true},
        {"TIMING-PC2.example.com", true},
        {"1-2", true},
        {label63, true},
        {longest, true},
        {longest + "a", false}, // 254 characters
        {longest + ".", false},
        {QString(1024 * 1024, u'a'), false},
        {label63 + "a.local", false},
        {"", false},
        {" 127.0.0.1", false},
        {"127.0.0.1 ", false},
        {"256.0.0.1", false},
        {"1.2.3", false},
        {"1.2.3.4.5", false},
        {"1..3.4", false},
        {"1.2.3.4.", false},
        {"1234.0.0.1", false},
        {"-timing", false},
        {"timing-", false},
        {"timing..local", false},
        {".timing", false},
        {".", false},
        {"timing_pc", false},
        {"timing pc", false},
        {"t\u00e9l\u00e9", false},
        {"::1", false},
        {"127.0.0.1:14000", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidKorvanHost(c.host), c.valid) << c.host.left(80).toStdString();
    }
}

TEST_F(TimingLinkTest, StartsIdleWithTheTimersOfTheStateTable) {
    EXPECT_FALSE(Link->IsConnected());
    EXPECT_FALSE(Link->IndicatorConnected());
    EXPECT_EQ(Link->ButtonCaption(), "CONNEXION");
    EXPECT_FALSE(Link->ReadTimer().IsActive());
    EXPECT_FALSE(Link->ReconnectTimer().IsActive());
    EXPECT_EQ(Link->ReadTimer().Interval(), 100);
    EXPECT_EQ(Link->ReconnectTimer().Interval(), 2000);
    EXPECT_EQ(Link->ConnectTimeoutMs(), 1000);
}

TEST_F(TimingLinkTest, ConnectSendsTheGreetingOnceAndDisconnectRestoresIdle) {
    Settings.PortValue = Server.Port() + 0.9; // truncated, not rounded
    Settings.Reconnect = true;
    Link->UpdateReconnectTimer();
    ASSERT_TRUE(Link->ReconnectTimer().IsActive());

    Link->ToggleConnection(false);
    EXPECT_EQ(Link->ButtonCaption(), "DISCONNECT"); // set as the attempt starts
    EXPECT_TRUE(Link->IsConnecting());
    Settle();

    ASSERT_TRUE(Link->IsConnected());
    EXPECT_EQ(Link->Port(), Server.Port());
    EXPECT_TRUE(Link->IndicatorConnected());
    EXPECT_TRUE(Link->ReadTimer().IsActive());
    EXPECT_FALSE(Link->ReconnectTimer().IsActive());
    EXPECT_EQ(Rec->Connected, 1);
    QTcpSocket* peer = Server.WaitPeer(0);
    ASSERT_NE(peer, nullptr);

    // The operator's click while connected.
    Link->ToggleConnection(false);
    EXPECT_FALSE(Link->IsConnected());
    EXPECT_EQ(Link->ButtonCaption(), "CONNECT");
    EXPECT_FALSE(Link->IndicatorConnected());
    EXPECT_GE(Rec->Clears, 1);
    EXPECT_EQ(Rec->Disconnected, 1);
    EXPECT_FALSE(Link->ReadTimer().IsActive());
    EXPECT_TRUE(Link->ReconnectTimer().IsActive()); // retrying, as the check box says
    EXPECT_TRUE(Rec->Messages.isEmpty());

    // Everything the server got over the whole connection: exactly the two lines.
    ASSERT_TRUE(WaitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(peer->readAll(), QByteArray("$3\r\n$6\r\n"));
    EXPECT_EQ(Rec->Captions, QStringList({"DISCONNECT", "CONNECT"}));
}

TEST_F(TimingLinkTest, EveryConnectionGetsTheGreetingInFrench) {
    Settings.LangValue = QStringLiteral("fr");
    for (std::size_t i = 0; i < 2; ++i) {
        QTcpSocket* peer = ConnectLink();
        ASSERT_NE(peer, nullptr);
        EXPECT_EQ(Link->ButtonCaption(), "DECONNECTER");
        ASSERT_TRUE(WaitFor([&] { return peer->bytesAvailable() >= 8; }));
        EXPECT_EQ(peer->readAll(), QByteArray("$3\r\n$6\r\n"));
        Link->ToggleConnection(true);
        EXPECT_EQ(Link->ButtonCaption(), "CONNECTER");
    }
}

TEST_F(TimingLinkTest, ReadTickTrimsAndDecodesEveryCompleteLine) {
    QTcpSocket* peer = ConnectLink();
    ASSERT_NE(peer, nullptr);
    Feed(peer, QByteArray("  alpha \r\n"       // CR LF, spaces around
                          "\tbeta\x01\n"       // LF only, control characters trimmed
                          "\x80 \xE9t\xE9\r\n" // Windows-1252
                          "\xA0x\xA0\n"        // no-break space is not trimmed
                          " \t \r\n"           // blank: skipped
                          "later\n"
                          "partial"));
    Link->TimerReadTimer();
    EXPECT_EQ(Rec->Lines, QStringList({"alpha", "beta", QString::fromUtf16(u"\u20AC \u00E9t\u00E9"),
                                       QString::fromUtf16(u"\u00A0x\u00A0"), "later"}));
    Rec->Lines.clear();
    Link->TimerReadTimer(); // only a partial line: nothing, no error
    EXPECT_TRUE(Rec->Lines.isEmpty());
    Feed(peer, "\r");
    Link->TimerReadTimer();
    EXPECT_EQ(Rec->Lines, QStringList({"partial"}));
    EXPECT_TRUE(Link->IsConnected());
    EXPECT_EQ(Rec->Attempts(), 1);
}

TEST_F(TimingLinkTest, EveryLineEndAndBlankLinesLeaveNoLineForTheNextTick) {
    // A feed that separates its lines by blank ones, or ends them in CR alone, is read whole
    // at each tick: a tick that stopped at a blank line would fall further behind every time.
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    QByteArray blankBetween;
    QStringList many;
    for (int i = 0; i < 50; ++i) {
        blankBetween += "line " + QByteArray::number(i) + "\r\n\r\n";
        many << QStringLiteral("line %1").arg(i);
    }
    const QStringList abc{"a", "b", "c"};
    const Case cases[] = {
        {"LF", "a\nb\nc\n"},
        {"CR LF", "a\r\nb\r\nc\r\n"},
        {"CR alone", "a\rb\rc\r"},
        {"mixed", "a\rb\r\nc\n"},
        {"blank lines between", "a\n\nb\r\n\r\n\r\nc\n\n"},
        {"blank lines of spaces and CRs", "\r\r a \r  \n\t\r\nb\n\r\n \nc\r"},
        {"LF CR is two ends", "a\n\rb\n\rc\n\r"},
        {"a blank line after every line", blankBetween},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewLink();
        QTcpSocket* peer = ConnectLink();
        ASSERT_NE(peer, nullptr);
        Feed(peer, c.bytes);
        Link->TimerReadTimer();
        EXPECT_EQ(Rec->Lines, c.bytes == blankBetween ? many : abc);
        EXPECT_EQ(Link->IdTCPClient1().bytesAvailable(), 0);
        Rec->Lines.clear();
        Link->TimerReadTimer();
        EXPECT_TRUE(Rec->Lines.isEmpty());
        EXPECT_TRUE(Link->IsConnected());
    }
}

TEST_F(TimingLinkTest, ALineSplitAcrossSegmentsIsTakenWhenItsEndArrives) {
    QTcpSocket* peer = ConnectLink();
    ASSERT_NE(peer, nullptr);
    const QByteArray parts[] = {"*** RACE ", "INFORMATION BEGIN ***\r", "\nnext"};
    Feed(peer, parts[0]);
    Link->TimerReadTimer();
    EXPECT_TRUE(Rec->Lines.isEmpty());
    Feed(peer, parts[1]);
    Link->TimerReadTimer(); // its CR ends it: the LF to come is no line of its own
    EXPECT_EQ(Rec->Lines, QStringList({"*** RACE INFORMATION BEGIN ***"}));
    Feed(peer, parts[2]);
    Link->TimerReadTimer();
    EXPECT_EQ(Rec->Lines, QStringList({"*** RACE INFORMATION BEGIN ***"}));
    Feed(peer, "\n");
    Link->TimerReadTimer();
    EXPECT_EQ(Rec->Lines, QStringList({"*** RACE INFORMATION BEGIN ***", "next"}));
    EXPECT_TRUE(Link->IsConnected());
}

TEST_F(TimingLinkTest, TheReadTimerDrivesTheReadTick) {
    QTcpSocket* peer = ConnectLink();
    ASSERT_NE(peer, nullptr);
    Feed(peer, "tick\n");
    // Started as the connection opened, on a clock that has not moved since.
    Clock.Advance(TTimingLink::ReadIntervalMs - 1);
    EXPECT_TRUE(Rec->Lines.isEmpty());
    Clock.Advance(1);
    EXPECT_EQ(Rec->Lines, QStringList({"tick"}));
    Feed(peer, "tock\n");
    Clock.Advance(TTimingLink::ReadIntervalMs);
    EXPECT_EQ(Rec->Lines, QStringList({"tick", "tock"}));
}

TEST_F(TimingLinkTest, OneTickTakesABacklogFarBeyondTheReadBuffer) {
    QTcpSocket* peer = ConnectLink();
    ASSERT_NE(peer, nullptr);
    QByteArray backlog;
    QStringList lines;
    for (int i = 0; i < 40000; ++i) { // about 16 times the socket's read buffer
        lines << QStringLiteral("passing %1;12;00:01:23.456;").arg(i);
        backlog += lines.back().toLatin1() + "\r\n";
    }
    ASSERT_GT(backlog.size(), 10 * FeedReadBufferSize);
    peer->write(backlog);
    // What the system takes before the link reads has arrived; the rest waits at the sender.
    qint64 left = peer->bytesToWrite();
    for (int still = 0; still < 20;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        still = peer->bytesToWrite() == left ? still + 1 : 0;
        left = peer->bytesToWrite();
    }
    const qint64 arrived = backlog.size() - left;
    const auto linesIn = [&](qint64 _Bytes) {
        return static_cast<qsizetype>(backlog.first(_Bytes).count("\r\n"));
    };
    ASSERT_GT(arrived, 2 * FeedReadBufferSize);

    // One tick, and the clock stands still: every line that had arrived is read, a read
    // buffer at a time, each slice on its own turn of the event loop.
    Link->TimerReadTimer();
    ASSERT_TRUE(WaitFor([&] { return Rec->Lines.size() >= linesIn(arrived); }))
        << Rec->Lines.size() << " of " << linesIn(arrived);
    EXPECT_EQ(Rec->Lines, lines.first(Rec->Lines.size()));
    EXPECT_TRUE(Link->IsConnected());

    // The tick that finds the backlog over (nothing since the one before) puts the read ticks
    // back in charge: what arrives waits for the next one.
    ASSERT_TRUE(WaitFor([&] { return Rec->Lines.size() == lines.size(); }));
    Link->TimerReadTimer();
    Link->TimerReadTimer();
    Rec->Lines.clear();
    Feed(peer, "later\n");
    Pump();
    EXPECT_TRUE(Rec->Lines.isEmpty());
    Clock.Advance(TTimingLink::ReadIntervalMs);
    EXPECT_EQ(Rec->Lines, QStringList({"later"}));
}

TEST_F(TimingLinkTest, ASliceEndsWhenItsTimeIsUpAndTheNextFollowsAtOnce) {
    QTcpSocket* peer = ConnectLink();
    ASSERT_NE(peer, nullptr);
    QByteArray bytes;
    QStringList lines;
    for (int i = 0; i < 9; ++i) {
        lines << QStringLiteral("l%1").arg(i);
        bytes += lines.back().toLatin1() + "\n";
    }
    Feed(peer, bytes + "part");
    // Each line takes a third of a slice (on the clock, which the link reads).
    QObject::connect(Link.get(), &TTimingLink::LineReceived,
                     [&] { Clock.Advance(TTimingLink::SliceMs / 3 + 1); });
    int caughtUp = 0;
    QObject::connect(Link.get(), &TTimingLink::ReadCaughtUp, [&] { ++caughtUp; });
    Link->TimerReadTimer();
    EXPECT_EQ(Rec->Lines, lines.first(3));
    for (const qsizetype n : {6, 9}) {
        EXPECT_EQ(caughtUp, 0);
        QCoreApplication::sendPostedEvents(); // the next slice, queued at once
        EXPECT_EQ(Rec->Lines, lines.first(n));
    }
    // The last slice ran out of time on the last line: one more finds only the partial line.
    EXPECT_EQ(caughtUp, 0);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(caughtUp, 1);
    EXPECT_EQ(Rec->Lines.size(), 9);
    Feed(peer, "\n");
    Clock.Advance(TTimingLink::ReadIntervalMs);
    EXPECT_EQ(Rec->Lines.constLast(), "part");
    EXPECT_EQ(Rec->Lines.size(), 10);
    EXPECT_TRUE(Link->IsConnected());
}

TEST_F(TimingLinkTest, ReadingOnArrivalTakesEachArrivalAndThePeersLeavingAtOnce) {
    Link->SetReadOnArrival(true);
    QTcpSocket* peer = ConnectLink();
    ASSERT_NE(peer, nullptr);
    int caughtUp = 0;
    QObject::connect(Link.get(), &TTimingLink::ReadCaughtUp, [&] { ++caughtUp; });
    // The clock never moves here: no tick reads anything.
    TLoopbackServer::Send(peer, "first\r\nsecond\r\nthi");
    ASSERT_TRUE(WaitFor([&] { return Rec->Lines.size() == 2; }));
    EXPECT_EQ(caughtUp, 1);
    TLoopbackServer::Send(peer, "rd\r\n");
    ASSERT_TRUE(WaitFor([&] { return Rec->Lines.size() == 3; }));
    EXPECT_EQ(Rec->Lines, QStringList({"first", "second", "third"}));
    EXPECT_EQ(caughtUp, 2);
    TLoopbackServer::Send(peer, "\r\n \r\n"); // blank lines only: nothing to check
    Pump();
    EXPECT_EQ(caughtUp, 2);

    // Switched off, the ticks read again.
    Link->SetReadOnArrival(false);
    Feed(peer, "ticked\n");
    Pump();
    EXPECT_EQ(Rec->Lines.size(), 3);
    Clock.Advance(TTimingLink::ReadIntervalMs);
    EXPECT_EQ(Rec->Lines.constLast(), "ticked");

    // On again: what waits is read at once, and the peer's leaving leads to the immediate
    // silent attempt without a tick.
    Feed(peer, "waiting\n");
    Link->SetReadOnArrival(true);
    ASSERT_TRUE(WaitFor([&] { return Rec->Lines.size() == 5; }));
    EXPECT_EQ(Rec->Lines.constLast(), "waiting");
    TLoopbackServer::Send(peer, "last words\n");
    peer->disconnectFromHost();
    ASSERT_TRUE(WaitFor([&] { return Rec->Disconnected == 1; }));
    EXPECT_EQ(Rec->Lines.constLast(), "last words");
    EXPECT_TRUE(Link->IsConnecting() || Link->IsConnected());
    Settle();
    EXPECT_EQ(Rec->Attempts(), 2);
    EXPECT_TRUE(Rec->Messages.isEmpty());
}

TEST_F(TimingLinkTest, LineLengthLimitAndTheReadErrorThatFollows) {
    const qint64 max = TTimingLink::MaxLineLength;
    struct Case {
        const char* name;
        QByteArray payload;
        bool readError;
    };
    const Case cases[] = {
        {"longest line, LF", QByteArray(max, 'x') + "\n", false},
        {"longest line, CR LF", QByteArray(max, 'x') + "\r\n", false},
        {"one byte too long, LF", QByteArray(max + 1, 'x') + "\n", true},
        {"one byte too long, CR LF", QByteArray(max + 1, 'x') + "\r\n", true},
        {"longest line, CR alone", QByteArray(max, 'x') + "\r", false},
        {"one byte too long, CR alone", QByteArray(max + 1, 'x') + "\r", true},
        {"longest line, its end still to come", QByteArray(max, 'x'), false},
        {"no end yet and already too long", QByteArray(max + 1, 'x'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewLink();
        QTcpSocket* peer = ConnectLink();
        ASSERT_NE(peer, nullptr);
        const std::size_t peers = Server.Peers.size();
        Feed(peer, "before\n" + c.payload);
        Link->TimerReadTimer();
        ASSERT_FALSE(Rec->Lines.isEmpty());
        EXPECT_EQ(Rec->Lines.front(), "before");
        EXPECT_TRUE(Rec->Messages.isEmpty());
        if (!c.readError) {
            EXPECT_TRUE(Link->IsConnected());
            EXPECT_EQ(Rec->Attempts(), 1);
            if (c.payload.endsWith('\n') || c.payload.endsWith('\r')) {
                ASSERT_EQ(Rec->Lines.size(), 2);
                EXPECT_EQ(Rec->Lines[1], QString(max, 'x'));
            }
            continue;
        }
        // The connection is dropped and exactly one silent attempt follows at once.
        EXPECT_EQ(Rec->Lines.size(), 1);
        EXPECT_EQ(Rec->Disconnected, 1);
        EXPECT_FALSE(Link->ReadTimer().IsActive());
        EXPECT_TRUE(Link->IsConnecting());
        Settle();
        EXPECT_TRUE(Link->IsConnected());
        EXPECT_EQ(Rec->Attempts(), 2);
        EXPECT_TRUE(Rec->Messages.isEmpty());
        QTcpSocket* again = Server.WaitPeer(peers);
        ASSERT_NE(again, nullptr);
        ASSERT_TRUE(WaitFor([&] { return again->bytesAvailable() >= 8; }));
        EXPECT_EQ(again->readAll(), QByteArray("$3\r\n$6\r\n"));
    }
}

TEST_F(TimingLinkTest, PeerClosingLeadsToOneImmediateSilentAttempt) {
    for (const bool reconnect : {false, true}) {
        SCOPED_TRACE(reconnect ? "auto reconnect" : "no auto reconnect");
        TLoopbackServer server;
        Settings.PortValue = server.Port();
        Settings.Reconnect = reconnect;
        NewLink();
        Link->ToggleConnection(true);
        Settle();
        QTcpSocket* peer = server.WaitPeer(0);
        ASSERT_NE(peer, nullptr);
        ASSERT_TRUE(Link->IsConnected());

        // The timing software sends a last line and goes away for good.
        TLoopbackServer::Send(peer, "last words\n");
        peer->disconnectFromHost();
        server.Close();
        ASSERT_TRUE(WaitFor(
            [&] { return Link->IdTCPClient1().state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_EQ(Rec->Disconnected, 0); // nothing happens before the next read tick

        Link->TimerReadTimer();
        EXPECT_EQ(Rec->Lines, QStringList({"last words"})); // what arrived before the close
        EXPECT_EQ(Rec->Disconnected, 1);
        EXPECT_TRUE(Link->IsConnecting());
        Settle();
        EXPECT_EQ(Rec->Failed, 1);
        EXPECT_EQ(Link->LastError(), QAbstractSocket::ConnectionRefusedError);
        EXPECT_TRUE(Rec->Messages.isEmpty());
        EXPECT_FALSE(Link->IndicatorConnected());
        EXPECT_EQ(Link->ButtonCaption(), "CONNECT"); // nothing is connected
        EXPECT_FALSE(Link->ReadTimer().IsActive());
        EXPECT_EQ(Link->ReconnectTimer().IsActive(), reconnect);
    }
}

TEST_F(TimingLinkTest, APartialLineLeftByAClosedPeerDoesNotLeakIntoTheNextConnection) {
    QTcpSocket* peer = ConnectLink();
    ASSERT_NE(peer, nullptr);
    TLoopbackServer::Send(peer, "last\npart");
    peer->disconnectFromHost();
    ASSERT_TRUE(
        WaitFor([&] { return Link->IdTCPClient1().state() == QAbstractSocket::UnconnectedState; }));
    Link->TimerReadTimer(); // read error: the server still listens, so this reconnects
    Settle();
    ASSERT_TRUE(Link->IsConnected());
    QTcpSocket* again = Server.WaitPeer(1);
    ASSERT_NE(again, nullptr);
    Feed(again, "fresh\n");
    Link->TimerReadTimer();
    EXPECT_EQ(Rec->Lines, QStringList({"last", "fresh"}));
    EXPECT_TRUE(Rec->Messages.isEmpty());
}

TEST_F(TimingLinkTest, RefusedAttemptShowsTheMessageOnlyWhenNotSilent) {
    struct Case {
        bool silent;
        const char* lang;
        bool reconnect;
    };
    const Case cases[] = {
        {false, "en", false}, {false, "fr", true}, {true, "en", true}, {true, "fr", false}};
    Settings.PortValue = Closed.Port();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.silent ? "silent " : "operator ") + c.lang);
        Settings.LangValue = c.lang;
        Settings.Reconnect = c.reconnect;
        NewLink();
        Link->ToggleConnection(c.silent);
        Settle();
        EXPECT_EQ(Link->LastError(), QAbstractSocket::ConnectionRefusedError);
        EXPECT_EQ(Rec->Failed, 1);
        EXPECT_EQ(Rec->Messages,
                  c.silent ? QStringList() : QStringList({TTimingLink::FailureText(c.lang)}));
        // The caption said DISCONNECT while the operator's attempt ran; nothing is connected now.
        EXPECT_EQ(Link->ButtonCaption(), TTimingLink::ConnectCaption(c.lang));
        EXPECT_EQ(Rec->Captions, c.silent ? QStringList({TTimingLink::ConnectCaption(c.lang)})
                                          : QStringList({TTimingLink::DisconnectCaption(c.lang),
                                                         TTimingLink::ConnectCaption(c.lang)}));
        EXPECT_FALSE(Link->IndicatorConnected());
        EXPECT_EQ(Rec->Clears, 1);
        EXPECT_FALSE(Link->ReadTimer().IsActive());
        EXPECT_EQ(Link->ReconnectTimer().IsActive(), c.reconnect);
    }
}

TEST_F(TimingLinkTest, AttemptAgainstAListenerThatNeverAnswersTimesOut) {
    if (!CanHangAConnect) {
        GTEST_SKIP() << "needs Linux's SYN drop on a full backlog";
    }
    TNeverAcceptingListener listener;
    ASSERT_NE(listener.Port, 0);
    Settings.PortValue = listener.Port;
    Link->ToggleConnection(false);
    QCoreApplication::processEvents();
    Clock.Advance(TTimingLink::DefaultConnectTimeoutMs - 1);
    EXPECT_TRUE(Link->IsConnecting());
    EXPECT_TRUE(Rec->Messages.isEmpty());
    Clock.Advance(1);
    EXPECT_FALSE(Link->IsConnecting());
    EXPECT_EQ(Link->LastError(), QAbstractSocket::SocketTimeoutError);
    EXPECT_EQ(Rec->Messages, QStringList({"Can't connect to Timing software"}));
    EXPECT_FALSE(Link->IndicatorConnected());
    EXPECT_EQ(Link->IdTCPClient1().state(), QAbstractSocket::UnconnectedState);
}

TEST_F(TimingLinkTest, SilentCallsDuringAPendingAttemptAreDroppedAndClicksWaitForIt) {
    if (!CanHangAConnect) {
        GTEST_SKIP() << "needs Linux's SYN drop on a full backlog";
    }
    TNeverAcceptingListener listener;
    ASSERT_NE(listener.Port, 0);
    Settings.PortValue = listener.Port;
    Settings.Reconnect = true;
    Link->UpdateReconnectTimer();

    Clock.Advance(TTimingLink::ReconnectIntervalMs);
    ASSERT_TRUE(Link->IsConnecting());
    Link->TimerReconnectTimer(); // reconnect ticks: dropped
    Link->ToggleConnection(true);
    Link->ToggleConnection(false); // the operator's clicks: kept, one attempt each in turn
    Link->ToggleConnection(false);
    EXPECT_EQ(Link->AttemptCount(), 1u);
    EXPECT_TRUE(Rec->Captions.isEmpty()); // a silent attempt leaves the caption
    for (int attempt = 1; attempt <= 3; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_TRUE(Link->IsConnecting());
        Clock.Advance(TTimingLink::DefaultConnectTimeoutMs);
        QCoreApplication::processEvents();
        EXPECT_EQ(Rec->Failed, attempt);
        // The timer's attempt fails silently; each click's attempt says so.
        EXPECT_EQ(Rec->Messages.size(), attempt - 1);
        EXPECT_EQ(Link->AttemptCount(), attempt < 3 ? attempt + 1u : 3u);
    }
    EXPECT_FALSE(Link->IsConnecting());
    EXPECT_EQ(Rec->Captions,
              QStringList({"CONNECT", "DISCONNECT", "CONNECT", "DISCONNECT", "CONNECT"}));
    EXPECT_EQ(Link->LastError(), QAbstractSocket::SocketTimeoutError);
    EXPECT_TRUE(Link->ReconnectTimer().IsActive());
}

TEST_F(TimingLinkTest, AClickWhileAnAttemptIsPendingActsOnItsOutcome) {
    // As if the attempt had taken no time: the click finds the link connected (and
    // disconnects it) or not connected (and tries again, saying so if that fails).
    struct Case {
        const char* name;
        bool operatorFirst; // the pending attempt is the operator's own (a double click)
        bool firstConnects; // the pending attempt finds the server
        bool serverLater;   // the server listens when the click's own attempt starts
        int clicks;         // while the attempt is pending
        bool connected;     // at the end
        int connects, failures, disconnects, messages;
        QStringList captions;
    };
    const Case cases[] = {
        {"connects, then the click disconnects",
         true,
         true,
         true,
         1,
         false,
         1,
         0,
         1,
         0,
         {"DISCONNECT", "CONNECT"}},
        {"connects, two clicks: disconnect and connect again",
         false,
         true,
         true,
         2,
         true,
         2,
         0,
         1,
         0,
         {"DISCONNECT", "CONNECT", "DISCONNECT"}},
        {"fails, then the click connects",
         false,
         false,
         true,
         1,
         true,
         1,
         1,
         0,
         0,
         {"CONNECT", "DISCONNECT"}},
        {"fails, then the click fails too and says so",
         false,
         false,
         false,
         1,
         false,
         0,
         2,
         0,
         1,
         {"CONNECT", "DISCONNECT", "CONNECT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings.PortValue = c.firstConnects ? Server.Port() : Closed.Port();
        NewLink();
        Link->ToggleConnection(!c.operatorFirst);
        ASSERT_TRUE(Link->IsConnecting());
        for (int i = 0; i < c.clicks; ++i) {
            Link->ToggleConnection(false);
        }
        EXPECT_EQ(Link->AttemptCount(), 1u);
        Settings.PortValue = c.serverLater ? Server.Port() : Closed.Port();
        Settle();
        EXPECT_EQ(Link->IsConnected(), c.connected);
        EXPECT_EQ(Rec->Connected, c.connects);
        EXPECT_EQ(Rec->Failed, c.failures);
        EXPECT_EQ(Rec->Disconnected, c.disconnects);
        EXPECT_EQ(Rec->Messages.size(), c.messages);
        EXPECT_EQ(Rec->Captions, c.captions);
        EXPECT_EQ(Link->ButtonCaption(), c.connected ? "DISCONNECT" : "CONNECT");
    }
}

TEST_F(TimingLinkTest, AServerThatClosesAtOnceIsRetriedOnceAnIntervalAtMost) {
    // The immediate attempt after a read error comes at most once a reconnect interval; the
    // rest is the reconnect timer's. Before, each read tick reconnected: 100 attempts in 10 s.
    struct Case {
        bool reconnect;
        std::vector<std::int64_t> attemptsAt; // clock times of the attempts
    };
    const Case cases[] = {
        {true, {0, 100, 2200, 2300, 4400, 4500, 6600, 6700, 8800, 8900}},
        {false, {0, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reconnect ? "auto reconnect" : "no auto reconnect");
        TLoopbackServer server;
        Settings.PortValue = server.Port();
        Settings.Reconnect = c.reconnect;
        NewLink();
        std::vector<std::int64_t> attempts;
        const QMetaObject::Connection watch =
            QObject::connect(Link.get(), &TTimingLink::ActivityChanged, [&] {
                if (Link->IsConnecting() && Link->AttemptCount() > attempts.size()) {
                    attempts.push_back(Clock.NowMs());
                }
            });
        // The server drops every connection as soon as it has it.
        std::size_t connections = 0;
        const auto serverCloses = [&] {
            Settle();
            if (Link->IsConnected()) {
                QTcpSocket* peer = server.WaitPeer(connections++);
                ASSERT_NE(peer, nullptr);
                peer->abort();
                ASSERT_TRUE(WaitFor([&] {
                    return Link->IdTCPClient1().state() == QAbstractSocket::UnconnectedState;
                }));
            }
        };
        const std::int64_t start = Clock.NowMs();
        Link->ToggleConnection(true);
        serverCloses();
        while (Clock.NowMs() - start < 10000) {
            Clock.Advance(TTimingLink::ReadIntervalMs);
            serverCloses();
        }
        for (std::int64_t& t : attempts) {
            t -= start;
        }
        EXPECT_EQ(attempts, c.attemptsAt);
        EXPECT_EQ(Rec->Connected, static_cast<int>(c.attemptsAt.size()));
        EXPECT_TRUE(Rec->Messages.isEmpty());
        EXPECT_EQ(Link->ReconnectTimer().IsActive(), c.reconnect);
        EXPECT_EQ(Link->Activity(),
                  c.reconnect ? TLinkActivity::laRetrying : TLinkActivity::laIdle);
        QObject::disconnect(watch);
    }
}

TEST_F(TimingLinkTest, ReconnectTimerFollowsTheCheckStateReadAtEachEvaluation) {
    Settings.PortValue = Closed.Port();
    Settings.Reconnect = true;
    Link->UpdateReconnectTimer();
    EXPECT_TRUE(Link->ReconnectTimer().IsActive());
    Clock.Advance(500);
    Link->UpdateReconnectTimer(); // a running timer keeps its phase
    EXPECT_EQ(Link->ReconnectTimer().RemainingMs(), TTimingLink::ReconnectIntervalMs - 500);

    // Unchecking takes effect at the next attempt, not before.
    Settings.Reconnect = false;
    EXPECT_TRUE(Link->ReconnectTimer().IsActive());
    Clock.Advance(TTimingLink::ReconnectIntervalMs - 500);
    EXPECT_EQ(Link->AttemptCount(), 1u);
    Settle();
    EXPECT_FALSE(Link->ReconnectTimer().IsActive());

    // Checking while idle starts nothing until the next attempt.
    Settings.Reconnect = true;
    EXPECT_FALSE(Link->ReconnectTimer().IsActive());
    Link->ToggleConnection(true);
    Settle();
    EXPECT_TRUE(Link->ReconnectTimer().IsActive());

    // The timing software comes up: the next tick connects and the retrying stops.
    Settings.PortValue = Server.Port();
    Clock.Advance(TTimingLink::ReconnectIntervalMs);
    EXPECT_EQ(Link->AttemptCount(), 3u);
    Settle();
    EXPECT_TRUE(Link->IsConnected());
    EXPECT_FALSE(Link->ReconnectTimer().IsActive());
    EXPECT_TRUE(Rec->Messages.isEmpty());
}

TEST_F(TimingLinkTest, AttemptStartedWhileTheFailureMessageIsOpenKeepsItsOutcome) {
    const quint16 good = Server.Port();
    Settings.PortValue = Closed.Port();
    Settings.Reconnect = true;
    // The window's modal box: a nested event loop in which the reconnect timer fires.
    QObject::connect(Link.get(), &TTimingLink::ShowFailureMessage, [&] {
        Settings.PortValue = good;
        Link->TimerReconnectTimer();
        WaitFor([&] { return Link->IsConnected(); });
    });
    Link->ToggleConnection(false);
    ASSERT_TRUE(WaitFor([&] { return Rec->Messages.size() == 1 && !Link->IsConnecting(); }));
    EXPECT_TRUE(Link->IsConnected());
    EXPECT_TRUE(Link->IndicatorConnected());
    EXPECT_TRUE(Link->ReadTimer().IsActive());
    EXPECT_FALSE(Link->ReconnectTimer().IsActive());
    EXPECT_EQ(Rec->Failed, 1);
    EXPECT_EQ(Rec->Connected, 1);
}

} // namespace
