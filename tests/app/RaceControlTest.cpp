// Where the flag in force comes from: timing, the operator's manual flag, the failsafe when
// timing is lost. The controller behind the fake view with a simulated board, the feed's blocks
// parsed directly, the failsafe's delay on the manual clock; every step checked by its log lines
// and the exact reports the board received. The headless commands over the same controller.
#include "app/TRaceControl.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <QFile>
#include <QTcpServer>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include "app/TEventLog.h"
#include "app/THeadlessCommands.h"
#include "relay/TSimulatedBoardSource.h"
#include "storage/Utils.h"
#include "tests/support/EventLoop.h"
#include "tests/support/ReportBytes.h"
#include "tests/support/TControllerRig.h"

inline void PrintTo(const QString& _S, std::ostream* _Os) {
    *_Os << '"' << _S.toStdString() << '"';
}

namespace {

using TReports = std::vector<std::string>;

// Channel 1 lights under the red flag, channel 2 under the green flag; both off otherwise. Every
// change of the flag in force sends both channels' commands.
const TReports Red{ON1, OFF2};
const TReports Green{OFF1, ON2};
const TReports Dark{OFF1, OFF2};
const TReports None{};

const QString Lost = QStringLiteral("link\tlost\tno race information for 10 s\tnot connected");

class RaceControlTest : public ::testing::Test, public TControllerRig {
public:
    void SetUp() override {
        ClearUserFiles();
        // No connection attempts while the clock runs for minutes.
        WriteRegistry(QStringLiteral("ReconnexionAuto"), QStringLiteral("0"));
        Create();
        ASSERT_FALSE(Controller->Terminated());
        ConfigureBoard("AAAAA", {{0, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 0, 0}});
        A = PlugCleared("AAAAA");
        Events.clear();
    }

    TRaceControl& Race() { return Controller->RaceControl(); }

    // A complete block, as the check takes it: timing alive, then its contents.
    void Feed(const char* _Flag) {
        Q_EMIT Controller->RaceInformation()->TimingAlive();
        Controller->RaceInformation()->ParseRaceInformation(
            QStringLiteral("D;S;0;0;0;0;%1;").arg(QLatin1String(_Flag)));
    }

    // The lines of the flag's road since the last call: state, flag and link lines.
    QStringList TakeLines() {
        QStringList lines;
        for (const QString& line : EventLines()) {
            if (line.startsWith(u"state\t") || line.startsWith(u"flag\t") ||
                line.startsWith(u"link\t")) {
                lines << line;
            }
        }
        Events.clear();
        return lines;
    }

