// A circuit with several posts, as real programs: a leader (headless, simulated board, its flag
// from marnox-feed or from its operator) and followers with boards and channel configurations
// of their own, over Debian's mosquitto. Each program's event log is read line by line and its
// board's reports compared with what its own configuration says for each flag. Then the faults:
// the broker killed and restarted, the leader killed, commands refused, credentials refused,
// a certificate for another host.
#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/TMainController.h"
#include "common/RaceTypes.h"
#include "storage/AppVersion.h"
#include "storage/TDM1.h"
#include "tests/support/EventLoop.h"
#include "tests/support/TClosedPort.h"
#include "tests/support/TMosquittoBroker.h"
#include "tests/support/TMqttProbe.h"

inline void PrintTo(const QString& _S, std::ostream* _Os) {
    *_Os << '"' << _S.toStdString() << '"';
}

namespace {

constexpr int WaitMs = 15000; // only a broken build gets near it

// A channel's action (0 off, 1 on, 2 on for PulseS) for each flag, ecNull … ecStop.
using TChannelActions = std::vector<int>;
constexpr int PulseS = 600; // a pulse that outlasts the test: never waited out

struct TBoardConfig {
    QString Id;
    std::vector<TChannelActions> Channels;
};

// The report a channel's action sends: on for on and for a pulse's start.
QString Report(const QString& _Id, int _Channel, bool _On) {
    return QStringLiteral("report\t%1\t00 %2 %3 00 00 00 00 00 00")
        .arg(_Id, _On ? QStringLiteral("FF") : QStringLiteral("FD"))
        .arg(_Channel, 2, 10, QLatin1Char('0'));
}

// Every channel's report at a flag, channel by channel.
QStringList ReportsAt(const TBoardConfig& _Board, TEtatCourse _Flag) {
    QStringList out;
    for (std::size_t c = 0; c < _Board.Channels.size(); ++c) {
        out << Report(_Board.Id, static_cast<int>(c) + 1,
                      _Board.Channels[c][static_cast<std::size_t>(Ord(_Flag))] != 0);
    }
    return out;
}

qsizetype Channels(const TBoardConfig& _Board) {
    return static_cast<qsizetype>(_Board.Channels.size());
}

// One marnox or marnox-feed process with its own HOME; its standard output as lines.
class TNode {
public:
    TNode(const QString& _Exe, const QStringList& _Args, const QString& _Home) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), _Home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), _Home + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), _Home + QStringLiteral("/.local/share"));
        FProcess.setProcessEnvironment(env);
        FProcess.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&FProcess, &QProcess::readyReadStandardOutput, [this] { Read(); });
        FProcess.start(_Exe, _Args);
    }
    ~TNode() { Kill(); }
    TNode(const TNode&) = delete;
    TNode& operator=(const TNode&) = delete;

    bool Started() { return FProcess.waitForStarted(WaitMs); }
    void Kill() {
        if (FProcess.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(FProcess.processId()), SIGKILL);
            FProcess.waitForFinished(WaitMs);
        }
    }
    void Say(const QByteArray& _Line) { FProcess.write(_Line + '\n'); }

    // The log's lines of _Kind (the time field dropped), in order.
    QStringList OfKind(const QString& _Kind) const {
        QStringList out;
        for (const QString& line : Lines) {
            const QString rest = line.section(u'\t', 1);
            if (rest.section(u'\t', 0, 0) == _Kind) {
                out << rest;
            }
        }
        return out;
    }
    int Count(const QString& _Line) const {
        int n = 0;
        for (const QString& line : Lines) {
            n += line.section(u'\t', 1) == _Line ? 1 : 0;
        }
        return n;
    }
    // The board reports logged after the last _Line: what that change switched.
    QStringList ReportsAfter(const QString& _Line) const {
        QStringList out;
        for (const QString& line : Lines) {
            const QString rest = line.section(u'\t', 1);
            if (rest == _Line) {
                out.clear();
            } else if (rest.startsWith(QStringLiteral("report\t"))) {
                out << rest;
            }
        }
        return out;
    }
    // Waits for _Line and for the reports of its change on _Board.
    bool WaitForSwitch(const QString& _Line, const TBoardConfig& _Board) {
        return WaitUntil(
            [&] { return Count(_Line) > 0 && ReportsAfter(_Line).size() >= Channels(_Board); },
            WaitMs);
    }
    bool WaitFor(const QString& _Line, int _Times = 1) {
        return WaitUntil([&] { return Count(_Line) >= _Times; }, WaitMs);
    }
    QString Log() const { return Lines.join(u'\n'); }

    QStringList Lines;

