// What the bridge reads from the command line and the broker, and the documents it writes:
// tables of good and bad input, no broker.
#include <optional>
#include <ostream>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "mqtt/MqttCommandLine.h"
#include "mqtt/MqttConfig.h"
#include "mqtt/MqttPayloads.h"

inline void PrintTo(const QString& _S, std::ostream* _Os) {
    *_Os << '"' << _S.toStdString() << '"';
}

namespace {

struct TUrlCase {
    const char* Text;
    const char* Parsed; // TMqttUrl::Text(), or nullptr when refused
    const char* ErrorHas = "";
};

TEST(MqttConfig, UrlTable) {
    const TUrlCase cases[] = {
        {"mqtt://127.0.0.1", "mqtt://127.0.0.1:1883"},
        {"mqtt://broker.local:1884/", "mqtt://broker.local:1884"},
        {"mqtts://broker.example.org", "mqtts://broker.example.org:8883"},
        {"mqtt://race@10.0.0.2:1883", "mqtt://race@10.0.0.2:1883"},
        {"mqtt://race:secret@10.0.0.2", nullptr, "--mqtt-password-file"},
        {"http://10.0.0.2", nullptr, "mqtt://"},
        {"10.0.0.2", nullptr, "mqtt://"},
        {"mqtt://", nullptr, "host"},
        {"mqtt://host:0", nullptr, "port"},
        {"mqtt://host:65536", nullptr, "port"},
        {"mqtt://host:12ab", nullptr, "port"},
        {"mqtt://host/marnox", nullptr, "path"},
        {"mqtt://host?x=1", nullptr, "path"},
        {"mqtt://@host", nullptr, "user"},
        {"mqtt://bad host", nullptr, "host"},
        {"mqtt://+/#", nullptr, "path"},
    };
    for (const TUrlCase& c : cases) {
        QString error;
        const std::optional<TMqttUrl> url = ParseMqttUrl(QString::fromUtf8(c.Text), &error);
        if (c.Parsed != nullptr) {
            ASSERT_TRUE(url.has_value()) << c.Text << ": " << error.toStdString();
            EXPECT_EQ(url->Text(), QString::fromUtf8(c.Parsed)) << c.Text;
        } else {
            EXPECT_FALSE(url.has_value()) << c.Text;
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.ErrorHas)))
                << c.Text << ": " << error.toStdString();
        }
    }
}

TEST(MqttConfig, NodeNames) {
    for (const char* good : {"a", "post-3", "Race_Control", "abcdefghijklmnopqrstuvwxyz012345"}) {
        EXPECT_TRUE(IsValidNodeName(QString::fromUtf8(good))) << good;
    }
    for (const char* bad : {"", "a/b", "+", "#", "post 3", "abcdefghijklmnopqrstuvwxyz0123456",
                            "pöst", "a.b", "a\tb"}) {
        EXPECT_FALSE(IsValidNodeName(QString::fromUtf8(bad))) << bad;
    }
    EXPECT_EQ(DefaultNodeName(QStringLiteral("post3.circuit.lan")), "post3-circuit-lan");
    EXPECT_EQ(DefaultNodeName(QString()), "marnox");
    EXPECT_EQ(DefaultNodeName(QString(40, u'x')).size(), 32);
    EXPECT_TRUE(IsValidNodeName(DefaultNodeName(QStringLiteral("häst/#+"))));
}

