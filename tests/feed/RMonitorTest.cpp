// The RMonitor reader: records split (quoted commas, doubled quotes), heartbeats read into race
// states, the track and run names, and records that cannot be read skipped with their kind.
#include "feed/TRMonitorInformation.h"

#include <QStringList>
#include <gtest/gtest.h>

#include "feed/FeedProtocols.h"
#include "feed/RMonitorRecord.h"

namespace {

// Builds an $F heartbeat with fixed times and appends the flag text as the last field exactly as
// given, so callers supply their own quotes. An empty argument leaves an empty last field.
QString Heartbeat(const char* _Flag) {
    return QStringLiteral("$F,14,\"00:12:45\",\"13:34:23\",\"00:09:47\",") +
           QString::fromLatin1(_Flag);
}

// Records every output of a TRMonitorInformation in the order it came.
class RMonitorTest : public ::testing::Test {
protected:
    // Each signal becomes a tagged string in FEvents, so a test can compare everything one line
    // caused, in the order it was emitted. Only the kind of a skipped record and the text of an
    // unread flag are kept; the other arguments are dropped.
    void SetUp() override {
        QObject::connect(&FInfo, &TFeedProtocol::FolderText,
                         [this](const QString& _T) { FEvents << "folder:" + _T; });
        QObject::connect(&FInfo, &TFeedProtocol::SessionText,
                         [this](const QString& _T) { FEvents << "session:" + _T; });
        QObject::connect(&FInfo, &TFeedProtocol::FlagImageIndex,
                         [this](int _I) { FEvents << "image:" + QString::number(_I); });
        QObject::connect(
            &FInfo, &TFeedProtocol::RaceInformationParsed,
            [this](const QString& _F, const QString& _S, const QString& _Flag, TEtatCourse _E) {
                FEvents
                    << QStringLiteral("race:%1|%2|%3|%4").arg(_F, _S, _Flag, EtatCourseName(_E));
            });
        QObject::connect(&FInfo, &TFeedProtocol::FlagNotRecognised,
                         [this](const QString& _Text, bool) { FEvents << "unread:" + _Text; });
        // Checks that the reader has already switched its flag when CheckAction reports the new
        // state.
        QObject::connect(&FInfo, &TFeedProtocol::CheckAction, [this](TEtatCourse _E) {
            EXPECT_EQ(FInfo.CurrentRaceFlag(), _E);
            FEvents << QStringLiteral("check:") + EtatCourseName(_E);
        });
        QObject::connect(&FInfo, &TFeedProtocol::TimingAlive, [this] { FEvents << "alive"; });
        QObject::connect(
            &FInfo, &TFeedProtocol::RecordSkipped,
            [this](const QString& _Kind, const QString&) { FEvents << "skipped:" + _Kind; });
    }

    // Clearing first means the returned list holds only what this one line caused.
    QStringList Line(const QString& _Line) {
        FEvents.clear();
        FInfo.AppendLine(_Line);
        return FEvents;
    }