private:
    void Read() {
        while (FProcess.canReadLine()) {
            Lines << QString::fromUtf8(FProcess.readLine()).chopped(1);
        }
    }

    QProcess FProcess;
};

const QString Connected = QStringLiteral("mqtt\tconnected\t127.0.0.1:%1");

QString FlagLine(const char* _Source, TEtatCourse _Flag) {
    return QStringLiteral("flag\t%1\t%2")
        .arg(QLatin1String(_Source), QLatin1String(EtatCourseName(_Flag)));
}

QJsonObject Json(const QByteArray& _Payload) {
    return QJsonDocument::fromJson(_Payload).object();
}

// The leader's board: channel 1 under green, channel 2 under red.
const TBoardConfig LeadBoard{QStringLiteral("LEAD1"), {{0, 1, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0}}};
// Two posts wired differently: lights on at other flags, pulses at other flags.
const TBoardConfig PostA{QStringLiteral("POSTA"), {{0, 1, 0, 0, 0, 0}, {0, 0, 1, 2, 0, 0}}};
const TBoardConfig PostB{
    QStringLiteral("POSTB"),
    {{0, 0, 0, 1, 1, 0}, {0, 1, 1, 0, 0, 0}, {0, 0, 0, 0, 2, 0}, {1, 1, 1, 1, 1, 0}}};

class MqttPostsTest : public ::testing::Test {
public:
    // A node's folder with its board's channels configured; returns the folder.
    QString Prepare(const QString& _Node, const TBoardConfig& _Board) {
        const QString dir = Tmp.filePath(_Node);
        TDM1 dm(dir + QStringLiteral("/data/"), TDM1Options{.ExePath = QStringLiteral(MARNOX_EXE)});
        dm.CheckVersion(VersionTextOf(GetAppVersion()));
        dm.OpenDataset();
        for (std::size_t c = 0; c < _Board.Channels.size(); ++c) {
            const int num = static_cast<int>(c) + 1;
            dm.RelaisCanalUpdate(_Board.Id, QStringLiteral("C%1").arg(num), num, true);
            for (int etat = 0; etat < EtatCourseCount; ++etat) {
                dm.RelaisActionUpdate(_Board.Id, num, etat,
                                      _Board.Channels[c][static_cast<std::size_t>(etat)], PulseS);
            }
        }
        return dir;
    }

    // The headless program as node _Node with its board; _Extra after the bridge's options.
    std::unique_ptr<TNode> Start(const QString& _Node, const TBoardConfig& _Board,
                                 const QString& _Url, const QStringList& _Extra) {
        const QString dir =
            QDir(Tmp.filePath(_Node)).exists() ? Tmp.filePath(_Node) : Prepare(_Node, _Board);
        auto node = std::make_unique<TNode>(
            QStringLiteral(MARNOX_EXE),
            QStringList{QStringLiteral("--headless"), QStringLiteral("--data-dir"),
                        dir + QStringLiteral("/data/"), QStringLiteral("--simulate-board"),
                        QStringLiteral("%1:%2").arg(_Board.Id).arg(_Board.Channels.size()),
                        QStringLiteral("--mqtt"), _Url, QStringLiteral("--node"), _Node} +
                _Extra,
            dir + QStringLiteral("/home"));
        if (!node->Started()) {
            ADD_FAILURE() << "marnox did not start";
        }
        return node;
    }
    std::unique_ptr<TNode> Follower(const QString& _Node, const TBoardConfig& _Board,
                                    const TMosquittoBroker& _Broker) {
        return Start(_Node, _Board, _Broker.Url(), {QStringLiteral("--follow"), Leader});
    }
    // The leader without a feed: its flags from its operator.
    std::unique_ptr<TNode> ManualLeader(const TMosquittoBroker& _Broker) {
        return Start(Leader, LeadBoard, _Broker.Url(),
                     {QStringLiteral("--port"), QString::number(Closed.Port())});
    }

    const QString Leader = QStringLiteral("lead");
    QTemporaryDir Tmp;
    TClosedPort Closed;
};