TEST(MqttConfig, CommandLineOptions) {
    QTemporaryDir dir;
    const QString password = dir.filePath(QStringLiteral("pw"));
    QFile file(password);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("s3cret\r\nsecond line\n");
    file.close();

    TCommandLine line;
    QString error;
    EXPECT_FALSE(MqttBridgeOptionsFromLine(line, QStringLiteral("host"), &error).has_value());
    EXPECT_TRUE(error.isEmpty());

    line.Node = QStringLiteral("post1");
    EXPECT_FALSE(MqttBridgeOptionsFromLine(line, QStringLiteral("host"), &error).has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("need --mqtt"))) << error.toStdString();

    line.Mqtt = QStringLiteral("mqtt://race@127.0.0.1:1999");
    line.MqttPasswordFile = password;
    line.MqttCommands = true;
    const auto options = MqttBridgeOptionsFromLine(line, QStringLiteral("host"), &error);
    ASSERT_TRUE(options) << error.toStdString();
    EXPECT_EQ(options->Node, "post1");
    EXPECT_EQ(options->Client.User, "race");
    EXPECT_EQ(options->Client.Password, "s3cret");
    EXPECT_EQ(options->Client.Port, 1999);
    EXPECT_TRUE(options->Commands);

    // Refusals never quote the password.
    struct TBad {
        std::optional<QString> Node, Url, PasswordFile, Ca, Follow;
        const char* ErrorHas;
        std::optional<QString> Host = {};
    };
    const TBad bads[] = {
        {QStringLiteral("a/+"), line.Mqtt, {}, {}, {}, "--node"},
        {QStringLiteral(""), line.Mqtt, {}, {}, {}, "--node"},
        {line.Node, QStringLiteral("mqtt://127.0.0.1"), password, {}, {}, "needs a user"},
        {line.Node, line.Mqtt, dir.filePath(QStringLiteral("none")), {}, {}, "no such file"},
        {line.Node, line.Mqtt, dir.path(), {}, {}, "not a regular file"},
        {line.Node, line.Mqtt, {}, password, {}, "mqtts"},
        {line.Node, line.Mqtt, {}, {}, line.Node, "--follow"},
        {line.Node, line.Mqtt, {}, {}, QStringLiteral("lead/#"), "--follow"},
        {line.Node, line.Mqtt, {}, {}, QStringLiteral("lead"), "no --demo", QStringLiteral("h")},
        {line.Node, {}, {}, {}, QStringLiteral("lead"), "need --mqtt"},
    };
    for (const TBad& bad : bads) {
        TCommandLine l;
        l.Mqtt = bad.Url;
        l.Node = bad.Node;
        l.MqttPasswordFile = bad.PasswordFile;
        l.MqttCa = bad.Ca;
        l.Follow = bad.Follow;
        l.Host = bad.Host;
        EXPECT_FALSE(MqttBridgeOptionsFromLine(l, QStringLiteral("host"), &error).has_value())
            << bad.ErrorHas;
        EXPECT_TRUE(error.contains(QString::fromUtf8(bad.ErrorHas))) << error.toStdString();
        EXPECT_FALSE(error.contains(QStringLiteral("s3cret")));
    }
    // --mqtt-discovery reaches the bridge's options.
    TCommandLine parsed =
        ParseCommandLine({QStringLiteral("marnox"), QStringLiteral("--mqtt"),
                          QStringLiteral("mqtt://h"), QStringLiteral("--mqtt-discovery")});
    ASSERT_TRUE(parsed.Error.isEmpty()) << parsed.Error.toStdString();
    EXPECT_TRUE(MqttBridgeOptionsFromLine(parsed, QStringLiteral("host"), &error)->Discovery);
    parsed.MqttDiscovery = false;
    EXPECT_FALSE(MqttBridgeOptionsFromLine(parsed, QStringLiteral("host"), &error)->Discovery);
    // Without --node: the host name, made a node name.
    line.Node.reset();
    EXPECT_EQ(MqttBridgeOptionsFromLine(line, QStringLiteral("post.lan"), &error)->Node,
              "post-lan");
}

TEST(MqttSettings, StoredAsTypedAndReadBack) {
    EXPECT_EQ(TMqttSettings::Read(), TMqttSettings{}); // nothing stored: off
    TMqttSettings settings;
    settings.Url = QStringLiteral("mqtts://race@broker.lan");
    settings.Node = QStringLiteral("post-3");
    settings.Follow = QStringLiteral("control");
    settings.PasswordFile = QStringLiteral("/etc/marnox/pw");
    settings.CaFile = QStringLiteral("/etc/marnox/ca.pem");
    settings.Commands = true;
    settings.Discovery = true;
    settings.Write();
    EXPECT_EQ(TMqttSettings::Read(), settings);
    settings = {};
    settings.Write();
    EXPECT_EQ(TMqttSettings::Read(), TMqttSettings{});
}