    TRMonitorInformation FInfo;
    QStringList FEvents;
};

// Splitting alone, with no reader: the type is the text between $ and the first comma. Quotes are
// removed and doubled quotes become one, while commas inside quotes stay in the field. Spaces
// outside quotes stay on an unquoted field ("5 ") but are dropped around a quoted one. A trailing
// comma adds an empty field, and a record with no comma has no fields.
TEST(RMonitorRecordTest, SplitsFieldsQuotedOrNot) {
    struct Case {
        const char* line;
        const char* type;
        QStringList fields;
    };
    const Case cases[] = {
        {R"($F,14,"00:12:45","13:34:23","00:09:47","Green ")",
         "F",
         {"14", "00:12:45", "13:34:23", "00:09:47", "Green "}},
        {R"($E,"TRACKNAME","Indy, Speedway")", "E", {"TRACKNAME", "Indy, Speedway"}},
        {R"($B,5,"The ""Friday"" race")", "B", {"5", "The \"Friday\" race"}},
        {R"($B,5 , "Heat 1" ,)", "B", {"5 ", "Heat 1", ""}},
        {R"($COMP,"1234BE","12X",5,"John","Johnson","USA","CAMEL")",
         "COMP",
         {"1234BE", "12X", "5", "John", "Johnson", "USA", "CAMEL"}},
        {"$B,,", "B", {"", ""}},
        {"$H", "H", {}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.line);
        const TRMonitorRecord r = SplitRMonitorRecord(QString::fromLatin1(t.line));
        EXPECT_EQ(r.Fault, TRMonitorFault::rmfNone);
        EXPECT_EQ(r.Type, QString::fromLatin1(t.type));
        EXPECT_EQ(r.Fields, t.fields);
    }
}

// Every case is expected to emit "alive" first and an image event for its resulting state. A check
// event is expected only when that state differs from the red it started from, so a repeated red
// shows none.
TEST_F(RMonitorTest, HeartbeatFlagsGiveTheState) {
    // Every line comes during a red flag: a word that is none of the four keeps it.
    struct Case {
        QString line;
        TEtatCourse etat;
        bool known;
    };
    const Case cases[] = {
        {Heartbeat("\"Green \""), ecVert, true},
        {Heartbeat("\"Yellow\""), ecJaune, true},
        {Heartbeat("\"Red   \""), ecRouge, true},
        {Heartbeat("\"Finish\""), ecDamier, true},
        {Heartbeat("\"      \""), ecNull, true}, // before the start: READY
        {Heartbeat("\"Green\""), ecVert, true},  // padding variants
        {Heartbeat("\"  Green   \""), ecVert, true},
        {Heartbeat("\"Finish    \""), ecDamier, true},
        {Heartbeat("\"Green") + QChar(0xA0) + u'"', ecVert, true}, // a no-break space (0xA0)
        {Heartbeat("Green"), ecVert, true},                        // without quotes
        {QStringLiteral("$F,14,00:12:45,13:34:23,00:09:47,Yellow"), ecJaune, true},
        {Heartbeat(" \"Green \""), ecVert, true}, // spaces around the quotes
        {Heartbeat("\"green \""), ecVert, true},  // any letter case
        {Heartbeat("\"FINISH\""), ecDamier, true},
        {Heartbeat("\"yElLoW\""), ecJaune, true},
        {QStringLiteral("$F,9999,\"00:00:00\",\"13:34:23\",\"00:00:00\",\"Green \""), ecVert, true},
        {Heartbeat("\"White \""), ecRouge, false}, // other words keep the state
        {Heartbeat("\"Purple\""), ecRouge, false},
        {Heartbeat("\"Checkered\""), ecRouge, false},
        {Heartbeat("\"Gr een\""), ecRouge, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.line.toStdString());
        // Resetting to red before each case keeps the cases independent of one another.
        Line(Heartbeat("\"Red   \""));
        ASSERT_EQ(FInfo.CurrentRaceFlag(), ecRouge);
        const QStringList events = Line(t.line);
        EXPECT_EQ(FInfo.CurrentRaceFlag(), t.etat);
        EXPECT_EQ(events.constFirst(), "alive");
        EXPECT_EQ(events.contains(QStringLiteral("check:") + EtatCourseName(t.etat)),
                  t.etat != ecRouge);
        // Words the reader does not recognise must be reported once, yet they still leave the
        // state unchanged.
        EXPECT_EQ(events.filter(QStringLiteral("unread:")).size(), t.known ? 0 : 1);
        EXPECT_TRUE(events.contains(QStringLiteral("image:%1").arg(Ord(t.etat))));
    }
}

// Track and run names are reported in upper case as folder and session texts. The heartbeat that
// follows repeats both before the race event. That race event carries the flag text exactly as
// received, padding included.
TEST_F(RMonitorTest, TrackAndRunNameTheRaceAndInitKeepsTheState) {
    Line(QStringLiteral("$I,\"16:36:08.000\",\"12 jan 01\""));
    EXPECT_EQ(Line(QString::fromUtf8(R"($E,"TRACKNAME","Circuit de l'Étang, nord")")),
              QStringList({QString::fromUtf8("folder:CIRCUIT DE L'ÉTANG, NORD")}));
    // A TRACKLENGTH record is read but produces no output.
    EXPECT_TRUE(Line(QStringLiteral("$E,\"TRACKLENGTH\",\"1.180\"")).isEmpty());
    EXPECT_EQ(Line(QStringLiteral("$B,5,\"Friday free practice\"")),
              QStringList({"session:FRIDAY FREE PRACTICE"}));
    EXPECT_EQ(Line(Heartbeat("\"Green \"")),
              QStringList({"alive", QString::fromUtf8("folder:CIRCUIT DE L'ÉTANG, NORD"),
                           "session:FRIDAY FREE PRACTICE", "image:1",
                           QString::fromUtf8(
                               "race:CIRCUIT DE L'ÉTANG, NORD|FRIDAY FREE PRACTICE|Green |ecVert"),
                           "check:ecVert"}));
    // Competitors, passings and the rest are read past.
    for (const char* other :
         {R"($A,"1234BE","12X",52474,"John","Johnson","USA",5)",
          R"($G,3,"1234BE",14,"01:12:47.872")", R"($J,"1234BE","00:02:03.826","01:42:17.672")",
          "$COR,1,2,3", R"($C,5,"Formula 300")", "$H,2,\"1234BE\",3,\"00:02:17.872\""}) {
        // Each of these record types must leave the event list empty.
        EXPECT_TRUE(Line(QString::fromLatin1(other)).isEmpty()) << other;
    }
    // A new run: the session name goes, the track and the state stay (milliseconds optional).
    EXPECT_EQ(Line(QStringLiteral("$I,\"16:40:00\",\"12 jan 01\"")), QStringList({"session:"}));
    EXPECT_EQ(FInfo.CurrentRaceFlag(), ecVert);
    // TrackName keeps the received letter case, even though the folder text was upper-cased.
    EXPECT_EQ(FInfo.TrackName(), QString::fromUtf8("Circuit de l'Étang, nord"));
    EXPECT_TRUE(FInfo.RunDescription().isEmpty());
}

// Each case is sandwiched between a yellow heartbeat and a green one. The bad line must produce
// only a skipped event naming its kind and must leave the state yellow. The green heartbeat that
// follows must still switch the state, so one bad record never stalls the reader.
TEST_F(RMonitorTest, RecordsThatCannotBeReadAreSkippedAndTheNextHeartbeatSwitches) {
    struct Case {
        QString line;
        const char* kind;
    };
    // Kinds: unbalanced or misplaced quotes; a field count that does not match the record type; an
    // empty or 100-character flag; control characters; and lines that do not look like records at
    // all (no leading $, an empty or over-long type, semicolon separators).
    const Case cases[] = {
        {QStringLiteral("$F,14,\"00:12:45,\"13:34:23\",\"00:09:47\",\"Green \""), "quote"},
        {Heartbeat("\"Green "), "quote"},
        {Heartbeat("\"Green \"x"), "quote"},
        {Heartbeat("Gr\"een"), "quote"},
        {QStringLiteral("$F,14,\"00:12:45\",\"13:34:23\",\"Green \""), "field-count"},
        {Heartbeat("\"Green \",\"extra\""), "field-count"},
        {QStringLiteral("$F"), "field-count"},
        {QStringLiteral("$E,\"TRACKNAME\""), "field-count"},
        {QStringLiteral("$B,5,\"a\",\"b\""), "field-count"},
        {QStringLiteral("$I,\"16:36:08\""), "field-count"},
        {Heartbeat("\"\""), "flag-field"},
        {Heartbeat(""), "flag-field"},
        {Heartbeat("\"") + QString(100, u'G') + u'"', "flag-field"},
        {Heartbeat("\"Gr") + QChar(0) + QStringLiteral("een\""), "control"},
        {QString::fromLatin1("$F\x01\x02\xff,1"), "control"},
        {QString::fromLatin1("\xff\xfe garbage \x80\x81"), "not-a-record"},
        {QStringLiteral("F,14,\"00:12:45\",\"13:34:23\",\"00:09:47\",\"Green \""), "not-a-record"},
        {QStringLiteral("$,1,2"), "not-a-record"},
        {QStringLiteral("$TOOLONGTYPE,1"), "not-a-record"},
        {QStringLiteral("$F;14;1;2;3;Green"), "not-a-record"},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.line.toStdString());
        Line(Heartbeat("\"Yellow\""));
        EXPECT_EQ(Line(t.line), QStringList({QStringLiteral("skipped:") + t.kind}));
        EXPECT_EQ(FInfo.CurrentRaceFlag(), ecJaune);
        EXPECT_TRUE(Line(Heartbeat("\"Green \"")).contains(QStringLiteral("check:ecVert")));
    }
    // Nothing of a skipped record is applied.
    Line(QStringLiteral("$E,\"TRACKNAME\",\"Old\""));
    // The unterminated quote causes the whole record to be skipped, so the name read earlier must
    // stay.
    Line(QStringLiteral("$E,\"TRACKNAME\",\"New"));
    EXPECT_EQ(FInfo.TrackName(), "Old");
}

TEST(FeedProtocolsTest, NamesPortsAndGreetings) {
    // Surrounding spaces are ignored when a protocol is looked up by name.
    EXPECT_EQ(TimingProtocolFromName(QStringLiteral(" RMonitor ")), TTimingProtocol::tpRMonitor);
    EXPECT_EQ(TimingProtocolFromName(QStringLiteral("blocks")), TTimingProtocol::tpBlocks);
    // A shortened name is not accepted.
    EXPECT_FALSE(TimingProtocolFromName(QStringLiteral("rmon")).has_value());
    EXPECT_EQ(DefaultTimingPort(TTimingProtocol::tpRMonitor), 50000);
    EXPECT_EQ(DefaultTimingPort(TTimingProtocol::tpBlocks), 14000);
    // RMonitor only reads; the blocks ask for the feed.
    EXPECT_TRUE(CreateFeedProtocol(TTimingProtocol::tpRMonitor)->Greeting().isEmpty());
    EXPECT_EQ(CreateFeedProtocol(TTimingProtocol::tpBlocks)->Greeting(),
              (QList<QByteArray>{"$3", "$6"}));
}

} // namespace