// The race the leader reads from its timing feed, one block per flag.
const TEtatCourse Race[] = {ecNull, ecVert, ecJaune, ecRouge, ecVert, ecDamier, ecStop};

TEST_F(MqttPostsTest, TwoFollowersSwitchTheirOwnBoardsThroughAScriptedRace) {
    TMosquittoBroker broker;
    std::unique_ptr<TNode> a = Follower(QStringLiteral("postA"), PostA, broker);
    std::unique_ptr<TNode> b = Follower(QStringLiteral("postB"), PostB, broker);
    ASSERT_TRUE(a->WaitFor(Connected.arg(broker.Port()))) << a->Log().toStdString();
    ASSERT_TRUE(b->WaitFor(Connected.arg(broker.Port()))) << b->Log().toStdString();

    QFile script(Tmp.filePath(QStringLiteral("race.script")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    for (const TEtatCourse flag : Race) {
        script.write(QStringLiteral("*** RACE INFORMATION BEGIN ***\nPosts;Heat 1;0;0;0;0;%1;\n"
                                    "*** RACE INFORMATION END ***\n@pause 200\n")
                         .arg(RaceFlagTexts[static_cast<std::size_t>(Ord(flag))])
                         .toUtf8());
    }
    script.close();
    TNode feed(QStringLiteral(MARNOX_FEED_EXE),
               {QStringLiteral("--script"), script.fileName(), QStringLiteral("--port"),
                QStringLiteral("0")},
               Tmp.filePath(QStringLiteral("feedhome")));
    ASSERT_TRUE(feed.Started());
    ASSERT_TRUE(WaitUntil([&] { return !feed.Lines.isEmpty(); }, WaitMs));
    ASSERT_TRUE(feed.Lines[0].startsWith(QStringLiteral("listening 127.0.0.1:")));
    std::unique_ptr<TNode> lead = Start(
        Leader, LeadBoard, broker.Url(),
        {QStringLiteral("--port"), feed.Lines[0].section(u':', 1), QStringLiteral("--immediate")});

    ASSERT_TRUE(a->WaitForSwitch(FlagLine("network", ecStop), PostA)) << a->Log().toStdString();
    ASSERT_TRUE(b->WaitForSwitch(FlagLine("network", ecStop), PostB)) << b->Log().toStdString();
    ASSERT_TRUE(lead->WaitForSwitch(FlagLine("timing", ecStop), LeadBoard))
        << lead->Log().toStdString();
    // Each program: its board's arrival (the flag it starts with), then each flag of the race
    // as its own channels say.
    const std::pair<TNode*, const TBoardConfig*> nodes[] = {
        {lead.get(), &LeadBoard}, {a.get(), &PostA}, {b.get(), &PostB}};
    for (const auto& [node, board] : nodes) {
        SCOPED_TRACE(board->Id.toStdString());
        QStringList expected = ReportsAt(*board, ecNull);
        for (const TEtatCourse flag : Race) {
            if (flag != ecNull) {
                expected << ReportsAt(*board, flag);
            }
        }
        EXPECT_EQ(node->OfKind(QStringLiteral("report")), expected) << node->Log().toStdString();
        EXPECT_TRUE(node->OfKind(QStringLiteral("error")).isEmpty()) << node->Log().toStdString();
    }
    // The followers took every flag from the network and never tried a timing connection.
    for (TNode* post : {a.get(), b.get()}) {
        QStringList flags;
        for (const TEtatCourse flag : Race) {
            flags << FlagLine("network", flag);
        }
        EXPECT_EQ(post->OfKind(QStringLiteral("flag")).mid(1), flags.mid(1))
            << post->Log().toStdString();
        EXPECT_TRUE(post->OfKind(QStringLiteral("link")).isEmpty());
    }
}

TEST_F(MqttPostsTest, ABrokerRestartedMidRaceHasTheStateAgainAndFollowersCatchUp) {
    TMosquittoBroker broker;
    std::unique_ptr<TNode> a = Follower(QStringLiteral("postA"), PostA, broker);
    std::unique_ptr<TNode> b = Follower(QStringLiteral("postB"), PostB, broker);
    std::unique_ptr<TNode> lead = ManualLeader(broker);
    const QString connected = Connected.arg(broker.Port());
    for (TNode* node : {a.get(), b.get(), lead.get()}) {
        ASSERT_TRUE(node->WaitFor(connected)) << node->Log().toStdString();
    }
    lead->Say("flag GREEN FLAG");
    for (TNode* post : {a.get(), b.get()}) {
        ASSERT_TRUE(post->WaitFor(FlagLine("network", ecVert))) << post->Log().toStdString();
    }

    // The broker dies; the leader's operator shows red meanwhile; the broker comes back empty.
    broker.Kill();
    for (TNode* node : {a.get(), b.get(), lead.get()}) {
        ASSERT_TRUE(node->WaitFor(QStringLiteral("mqtt\tdisconnected")))
            << node->Log().toStdString();
    }
    lead->Say("flag RED FLAG");
    ASSERT_TRUE(lead->WaitFor(FlagLine("manual", ecRouge)));
    broker.Start();

    for (TNode* node : {a.get(), b.get(), lead.get()}) {
        ASSERT_TRUE(node->WaitFor(connected, 2)) << node->Log().toStdString();
    }
    // The red flag switched each post's own channels.
    ASSERT_TRUE(a->WaitForSwitch(FlagLine("network", ecRouge), PostA)) << a->Log().toStdString();
    ASSERT_TRUE(b->WaitForSwitch(FlagLine("network", ecRouge), PostB)) << b->Log().toStdString();
    EXPECT_EQ(a->ReportsAfter(FlagLine("network", ecRouge)), ReportsAt(PostA, ecRouge));
    EXPECT_EQ(b->ReportsAfter(FlagLine("network", ecRouge)), ReportsAt(PostB, ecRouge));
    for (TNode* post : {a.get(), b.get()}) {
        EXPECT_TRUE(post->OfKind(QStringLiteral("error")).isEmpty()) << post->Log().toStdString();
    }

    // Every node's whole state is on the restarted broker again (published a moment after the
    // switch it follows: waited for), retained, as a newcomer finds it.
    TMqttProbe probe(broker.Port(), QStringLiteral("marnox/#"));
    const auto flagIs = [](const char* _State, const char* _Source) {
        return [=](const QByteArray& _Payload) {
            const QJsonObject flag = Json(_Payload);
            return flag[QStringLiteral("state")].toString() == QLatin1String(_State) &&
                   flag[QStringLiteral("source")].toString() == QLatin1String(_Source);
        };
    };
    const auto is = [](const char* _Text) {
        return [=](const QByteArray& _Payload) { return _Payload == _Text; };
    };
    const std::pair<const char*, std::function<bool(const QByteArray&)>> expected[] = {
        {"lead/status", is("online")},
        {"lead/link", is("disconnected")},
        {"lead/flag", flagIs("ecRouge", "manual")},
        {"lead/board/LEAD1/relay/2", is("ON")},
        {"postA/status", is("online")},
        {"postA/flag", flagIs("ecRouge", "network")},
        {"postA/board/POSTA/relay/1", is("OFF")},
        {"postA/board/POSTA/relay/2", is("ON")}, // the pulse, still on
        {"postB/status", is("online")},
        {"postB/flag", flagIs("ecRouge", "network")},
        {"postB/board/POSTB/relay/1", is("ON")},
        {"postB/board/POSTB/relay/2", is("OFF")},
        {"postB/board/POSTB/relay/3", is("OFF")},
        {"postB/board/POSTB/relay/4", is("ON")},
    };
    const auto holds = [](const TMqttProbe& _Probe, const auto& _Expected) {
        return _Expected.second(
            _Probe.Last(QStringLiteral("marnox/") + QLatin1String(_Expected.first)).Payload);
    };
    const auto all = [&](const TMqttProbe& _Probe) {
        return std::all_of(std::begin(expected), std::end(expected),
                           [&](const auto& _E) { return holds(_Probe, _E); });
    };
    ASSERT_TRUE(probe.WaitFor([&] { return all(probe); }));
    // Then a newcomer gets it all as retained copies.
    TMqttProbe late(broker.Port(), QStringLiteral("marnox/#"));
    late.WaitFor([&] { return all(late); });
    for (const auto& e : expected) {
        const TMqttMessage last = late.Last(QStringLiteral("marnox/") + QLatin1String(e.first));
        EXPECT_TRUE(holds(late, e) && last.Retained)
            << e.first << ": " << last.Payload.toStdString();
    }
}

TEST_F(MqttPostsTest, FollowersGoToTheirFailsafeWhenTheLeaderIsKilledAndBackWithIt) {
    TMosquittoBroker broker;
    std::unique_ptr<TNode> a = Follower(QStringLiteral("postA"), PostA, broker);
    std::unique_ptr<TNode> b = Follower(QStringLiteral("postB"), PostB, broker);
    // Each post's own failsafe: A the safety car, B stop; one second, the shortest.
    a->Say("failsafe SAFETY CAR 1");
    b->Say("failsafe STOP 1");
    ASSERT_TRUE(a->WaitFor(QStringLiteral("failsafe\tecJaune\t1"))) << a->Log().toStdString();
    ASSERT_TRUE(b->WaitFor(QStringLiteral("failsafe\tecStop\t1"))) << b->Log().toStdString();
    std::unique_ptr<TNode> lead = ManualLeader(broker);
    ASSERT_TRUE(lead->WaitFor(Connected.arg(broker.Port())));
    lead->Say("flag RED FLAG");
    for (TNode* post : {a.get(), b.get()}) {
        ASSERT_TRUE(post->WaitFor(FlagLine("network", ecRouge))) << post->Log().toStdString();
    }

    // kill -9: the broker publishes the leader's will; each post, after its delay, its failsafe.
    lead->Kill();
    ASSERT_TRUE(a->WaitForSwitch(FlagLine("failsafe", ecJaune), PostA)) << a->Log().toStdString();
    ASSERT_TRUE(b->WaitForSwitch(FlagLine("failsafe", ecStop), PostB)) << b->Log().toStdString();
    EXPECT_EQ(a->ReportsAfter(FlagLine("failsafe", ecJaune)), ReportsAt(PostA, ecJaune));
    EXPECT_EQ(b->ReportsAfter(FlagLine("failsafe", ecStop)), ReportsAt(PostB, ecStop));

    // The leader back (its own flag: ready, from its timing link): taken at once.
    lead = ManualLeader(broker);
    for (TNode* post : {a.get(), b.get()}) {
        ASSERT_TRUE(post->WaitFor(FlagLine("network", ecNull))) << post->Log().toStdString();
    }
    lead->Say("flag GREEN FLAG");
    for (TNode* post : {a.get(), b.get()}) {
        ASSERT_TRUE(post->WaitFor(FlagLine("network", ecVert))) << post->Log().toStdString();
        EXPECT_TRUE(post->OfKind(QStringLiteral("error")).isEmpty()) << post->Log().toStdString();
    }
}

// A password file for a node: the first line is the password.
QString PasswordFile(const QTemporaryDir& _Dir, const QString& _Name, const QByteArray& _Password) {
    QFile file(_Dir.filePath(_Name));
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    file.write(_Password + '\n');
    return file.fileName();
}

QString UserUrl(const TMosquittoBroker& _Broker, const char* _User) {
    return QStringLiteral("mqtt://%1@127.0.0.1:%2").arg(QLatin1String(_User)).arg(_Broker.Port());
}

TEST_F(MqttPostsTest, CommandsOnlyWhereEnabledAndOnlyFromWhomTheBrokerAllows) {
    // The guide's configuration: each post writes its own topics, only "operator" commands.
    TMosquittoBroker broker({QStringLiteral("allow_anonymous false"),
                             QStringLiteral("password_file %DIR%/passwd"),
                             QStringLiteral("acl_file %DIR%/acl")},
                            false);
    QFile acl(broker.Path(QStringLiteral("acl")));
    ASSERT_TRUE(acl.open(QIODevice::WriteOnly));
    acl.write("pattern write marnox/%u/#\npattern read marnox/#\n"
              "user operator\ntopic write marnox/+/cmnd/#\n");
    acl.close();
    for (const char* user : {"postA", "postB", "operator"}) {
        broker.AddUser(QString::fromLatin1(user), QStringLiteral("pw"));
    }
    broker.Start();
    const QString pw = PasswordFile(Tmp, QStringLiteral("pw"), "pw");
    // A takes commands, B does not.
    std::unique_ptr<TNode> a =
        Start(QStringLiteral("postA"), PostA, UserUrl(broker, "postA"),
              {QStringLiteral("--mqtt-password-file"), pw, QStringLiteral("--mqtt-commands"),
               QStringLiteral("--port"), QString::number(Closed.Port())});
    std::unique_ptr<TNode> b = Start(QStringLiteral("postB"), PostB, UserUrl(broker, "postB"),
                                     {QStringLiteral("--mqtt-password-file"), pw,
                                      QStringLiteral("--port"), QString::number(Closed.Port())});
    for (TNode* node : {a.get(), b.get()}) {
        ASSERT_TRUE(node->WaitFor(Connected.arg(broker.Port()))) << node->Log().toStdString();
    }

    // Post B commanding post A: the broker drops it.
    TMqttProbe postB(broker.Port(), {}, QStringLiteral("postB"), QStringLiteral("pw"));
    postB.Publish(QStringLiteral("marnox/postA/cmnd/flag"), "RED FLAG");
    ASSERT_TRUE(postB.WaitFor([&] {
        return broker.Log().contains(QStringLiteral("Denied PUBLISH"));
    })) << broker.Log().toStdString();
    // A node says it is connected before the broker has its subscription.
    ASSERT_TRUE(postB.WaitFor([&] {
        return broker.Log().contains(QStringLiteral("marnox/postA/cmnd/flag (QoS"));
    })) << broker.Log().toStdString();
    // The operator: B ignores it (never subscribed), A takes a flag and refuses what is none.
    TMqttProbe op(broker.Port(), QStringLiteral("marnox/postA/event"), QStringLiteral("operator"),
                  QStringLiteral("pw"));
    op.Publish(QStringLiteral("marnox/postB/cmnd/flag"), "RED FLAG");
    op.Publish(QStringLiteral("marnox/postA/cmnd/flag"), R"({"flag":"RED FLAG"})");
    op.Publish(QStringLiteral("marnox/postA/cmnd/flag"), "GREEN FLAG");
    ASSERT_TRUE(a->WaitFor(FlagLine("manual", ecVert))) << a->Log().toStdString();
    const QStringList errors = a->OfKind(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1) << a->Log().toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("RED FLAG"))) << errors[0].toStdString();
    // The error went out as an event too, for whoever watches the post.
    ASSERT_TRUE(op.WaitFor([&] {
        for (const QByteArray& event : op.Payloads(QStringLiteral("marnox/postA/event"))) {
            if (Json(event)[QStringLiteral("kind")].toString() == "error") {
                return true;
            }
        }
        return false;
    }));
    EXPECT_EQ(a->OfKind(QStringLiteral("flag")).filter(QStringLiteral("manual")),
              QStringList{FlagLine("manual", ecVert)});
    EXPECT_TRUE(b->OfKind(QStringLiteral("flag")).filter(QStringLiteral("manual")).isEmpty())
        << b->Log().toStdString();
    EXPECT_TRUE(b->OfKind(QStringLiteral("error")).isEmpty()) << b->Log().toStdString();
    EXPECT_FALSE(broker.Log().contains(QStringLiteral("marnox/postB/cmnd/flag (QoS")));
    EXPECT_TRUE(broker.Log().contains(QStringLiteral("marnox/postA/cmnd/flag (QoS")));
}