// The run's options: the line over the settings, option by option; what the settings hold
// that cannot be used is a note, never the line's error.
TEST(MqttConfig, RunOptionsFromTheSettingsAndTheLine) {
    QTemporaryDir dir;
    const QString password = dir.filePath(QStringLiteral("pw"));
    QFile file(password);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("s3cret\n");
    file.close();
    TMqttSettings stored;
    stored.Url = QStringLiteral("mqtt://post@10.0.0.5");
    stored.Node = QStringLiteral("post2");
    stored.Follow = QStringLiteral("control");
    stored.PasswordFile = password;
    stored.Discovery = true;

    struct TCase {
        const char* Name;
        TMqttSettings Stored;
        TCommandLine Line;
        bool Runs;
        const char* NoteHas = "";
        const char* ErrorHas = "";
    };
    TCommandLine node;
    node.Node = QStringLiteral("post9");
    TCommandLine other;
    other.Mqtt = QStringLiteral("mqtt://10.0.0.9");
    TCommandLine host;
    host.Host = QStringLiteral("10.0.0.1");
    TCommandLine demo;
    demo.Demo = true;
    TMqttSettings badUrl = stored;
    badUrl.Url = QStringLiteral("mqtt://post:pw@10.0.0.5");
    TMqttSettings badNode = stored;
    badNode.Node = QStringLiteral("a/#");
    TMqttSettings noUrl = stored;
    noUrl.Url.clear();
    const TCase cases[] = {
        {"stored alone", stored, {}, true},
        {"line's node", stored, node, true},
        {"another broker", stored, other, true},
        {"line's host sets follow aside", stored, host, true, "follow control is not used"},
        {"demo ignores the settings", stored, demo, false},
        {"password in the stored URL", badUrl, {}, false, "no password"},
        {"stored node", badNode, {}, false, "the node wants"},
        {"stored node, line's broker", badNode, other, true, "the node wants"},
        {"no stored broker", noUrl, {}, false},
        {"no broker but the line's node", noUrl, node, false, "", "need --mqtt"},
    };
    for (const TCase& c : cases) {
        QString error;
        QString note;
        const auto options =
            MqttBridgeOptionsForRun(c.Line, c.Stored, QStringLiteral("host"), &error, &note);
        EXPECT_EQ(options.has_value(), c.Runs) << c.Name << ": " << error.toStdString();
        EXPECT_TRUE(note.contains(QString::fromUtf8(c.NoteHas)))
            << c.Name << ": " << note.toStdString();
        EXPECT_EQ(note.isEmpty(), *c.NoteHas == 0) << c.Name << ": " << note.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.ErrorHas))) << c.Name;
        EXPECT_EQ(error.isEmpty(), *c.ErrorHas == 0) << c.Name << ": " << error.toStdString();
        EXPECT_FALSE(note.contains(QStringLiteral("s3cret")));
    }
    QString error;
    QString note;
    auto options = MqttBridgeOptionsForRun({}, stored, QStringLiteral("host"), &error, &note);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->Node, "post2");
    EXPECT_EQ(options->Follow, "control");
    EXPECT_EQ(options->Client.Password, "s3cret");
    EXPECT_TRUE(options->Discovery);
    EXPECT_FALSE(options->Commands);
    // The line's node and commands win; another broker gets none of the stored credentials.
    other.Node = node.Node;
    other.MqttCommands = true;
    options = MqttBridgeOptionsForRun(other, stored, QStringLiteral("host"), &error, &note);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->Node, "post9");
    EXPECT_EQ(options->Client.Host, "10.0.0.9");
    EXPECT_TRUE(options->Client.User.isEmpty());
    EXPECT_TRUE(options->Client.Password.isEmpty());
    EXPECT_TRUE(options->Commands);
    options = MqttBridgeOptionsForRun(host, stored, QStringLiteral("host"), &error, &note);
    ASSERT_TRUE(options);
    EXPECT_TRUE(options->Follow.isEmpty());

    // The settings page's check says the same, in its words.
    EXPECT_TRUE(CheckMqttSettings(stored, QStringLiteral("host")).isEmpty());
    EXPECT_TRUE(CheckMqttSettings(noUrl, QStringLiteral("host")).contains(QStringLiteral("need")));
    EXPECT_TRUE(
        CheckMqttSettings(badUrl, QStringLiteral("host")).contains(QStringLiteral("no password")));
    EXPECT_TRUE(CheckMqttSettings({}, QStringLiteral("host")).isEmpty());
}