    TSimulatedRelayBoard* A = nullptr;
};

// One step of a scenario: what happens, then the lines and the reports it gives.
struct TStep {
    const char* What;
    std::function<void(RaceControlTest&)> Act;
    QStringList Lines;
    TReports Reports;
};

std::function<void(RaceControlTest&)> FeedFlag(const char* _Flag) {
    return [_Flag](RaceControlTest& _T) { _T.Feed(_Flag); };
}
std::function<void(RaceControlTest&)> Manual(TEtatCourse _Flag) {
    return [_Flag](RaceControlTest& _T) { _T.Race().SetManualFlag(_Flag); };
}
std::function<void(RaceControlTest&)> BackToTiming() {
    return [](RaceControlTest& _T) { _T.Race().ReturnToTiming(); };
}
std::function<void(RaceControlTest&)> Advance(std::int64_t _Ms) {
    return [_Ms](RaceControlTest& _T) { _T.Clock.Advance(_Ms); };
}

struct TScenario {
    const char* Name;
    std::optional<TEtatCourse> Failsafe; // red after 10 s, or the lights kept
    std::vector<TStep> Steps;
    TFlagSource EndSource;
};

TEST_F(RaceControlTest, SourcesTakeOverWithTheirReports) {
    const std::vector<TScenario> scenarios{
        {"timing, manual, timing",
         std::nullopt,
         {
             {"green from timing",
              FeedFlag("GREEN FLAG"),
              {"state\tecNull\tecVert", "flag\ttiming\tecVert"},
              Green},
             {"the operator's red",
              Manual(ecRouge),
              {"state\tecVert\tecRouge", "flag\tmanual\tecRouge"},
              Red},
             {"timing says safety car: nothing switches", FeedFlag("SAFETY CAR"), {}, None},
             {"the same flag again", Manual(ecRouge), {}, None},
             {"back to timing: its flag at once",
              BackToTiming(),
              {"state\tecRouge\tecJaune", "flag\ttiming\tecJaune"},
              Dark},
             {"the operator picks what timing says: only the source",
              Manual(ecJaune),
              {"flag\tmanual\tecJaune"},
              None},
             {"and back", BackToTiming(), {"flag\ttiming\tecJaune"}, None},
             {"with the lights kept, silence changes nothing", Advance(3600 * 1000), {}, None},
         },
         fsTiming},
        {"timing, failsafe, timing",
         ecRouge,
         {
             {"green from timing",
              FeedFlag("GREEN FLAG"),
              {"state\tecNull\tecVert", "flag\ttiming\tecVert"},
              Green},
             {"silent for 9.999 s", Advance(9999), {}, None},
             {"10 s: the failsafe's red",
              Advance(1),
              {Lost, "state\tecVert\tecRouge", "flag\tfailsafe\tecRouge"},
              Red},
             {"silent on", Advance(60000), {}, None},
             {"a flag that cannot be read is no timing", FeedFlag("CODE 60"), {}, None},
             {"a block again: timing's green",
              FeedFlag("GREEN FLAG"),
              {"link\tback\trace information again after 70 s", "state\tecRouge\tecVert",
               "flag\ttiming\tecVert"},
              Green},
             {"the count starts afresh", Advance(9999), {}, None},
         },
         fsTiming},
        {"the operator during the failsafe",
         ecRouge,
         {
             {"silent from the start",
              Advance(10000),
              {Lost, "state\tecNull\tecRouge", "flag\tfailsafe\tecRouge"},
              Red},
             {"the operator's safety car wins",
              Manual(ecJaune),
              {"state\tecRouge\tecJaune", "flag\tmanual\tecJaune"},
              Dark},
             {"back to timing while lost: the failsafe's red",
              BackToTiming(),
              {"state\tecJaune\tecRouge", "flag\tfailsafe\tecRouge"},
              Red},
             {"the operator's safety car again",
              Manual(ecJaune),
              {"state\tecRouge\tecJaune", "flag\tmanual\tecJaune"},
              Dark},
             {"timing back under the manual flag: it holds",
              FeedFlag("GREEN FLAG"),
              {"link\tback\trace information again after 10 s"},
              None},
             {"back to timing: green",
              BackToTiming(),
              {"state\tecJaune\tecVert", "flag\ttiming\tecVert"},
              Green},
         },
         fsTiming},
        {"the failsafe while the operator holds a flag",
         ecRouge,
         {
             {"green from timing",
              FeedFlag("GREEN FLAG"),
              {"state\tecNull\tecVert", "flag\ttiming\tecVert"},
              Green},
             {"the operator's safety car",
              Manual(ecJaune),
              {"state\tecVert\tecJaune", "flag\tmanual\tecJaune"},
              Dark},
             {"timing lost: the manual flag holds", Advance(10000), {Lost}, None},
             {"back to timing: the failsafe's red",
              BackToTiming(),
              {"state\tecJaune\tecRouge", "flag\tfailsafe\tecRouge"},
              Red},
             {"the operator's red while the failsafe's red: only the source",
              Manual(ecRouge),
              {"flag\tmanual\tecRouge"},
              None},
         },
         fsManual},
    };
    for (const TScenario& s : scenarios) {
        SCOPED_TRACE(s.Name);
        // Each from a first start, the clock going on.
        Controller.reset();
        SetUp();
        if (s.Failsafe) {
            ASSERT_TRUE(Controller->SetFailsafe(s.Failsafe, QStringLiteral("10")));
        }
        for (const TStep& step : s.Steps) {
            SCOPED_TRACE(step.What);
            step.Act(*this);
            EXPECT_EQ(TakeLines(), step.Lines);
            EXPECT_EQ(TakeReports(A), step.Reports);
        }
        EXPECT_EQ(Race().Source(), s.EndSource);
        EXPECT_TRUE(View.Errors.isEmpty()) << View.Errors.join(u'\n').toStdString();
    }
}

TEST_F(RaceControlTest, BoardsArrivingAndTheStatusBarFollowTheFlagInForce) {
    Feed("GREEN FLAG");
    EXPECT_EQ(View.Flag, Ord(ecVert));
    Race().SetManualFlag(ecRouge);
    EXPECT_EQ(View.Flag, Ord(ecRouge));
    EXPECT_EQ(TakeReports(A), (TReports{OFF1, ON2, ON1, OFF2}));
    // A board plugged in now gets the operator's red, not timing's green.
    ConfigureBoard("BBBBB", {{0, 0, 0, 1, 0, 0}, {0, 1, 0, 0, 0, 0}});
    TSimulatedRelayBoard* b = Plug("BBBBB");
    EXPECT_EQ(TakeReports(b), Red);
    EXPECT_TRUE(TakeReports(A).empty()) << "the board that stayed is left alone";
    // The link closes: timing's image goes, the operator's flag stays shown.
    Q_EMIT Controller->TimingLink().ClearRaceDisplay();
    EXPECT_EQ(View.Flag, Ord(ecRouge));
    Race().ReturnToTiming();
    EXPECT_EQ(View.Flag, -1) << "timing, not connected: no flag, as before";
    EXPECT_EQ(Controller->CurrentRaceFlag(), ecVert);
}

TEST_F(RaceControlTest, TheFailsafeDelayCountsOnTheClock) {
    ASSERT_TRUE(Controller->SetFailsafe(ecJaune, QStringLiteral("5")));
    // From start-up (the clock at 0): every readable block starts the count again.
    Clock.Advance(4000);
    Feed("READY");
    Clock.Advance(4999);
    Feed("  ready ");
    Clock.Advance(4999);
    EXPECT_FALSE(Race().TimingLost());
    Feed("UNKNOWN"); // not understood, but a complete block: timing is there
    Clock.Advance(4999);
    EXPECT_FALSE(Race().TimingLost());
    Clock.Advance(1);
    EXPECT_TRUE(Race().TimingLost());
    EXPECT_EQ(Race().Flag(), ecJaune);
    EXPECT_EQ(TakeLines(), (QStringList{"link\tlost\tno race information for 5 s\tnot connected",
                                        "state\tecNull\tecJaune", "flag\tfailsafe\tecJaune"}));
    TakeReports(A);
    // Once lost, a block whose flag cannot be read gives timing no flag to take over with.
    Feed("UNKNOWN");
    EXPECT_TRUE(Race().TimingLost());
    EXPECT_EQ(Race().Flag(), ecJaune);
    EXPECT_EQ(TakeReports(A), None);

    // A new flag while lost applies at once; "lights as they are" keeps the one in force.
    ASSERT_TRUE(Controller->SetFailsafe(ecRouge, QStringLiteral("5")));
    EXPECT_EQ(TakeReports(A), Red);
    ASSERT_TRUE(Controller->SetFailsafe(std::nullopt, QStringLiteral("5")));
    EXPECT_EQ(Race().Source(), fsFailsafe);
    EXPECT_EQ(Race().Flag(), ecRouge);
    Feed("READY");
    EXPECT_EQ(Race().Source(), fsTiming);
    EXPECT_EQ(TakeReports(A), Dark);
    // Kept lights: no watch, however long the silence.
    Clock.Advance(3600 * 1000);
    EXPECT_FALSE(Race().TimingLost());

    // A flag chosen after a longer silence than its delay: lost at once.
    TakeLines();
    ASSERT_TRUE(Controller->SetFailsafe(ecRouge, QStringLiteral("30")));
    EXPECT_TRUE(Race().TimingLost());
    EXPECT_EQ(TakeLines(), (QStringList{"link\tlost\tno race information for 3600 s\tnot connected",
                                        "state\tecNull\tecRouge", "flag\tfailsafe\tecRouge"}));
    // A longer delay set while counting counts from the last block.
    Feed("READY");
    ASSERT_TRUE(Controller->SetFailsafe(ecRouge, QStringLiteral("20")));
    Clock.Advance(15000);
    ASSERT_TRUE(Controller->SetFailsafe(ecRouge, QStringLiteral("30")));
    Clock.Advance(14999);
    EXPECT_FALSE(Race().TimingLost());
    Clock.Advance(1);
    EXPECT_TRUE(Race().TimingLost());
}

TEST_F(RaceControlTest, ALeadersFlagRulesAFollowerUntilTheLeaderIsGoneForTheDelay) {
    ASSERT_TRUE(Controller->SetFailsafe(ecJaune, QStringLiteral("5")));
    TakeLines();
    // The leader's flag above timing (a follower's timing says READY for ever).
    Race().NetworkFlagRead(ecRouge);
    EXPECT_EQ(Race().Source(), fsNetwork);
    EXPECT_EQ(TakeReports(A), Red);
    EXPECT_EQ(TakeLines(), (QStringList{"state\tecNull\tecRouge", "flag\tnetwork\tecRouge"}));
    // While the leader is there, silence counts for nothing.
    Clock.Advance(3600 * 1000);
    EXPECT_FALSE(Race().TimingLost());
    // The operator still wins, and hands back to the leader.
    Race().SetManualFlag(ecVert);
    EXPECT_EQ(TakeReports(A), Green);
    Race().ReturnToTiming();
    EXPECT_EQ(Race().Source(), fsNetwork);
    EXPECT_EQ(TakeReports(A), Red);

    // The leader gone: its flag stays for the delay, then the failsafe.
    TakeLines();
    Race().NetworkLost();
    Clock.Advance(4999);
    EXPECT_EQ(Race().Flag(), ecRouge);
    EXPECT_EQ(TakeReports(A), None);
    Clock.Advance(1);
    EXPECT_EQ(Race().Source(), fsFailsafe);
    EXPECT_EQ(Race().Flag(), ecJaune);
    EXPECT_EQ(TakeReports(A), Dark);
    EXPECT_EQ(TakeLines(), (QStringList{"link\tlost\tno race information for 5 s\tnot connected",
                                        "state\tecRouge\tecJaune", "flag\tfailsafe\tecJaune"}));
    // Back with its flag: applied at once.
    Clock.Advance(2000);
    Race().NetworkFlagRead(ecVert);
    EXPECT_EQ(Race().Source(), fsNetwork);
    EXPECT_EQ(TakeReports(A), Green);
    EXPECT_EQ(TakeLines(), (QStringList{"link\tback\trace information again after 7 s",
                                        "state\tecJaune\tecVert", "flag\tnetwork\tecVert"}));
    // Gone and back within the delay: nothing switches.
    Race().NetworkLost();
    Clock.Advance(4000);
    Race().NetworkFlagRead(ecVert);
    Clock.Advance(10000);
    EXPECT_EQ(TakeReports(A), None);
    EXPECT_FALSE(Race().TimingLost());
}

TEST_F(RaceControlTest, ConnectedButSilentIsLostToo) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    View.SetKorvanPort(server.serverPort());
    ASSERT_TRUE(Controller->SetFailsafe(ecRouge, QStringLiteral("10")));
    Controller->TimingLink().ToggleConnection(true);
    ASSERT_TRUE(WaitUntil([&] { return Race().LinkConnected(); }));
    Clock.Advance(10000);
    EXPECT_EQ(CountEvents(QStringLiteral("link\tlost\tno race information for 10 s\tconnected")), 1)
        << EventLines().join(u'\n').toStdString();
    EXPECT_EQ(Race().Source(), fsFailsafe);
}