TEST_F(MqttPostsTest, RefusedCredentialsAreOneErrorLineAndRetriedWithBackOff) {
    TMosquittoBroker broker(
        {QStringLiteral("allow_anonymous false"), QStringLiteral("password_file %DIR%/passwd")},
        false);
    broker.AddUser(QStringLiteral("postA"), QStringLiteral("right"));
    broker.Start();
    const QString refused = QStringLiteral("not authorised");
    QElapsedTimer since;
    since.start();
    std::unique_ptr<TNode> a = Start(QStringLiteral("postA"), PostA, UserUrl(broker, "postA"),
                                     {QStringLiteral("--mqtt-password-file"),
                                      PasswordFile(Tmp, QStringLiteral("pw"), "wrong-secret"),
                                      QStringLiteral("--port"), QString::number(Closed.Port())});
    // Three attempts: at once, 1 s later, 2 s after that. A loop would make hundreds.
    ASSERT_TRUE(WaitUntil([&] { return broker.Log().count(refused) >= 3; }, WaitMs))
        << broker.Log().toStdString();
    // 1 s + 2 s of back-off; Qt's coarse timers may fire up to 5 % early.
    EXPECT_GE(since.elapsed(), 2700);
    EXPECT_EQ(broker.Log().count(refused), 3);
    const QStringList errors = a->OfKind(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1) << a->Log().toStdString();
    EXPECT_TRUE(errors[0].contains(QStringLiteral("refused the connection")))
        << errors[0].toStdString();
    EXPECT_FALSE(a->Log().contains(QStringLiteral("wrong-secret")));
}

