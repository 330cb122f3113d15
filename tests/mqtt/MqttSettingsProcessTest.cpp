// The real program with its broker settings stored (the test's own HOME, which the program
// inherits): used without a command-line option, refused in one error line when they cannot be
// used (MQTT off, the store untouched), and every line of the headless log on the event topic.
#include <csignal>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "storage/TMqttSettings.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TClosedPort.h"
#include "tests/support/TMosquittoBroker.h"
#include "tests/support/TMqttProbe.h"

namespace {

const QString Base = QStringLiteral("marnox/post8/");

class MqttSettingsProcessTest : public ::testing::Test {
public:
    void Run() {
        Marnox.setProcessChannelMode(QProcess::SeparateChannels);
        Marnox.start(QStringLiteral(MARNOX_EXE),
                     {QStringLiteral("--headless"), QStringLiteral("--data-dir"), Data.path(),
                      QStringLiteral("--port"), QString::number(Closed.Port()),
                      QStringLiteral("--simulate-board"), QStringLiteral("ABCDE:2")});
        ASSERT_TRUE(Marnox.waitForStarted(5000));
    }
    void TearDown() override {
        if (Marnox.state() != QProcess::NotRunning) {
            Marnox.kill();
            Marnox.waitForFinished(5000);
        }
        TMqttSettings{}.Write();
    }
    QString Out() {
        FOut += QString::fromUtf8(Marnox.readAllStandardOutput());
        return FOut;
    }

    QTemporaryDir Data;
    TClosedPort Closed;
    QProcess Marnox;

private:
    QString FOut;
};

TEST_F(MqttSettingsProcessTest, StoredSettingsConnectAndTheLogGoesToTheEventTopic) {
    TMosquittoBroker broker;
    TMqttSettings settings;
    settings.Url = broker.Url();
    settings.Node = QStringLiteral("post8");
    settings.Commands = true;
    settings.Discovery = true;
    settings.Write();
    TMqttProbe probe(broker.Port(), QStringLiteral("#"));
    Run();
    ASSERT_TRUE(probe.WaitFor([&] {
        return probe.Has(Base + QStringLiteral("status")) &&
               probe.Has(QStringLiteral("homeassistant/sensor/marnox_post8/flag/config"));
    })) << Out().toStdString();
    // A line only the log writes (an unknown command typed): on the event topic, once.
    Marnox.write("frobnicate\n");
    const auto errors = [&] {
        int count = 0;
        for (const QByteArray& event : probe.Payloads(Base + QStringLiteral("event"))) {
            const QJsonObject line = QJsonDocument::fromJson(event).object();
            count +=
                line[QStringLiteral("kind")].toString() == "error" && event.contains("frobnicate");
        }
        return count;
    };
    ASSERT_TRUE(probe.WaitFor([&] { return errors() >= 1; })) << Out().toStdString();
    probe.WaitFor([] { return false; }, 200);
    EXPECT_EQ(errors(), 1);
    // Commands were enabled by the store too.
    probe.Publish(Base + QStringLiteral("cmnd/flag"), "RED FLAG");
    ASSERT_TRUE(probe.WaitFor(
        [&] { return probe.Last(Base + QStringLiteral("flag")).Payload.contains("\"ecRouge\""); }));
}

TEST_F(MqttSettingsProcessTest, UnusableStoredSettingsAreOneErrorAndStayAsTheyAre) {
    TMosquittoBroker broker;
    TMqttSettings settings;
    settings.Url = broker.Url();
    settings.Node = QStringLiteral("post/#");
    settings.Write();
    TMqttProbe probe(broker.Port(), QStringLiteral("#"));
    Run();
    ASSERT_TRUE(WaitUntil([&] { return Out().contains(QStringLiteral("\tboard\tarrived")); }))
        << Out().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return Out().contains(QStringLiteral("\terror\t")); }));
    EXPECT_TRUE(Out().contains(QStringLiteral("MQTT stays off"))) << Out().toStdString();
    probe.WaitFor([] { return false; }, 300);
    EXPECT_TRUE(probe.Messages.empty()) << probe.Messages.front().Topic.toStdString();
    ::kill(static_cast<pid_t>(Marnox.processId()), SIGTERM);
    ASSERT_TRUE(WaitUntil([&] { return Marnox.state() == QProcess::NotRunning; }));
    EXPECT_EQ(Marnox.exitCode(), 0);
    EXPECT_EQ(TMqttSettings::Read(), settings);
}

} // namespace