TEST_F(RaceControlTest, TheSettingIsStoredTheManualFlagIsNot) {
    // Defaults: nothing stored, the lights kept.
    EXPECT_EQ(Race().Failsafe(), TFailsafeSetting{});
    EXPECT_EQ(Controller->DataModule()->GetParam(TMainController::FailsafeFlagParam, "none"),
              "none");

    // Refused: nothing stored, nothing changed, one error each.
    for (const char* bad : {"-5", "abc", "", "0", "3601", "2.5"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Controller->SetFailsafe(ecRouge, QString::fromLatin1(bad)));
    }
    EXPECT_EQ(View.Errors.size(), 6);
    EXPECT_TRUE(View.Errors[0].startsWith(
        "The failsafe delay must be a whole number of seconds from 1 to 3600, not \"-5\""))
        << View.Errors[0].toStdString();
    EXPECT_EQ(Race().Failsafe(), TFailsafeSetting{});
    EXPECT_EQ(Controller->DataModule()->GetParam(TMainController::FailsafeDelayParam, "none"),
              "none");

    ASSERT_TRUE(Controller->SetFailsafe(ecJaune, QStringLiteral(" 25 ")));
    Race().SetManualFlag(ecStop);
    Controller->FormClose();
    Controller.reset();
    View.Errors.clear();

    // The next run: the setting back, on timing.
    Create();
    EXPECT_EQ(Race().Failsafe(), (TFailsafeSetting{ecJaune, 25}));
    EXPECT_EQ(Race().Source(), fsTiming);
    EXPECT_EQ(Race().Flag(), ecNull);
    Controller->SetFailsafe(std::nullopt, QStringLiteral("25"));
    EXPECT_EQ(Controller->DataModule()->GetParam(TMainController::FailsafeFlagParam, {}), "keep");

    // Values this program did not write: said once each, the defaults taken.
    Controller->DataModule()->SaveParam(TMainController::FailsafeFlagParam, "BLUE FLAG");
    Controller->DataModule()->SaveParam(TMainController::FailsafeDelayParam, "-3");
    Controller.reset();
    Create();
    EXPECT_EQ(Race().Failsafe(), TFailsafeSetting{});
    ASSERT_EQ(View.Errors.size(), 2);
    EXPECT_TRUE(View.Errors[0].contains("\"BLUE FLAG\" is no flag"));
    EXPECT_TRUE(View.Errors[1].contains("\"-3\" is no whole number"));
    Controller->DataModule()->SaveParam(TMainController::FailsafeFlagParam, "red flag");
    Controller->DataModule()->SaveParam(TMainController::FailsafeDelayParam, "7");
    Controller.reset();
    Create();
    EXPECT_EQ(Race().Failsafe(), (TFailsafeSetting{ecRouge, 7}));
}