// A throwaway authority and a broker certificate it signed for _AltName.
bool MakeCertificates(const QString& _Dir, const QString& _AltName) {
    const auto run = [&](const QStringList& _Args) {
        QProcess openssl;
        openssl.setWorkingDirectory(_Dir);
        openssl.start(QStringLiteral("openssl"), _Args);
        return openssl.waitForFinished(WaitMs) && openssl.exitCode() == 0;
    };
    QFile ext(_Dir + QStringLiteral("/ext"));
    if (!ext.open(QIODevice::WriteOnly)) {
        return false;
    }
    ext.write(("subjectAltName=" + _AltName + u'\n').toUtf8());
    ext.close();
    const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"),
                         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                         QStringLiteral("-nodes")};
    return run(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
               QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"),
                           QStringLiteral("-out"), QStringLiteral("ca.pem"),
                           QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                           QStringLiteral("/CN=Marnox test authority")}) &&
           run(QStringList{QStringLiteral("req")} + ec +
               QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"),
                           QStringLiteral("-out"), QStringLiteral("server.csr"),
                           QStringLiteral("-subj"), QStringLiteral("/CN=broker")}) &&
           run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                QStringLiteral("server.csr"), QStringLiteral("-CA"), QStringLiteral("ca.pem"),
                QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), QStringLiteral("2"),
                QStringLiteral("-extfile"), QStringLiteral("ext"), QStringLiteral("-out"),
                QStringLiteral("server.pem")});
}