TEST(MqttPayloads, Documents) {
    const QDateTime since = QDateTime::fromMSecsSinceEpoch(1'800'000'000'123, Qt::UTC);
    // The keys in the guide's order, not sorted.
    EXPECT_EQ(FlagPayload(ecRouge, fsManual, since),
              R"({"state":"ecRouge","flag":"RED FLAG","source":"manual",)"
              R"("since":"2027-01-15T08:00:00.123Z"})");

    EXPECT_EQ(BoardPayload(8, QStringLiteral("Pit \"exit\""), true),
              R"({"channels":8,"label":"Pit \"exit\"","listed":true})");
    EXPECT_EQ(EventPayload(since, QStringLiteral("board"),
                           {QStringLiteral("arrived"), QStringLiteral("ABCDE")}),
              R"({"time":"2027-01-15T08:00:00.123Z","kind":"board","fields":["arrived","ABCDE"]})");
}

TEST(MqttPayloads, DiscoveryTopicsAreSingleLevelsWhateverTheBoardId) {
    EXPECT_EQ(DiscoveryFlagTopic(QStringLiteral("post1")),
              "homeassistant/sensor/marnox_post1/flag/config");
    EXPECT_EQ(DiscoveryRelayTopic(QStringLiteral("post1"), QStringLiteral("AB12C"), 8),
              "homeassistant/binary_sensor/marnox_post1/AB12C_relay_8/config");
    // A simulated board may be named with any printable character: never a wildcard or a level.
    EXPECT_EQ(DiscoveryRelayTopic(QStringLiteral("p"), QStringLiteral("a/+#."), 1),
              "homeassistant/binary_sensor/marnox_p/a_____relay_1/config");
    // The keys in a fixed order, the unique id from the same sanitised id.
    const QByteArray relay = DiscoveryRelayConfig(QStringLiteral("p"), QStringLiteral("a/b"), 2);
    EXPECT_TRUE(relay.startsWith(R"({"name":"a/b relay 2","unique_id":"marnox_p_a_b_relay_2",)"))
        << relay.toStdString();
    EXPECT_TRUE(relay.contains(R"("state_topic":"marnox/p/board/a_b/relay/2")"))
        << relay.toStdString();
}

TEST(MqttPayloads, ABoardIdentifierIsOneTopicLevelWithoutWildcards) {
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("AB12C"), QStringLiteral("AB12C")},
        {QStringLiteral("a.b-c_d e"), QStringLiteral("a.b-c_d e")},
        {QStringLiteral("a/b"), QStringLiteral("a_b")},
        {QStringLiteral("+#"), QStringLiteral("__")},
        {QString::fromUtf8("x\x01\x7f\xc3\xa9"), QString::fromUtf8("x__\xc3\xa9")},
    };
    for (const auto& [id, level] : cases) {
        EXPECT_EQ(BoardTopicLevel(id), level) << id.toStdString();
    }
}

struct TCommandCase {
    QByteArray Payload;
    std::optional<TFlagCommand> Expected;
    const char* ErrorHas = "";
};

TEST(MqttPayloads, FlagCommandTable) {
    const TCommandCase cases[] = {
        {"RED FLAG", TEtatCourse::ecRouge},
        {"  red flag\r\n", TEtatCourse::ecRouge},
        {"ecVert", TEtatCourse::ecVert},
        {"SAFETY CAR", TEtatCourse::ecJaune},
        {"timing", TReturnToTiming{}},
        {"TIMING", TReturnToTiming{}},
        {"", std::nullopt, "no such flag"},
        {"PURPLE", std::nullopt, "no such flag"},
        {R"({"flag":"RED FLAG"})", std::nullopt, "no such flag"},
        {"\"RED FLAG\"", std::nullopt, "no such flag"},
        {QByteArray("RED\0FLAG", 8), std::nullopt, "\\x00"},
        {"\xff\xfeRED", std::nullopt, "not UTF-8"},
        {QByteArray(1 << 20, 'A'), std::nullopt, "1048576 bytes"},
    };
    for (const TCommandCase& c : cases) {
        QString error;
        const std::optional<TFlagCommand> command = ParseFlagCommand(c.Payload, &error);
        EXPECT_EQ(command, c.Expected) << c.Payload.left(40).toStdString();
        if (!c.Expected) {
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.ErrorHas))) << error.toStdString();
            // The quote is short and printable whatever came.
            EXPECT_LE(error.size(), 400);
            for (const QChar ch : error) {
                EXPECT_GE(ch.unicode(), 0x20);
            }
        }
    }
}

} // namespace