TEST(RaceControlNames, FlagsAsTheOperatorNamesThem) {
    const struct {
        const char* name;
        std::optional<TEtatCourse> flag;
    } cases[] = {
        {"READY", ecNull},
        {"green flag", ecVert},
        {" Safety Car ", ecJaune},
        {"RED FLAG", ecRouge},
        {"checkered flag", ecDamier},
        {"stop", ecStop},
        {"ecRouge", ecRouge},
        {"ECDAMIER", ecDamier},
        {"ecnull", ecNull},
        {"", std::nullopt},
        {"RED", std::nullopt},
        {"REDFLAG", std::nullopt},
        {"timing", std::nullopt},
        {"chequered flag", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TRaceControl::FlagFromName(QString::fromLatin1(c.name)), c.flag) << c.name;
    }
}

TEST_F(RaceControlTest, HeadlessCommands) {
    QTemporaryFile out;
    ASSERT_TRUE(out.open());
    std::FILE* file = std::fopen(out.fileName().toLocal8Bit().constData(), "w");
    ASSERT_NE(file, nullptr);
    TEventLog log(file);
    THeadlessCommands commands(*Controller, log);
    const auto answer = [&](const char* _Line) {
        const long before = std::ftell(file);
        commands.Execute(QString::fromLatin1(_Line));
        std::fflush(file);
        QFile read(out.fileName());
        EXPECT_TRUE(read.open(QIODevice::ReadOnly));
        read.seek(before);
        QString text = QString::fromUtf8(read.readAll());
        // Without the time field.
        QStringList lines;
        for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
            lines << line.section(u'\t', 1);
        }
        return lines;
    };
    const struct {
        const char* line;
        TFlagSource source;
        TEtatCourse flag;
        // The start of the log's answer (an error or the setting in force), or of an error the
        // controller shows through its view (headless: an error line too); none: nothing.
        const char* answer;
    } cases[] = {
        {"flag RED FLAG", fsManual, ecRouge, nullptr},
        {"flag   safety   car ", fsManual, ecJaune, nullptr},
        {"flag ecDamier", fsManual, ecDamier, nullptr},
        {"flag BLUE FLAG", fsManual, ecDamier,
         "error\tunknown flag 'BLUE FLAG' in 'flag BLUE FLAG'"},
        {"flag", fsManual, ecDamier, "error\tmalformed command 'flag'"},
        {"flag Timing", fsTiming, ecNull, nullptr},
        {"failsafe", fsTiming, ecNull, "failsafe\tkeep\t10"},
        {"failsafe RED FLAG 3", fsTiming, ecNull, "failsafe\tecRouge\t3"},
        {"failsafe ecJaune x", fsTiming, ecNull, "The failsafe delay must be"},
        {"failsafe ecJaune -1", fsTiming, ecNull, "The failsafe delay must be"},
        {"failsafe BLUE 3", fsTiming, ecNull, "error\tunknown flag 'BLUE' in 'failsafe BLUE 3'"},
        {"failsafe red", fsTiming, ecNull, "error\tmalformed command 'failsafe red'"},
        {"failsafe keep", fsTiming, ecNull, "failsafe\tkeep\t3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        View.Errors.clear();
        QStringList lines = answer(c.line);
        lines += View.Errors;
        EXPECT_EQ(Race().Source(), c.source);
        EXPECT_EQ(Race().Flag(), c.flag);
        if (c.answer == nullptr) {
            EXPECT_TRUE(lines.isEmpty()) << lines.join(u'\n').toStdString();
        } else {
            ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
            EXPECT_TRUE(lines[0].startsWith(QString::fromLatin1(c.answer)))
                << lines[0].toStdString();
        }
    }
    EXPECT_EQ(Race().Failsafe(), (TFailsafeSetting{std::nullopt, 3}));
    std::fclose(file);
}

} // namespace