TEST_F(MqttPostsTest, TlsTakesOnlyACertificateForTheBrokersHost) {
    // The node connects to 127.0.0.1: a certificate for it is taken, one for another host
    // is refused and said so.
    const struct {
        const char* AltName;
        bool Accepted;
    } cases[] = {{"IP:127.0.0.1", true}, {"DNS:elsewhere.example", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.AltName);
        TMosquittoBroker broker({QStringLiteral("cafile %DIR%/ca.pem"),
                                 QStringLiteral("certfile %DIR%/server.pem"),
                                 QStringLiteral("keyfile %DIR%/server.key")},
                                false);
        ASSERT_TRUE(MakeCertificates(QFileInfo(broker.Path(QStringLiteral("x"))).path(),
                                     QString::fromLatin1(c.AltName)));
        broker.Start();
        const QString node = QStringLiteral("tls%1").arg(c.Accepted ? 1 : 0);
        std::unique_ptr<TNode> n =
            Start(node, PostA, QStringLiteral("mqtts://127.0.0.1:%1").arg(broker.Port()),
                  {QStringLiteral("--mqtt-ca"), broker.Path(QStringLiteral("ca.pem")),
                   QStringLiteral("--port"), QString::number(Closed.Port())});
        if (c.Accepted) {
            ASSERT_TRUE(n->WaitFor(Connected.arg(broker.Port()))) << n->Log().toStdString();
            EXPECT_TRUE(n->OfKind(QStringLiteral("error")).isEmpty()) << n->Log().toStdString();
        } else {
            ASSERT_TRUE(
                WaitUntil([&] { return !n->OfKind(QStringLiteral("error")).isEmpty(); }, WaitMs));
            const QString error = n->OfKind(QStringLiteral("error"))[0];
            EXPECT_TRUE(error.contains(QStringLiteral("certificate"))) << error.toStdString();
            EXPECT_TRUE(n->OfKind(QStringLiteral("mqtt")).isEmpty()) << n->Log().toStdString();
        }
    }
}

TEST_F(MqttPostsTest, ATlsBrokerWhoseNameDoesNotResolveIsSaidWithoutLibmosquittosLookup) {
    std::unique_ptr<TNode> n =
        Start(QStringLiteral("tls2"), PostA, QStringLiteral("mqtts://nosuchhost.invalid:8883"),
              {QStringLiteral("--port"), QString::number(Closed.Port())});
    ASSERT_TRUE(WaitUntil([&] { return !n->OfKind(QStringLiteral("error")).isEmpty(); }, WaitMs));
    const QString error = n->OfKind(QStringLiteral("error"))[0];
    EXPECT_TRUE(error.contains(QStringLiteral("cannot find the broker's host nosuchhost.invalid")))
        << error.toStdString();
}

} // namespace
