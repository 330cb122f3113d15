// The real program on a real broker: its retained state, the broker's last will when the
// program is killed, the goodbye on SIGTERM, and a command line the bridge refuses.
#include <csignal>
#include <memory>

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tests/support/EventLoop.h"
#include "tests/support/TClosedPort.h"
#include "tests/support/TMosquittoBroker.h"
#include "tests/support/TMqttProbe.h"

namespace {

const QString Base = QStringLiteral("marnox/post7/");

class MqttProcessTest : public ::testing::Test {
public:
    void Run(const QStringList& _Extra) {
        Marnox.setProcessChannelMode(QProcess::SeparateChannels);
        Marnox.start(QStringLiteral(MARNOX_EXE),
                     QStringList{QStringLiteral("--headless"), QStringLiteral("--data-dir"),
                                 Data.path(), QStringLiteral("--port"),
                                 QString::number(Closed.Port()), QStringLiteral("--simulate-board"),
                                 QStringLiteral("ABCDE:4")} +
                         _Extra);
        ASSERT_TRUE(Marnox.waitForStarted(5000));
    }
    void TearDown() override {
        if (Marnox.state() != QProcess::NotRunning) {
            Marnox.kill();
            Marnox.waitForFinished(5000);
        }
    }

    QTemporaryDir Data;
    TClosedPort Closed;
    QProcess Marnox;
};

TEST_F(MqttProcessTest, KilledTheBrokerSaysOfflineStoppedItSaysGoodbye) {
    TMosquittoBroker broker;
    TMqttProbe probe(broker.Port(), Base + u'#');
    Run({QStringLiteral("--mqtt"), broker.Url(), QStringLiteral("--node"),
         QStringLiteral("post7")});
    ASSERT_TRUE(probe.WaitFor([&] {
        return probe.Has(Base + QStringLiteral("board/ABCDE/relay/4")) &&
               probe.Has(Base + QStringLiteral("status"));
    })) << Marnox.readAllStandardOutput().toStdString();
    EXPECT_EQ(probe.Last(Base + QStringLiteral("status")).Payload, "online");
    EXPECT_EQ(probe.Last(Base + QStringLiteral("board/ABCDE")).Payload,
              R"({"channels":4,"label":"","listed":true})");

    // kill -9: no goodbye, the broker publishes the will.
    probe.Clear();
    ::kill(static_cast<pid_t>(Marnox.processId()), SIGKILL);
    ASSERT_TRUE(probe.WaitFor([&] { return probe.Has(Base + QStringLiteral("status")); }));
    EXPECT_EQ(probe.Last(Base + QStringLiteral("status")).Payload, "offline");
    Marnox.waitForFinished(5000);

    // Back, then SIGTERM: online, then offline published by the node itself, exit 0.
    probe.Clear();
    Run({QStringLiteral("--mqtt"), broker.Url(), QStringLiteral("--node"),
         QStringLiteral("post7")});
    ASSERT_TRUE(probe.WaitFor(
        [&] { return probe.Last(Base + QStringLiteral("status")).Payload == "online"; }));
    ::kill(static_cast<pid_t>(Marnox.processId()), SIGTERM);
    ASSERT_TRUE(probe.WaitFor(
        [&] { return probe.Last(Base + QStringLiteral("status")).Payload == "offline"; }));
    ASSERT_TRUE(WaitUntil([&] { return Marnox.state() == QProcess::NotRunning; }));
    EXPECT_EQ(Marnox.exitCode(), 0);
    const QString out = QString::fromUtf8(Marnox.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("\tmqtt\tconnected\t127.0.0.1:%1").arg(broker.Port())))
        << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("\terror\t"))) << out.toStdString();
}

TEST_F(MqttProcessTest, AFollowerProgramTakesTheLeadersFlag) {
    TMosquittoBroker broker;
    // The leader: the operator's flags on its standard input.
    Run({QStringLiteral("--mqtt"), broker.Url(), QStringLiteral("--node"), QStringLiteral("lead")});
    QTemporaryDir followerData;
    QProcess follower;
    follower.start(QStringLiteral(MARNOX_EXE),
                   {QStringLiteral("--headless"), QStringLiteral("--data-dir"), followerData.path(),
                    QStringLiteral("--simulate-board"), QStringLiteral("FOLLO"),
                    QStringLiteral("--mqtt"), broker.Url(), QStringLiteral("--node"),
                    QStringLiteral("post7"), QStringLiteral("--follow"), QStringLiteral("lead")});
    ASSERT_TRUE(follower.waitForStarted(5000));
    QByteArray out;
    const auto saw = [&](const char* _Line) {
        return WaitUntil([&] {
            out += follower.readAllStandardOutput();
            return out.contains(_Line);
        });
    };
    ASSERT_TRUE(saw("\tflag\tnetwork\tecNull")) << out.toStdString();
    Marnox.write("flag red flag\n");
    ASSERT_TRUE(saw("\tflag\tnetwork\tecRouge")) << out.toStdString();
    Marnox.write("flag GREEN FLAG\n");
    ASSERT_TRUE(saw("\tflag\tnetwork\tecVert")) << out.toStdString();
    // No timing connection is ever tried by a follower.
    EXPECT_FALSE(out.contains("\tlink\t")) << out.toStdString();
    follower.terminate();
    ASSERT_TRUE(follower.waitForFinished(10000));
    EXPECT_EQ(follower.exitCode(), 0);
}

TEST_F(MqttProcessTest, ABadBridgeLineIsRefusedBeforeStarting) {
    const QStringList bads[] = {
        {QStringLiteral("--mqtt"), QStringLiteral("mqtt://127.0.0.1"), QStringLiteral("--node"),
         QStringLiteral("post/+")},
        {QStringLiteral("--mqtt"), QStringLiteral("mqtt://u:secret@127.0.0.1")},
        {QStringLiteral("--mqtt"), QStringLiteral("tcp://127.0.0.1")},
        {QStringLiteral("--mqtt-commands")},
    };
    for (const QStringList& bad : bads) {
        QProcess marnox;
        marnox.start(QStringLiteral(MARNOX_EXE), QStringList{QStringLiteral("--headless")} + bad);
        ASSERT_TRUE(marnox.waitForFinished(10000));
        EXPECT_EQ(marnox.exitCode(), 2) << bad.join(u' ').toStdString();
        const QString err = QString::fromUtf8(marnox.readAllStandardError());
        EXPECT_TRUE(err.contains(QStringLiteral("--"))) << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("secret"))) << err.toStdString();
        EXPECT_TRUE(marnox.readAllStandardOutput().isEmpty());
    }
}

} // namespace
