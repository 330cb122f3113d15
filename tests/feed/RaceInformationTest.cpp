/*
 * Tests that TRaceInformation reads the last complete begin/end block in its line buffer at each
 * check tick. It splits the data line on ';', upper-cases folder and session, and maps the seventh
 * field to a race state, switching relays only when that state changes. The fixture connects every
 * output signal to a lambda that appends a tagged string to FEvents, so each test compares the
 * exact ordered list of outputs one tick produced. Lines reach the buffer through Receive; a tick
 * is a direct call to TimerCheckInfosTimer, or a manual clock advance once Start has run.
 */
#include "feed/TRaceInformation.h"

#include <optional>

#include <QStringList>
#include <gtest/gtest.h>

#include "tests/support/TManualClock.h"

namespace {

// The marker lines as text, so a test can frame a data line the way the feed does.
const QString B = TLineBuffer::BeginMarker.toString();
const QString E = TLineBuffer::EndMarker.toString();

// Records every output of a TRaceInformation in the order it came.
class RaceInformationTest : public ::testing::Test {
protected:
    void SetUp() override {
        QObject::connect(&FInfo, &TRaceInformation::FolderText,
                         [this](const QString& _T) { FEvents << "folder:" + _T; });
        QObject::connect(&FInfo, &TRaceInformation::SessionText,
                         [this](const QString& _T) { FEvents << "session:" + _T; });
        QObject::connect(&FInfo, &TRaceInformation::FlagImageIndex,
                         [this](int _I) { FEvents << "image:" + QString::number(_I); });
        QObject::connect(&FInfo, &TRaceInformation::FlagNotRecognised,
                         [this](const QString& _Text, bool _Short) {
                             // One slot serves both failures: true tags a line with too few fields
                             // ("short:"), false a seventh field that matched no flag text
                             // ("unread:").
                             FEvents << (_Short ? "short:" : "unread:") + _Text;
                         });
        // EtatCourseName gives the enumerator's name as text, which the step tables compare
        // against, e.g. "check:ecJaune".
        QObject::connect(&FInfo, &TRaceInformation::CheckAction, [this](TEtatCourse _E) {
            // The state is already the new one when the relays are switched.
            EXPECT_EQ(FInfo.CurrentRaceFlag(), _E);
            FEvents << QStringLiteral("check:") + EtatCourseName(_E);
        });
    }

    void Receive(const QStringList& _Lines) {
        for (const QString& line : _Lines) {
            FInfo.ListBCE().Append(line);
        }
    }

    // One block through the buffer and one tick; returns what the tick did.
    QStringList Block(const QString& _Data) {
        Receive({B, _Data, E});
        return Tick();
    }

    QStringList Tick() {
        // Clearing first makes the returned list hold only what this tick emitted, not outputs of
        // earlier ticks.
        FEvents.clear();
        FInfo.TimerCheckInfosTimer();
        return FEvents;
    }

    TManualClock FClock;
    // FInfo is declared after FClock, so the clock handed to it is constructed first.
    TRaceInformation FInfo{FClock};
    QStringList FEvents;
};

TEST_F(RaceInformationTest, StartsWaitingWithAnEmptyBuffer) {
    EXPECT_EQ(FInfo.CurrentRaceFlag(), ecNull);
    EXPECT_EQ(FInfo.TypeBCE(), bciNONE);
    EXPECT_TRUE(FInfo.ListBCE().IsEmpty());
    // A fresh object has not been started, so tests that need a tick call the handler themselves.
    EXPECT_FALSE(FInfo.CheckInfosTimer().IsActive());
}

TEST_F(RaceInformationTest, ParsesFieldsOfTheDataLine) {
    // Every line comes during a red flag: a flag that cannot be read keeps it (and its image).
    struct Case {
        const char* line;
        const char* folder;
        const char* session;
        TEtatCourse etat;
        const char* unread; // what FlagNotRecognised says, nullptr when the flag was read
    };
    const Case cases[] = {
        {"winter cup;heat 1;1;2;3;4;GREEN FLAG;", "WINTER CUP", "HEAT 1", ecVert, nullptr},
        {"a;b;1;2;3;4;SAFETY CAR;8;9;", "A", "B", ecJaune, nullptr},
        {";;;;;;RED FLAG;trailing", "", "", ecRouge, nullptr},
        {"a;b;1;2;3;4;CHECKERED FLAG;;", "A", "B", ecDamier, nullptr},
        {"a;b;1;2;3;4;STOP;", "A", "B", ecStop, nullptr},
        {"a;b;1;2;3;4;READY;", "A", "B", ecNull, nullptr},
        // Letter case and spaces around do not matter; an empty field is READY.
        {"a;b;1;2;3;4;green flag;", "A", "B", ecVert, nullptr},
        {"a;b;1;2;3;4; Safety Car\t;", "A", "B", ecJaune, nullptr},
        {"a;b;1;2;3;4;Stop ;", "A", "B", ecStop, nullptr},
        {"a;b;1;2;3;4;;", "A", "B", ecNull, nullptr},
        {"a;b;1;2;3;4;  ;", "A", "B", ecNull, nullptr},
        // Anything else keeps the state in force.
        {"a;b;1;2;3;4;GREEN  FLAG;", "A", "B", ecRouge, "unread:GREEN  FLAG"},
        {"a;b;1;2;3;4;YELLOW FLAG;", "A", "B", ecRouge, "unread:YELLOW FLAG"},
        {"a;b;1;2;3;4;GREEN FLAG!;", "A", "B", ecRouge, "unread:GREEN FLAG!"},
        {"a;b;1;2;3;4;GR\u00c9EN FLAG;", "A", "B", ecRouge, "unread:GR\u00c9EN FLAG"},
        // Fewer than seven ';'-terminated fields: no flag field at all.
        {"winter cup;heat 1;1;2;3;4;GREEN FLAG", "WINTER CUP", "HEAT 1", ecRouge,
         "short:winter cup;heat 1;1;2;3;4;GREEN FLAG"},
        {"a;b;1;2;3;GREEN FLAG;", "A", "B", ecRouge, "short:a;b;1;2;3;GREEN FLAG;"},
        {"a;b;", "A", "B", ecRouge, "short:a;b;"},
        {"a;b", "A", "", ecRouge, "short:a;b"},
        {"no field at all", "", "", ecRouge, "short:no field at all"},
        {"\u00c9t\u00e9 de Z\u00fcrich;s\u00e9ance \u00ff;1;2;3;4;STOP;",
         "\u00c9T\u00e9 DE Z\u00fcRICH", "S\u00e9ANCE \u00ff", ecStop, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case starts from red, so image 3 (Ord(ecRouge)) and state red remain when the flag
        // is unread, and a check appears only when the case's state differs from ecRouge.
        Block(";;;;;;RED FLAG;");
        ASSERT_EQ(FInfo.CurrentRaceFlag(), ecRouge);
        // Expected order: folder, session, image, then any failure, then the relay check.
        QStringList want = {"folder:" + QString::fromUtf8(c.folder),
                            "session:" + QString::fromUtf8(c.session),
                            "image:" + QString::number(Ord(c.etat))};
        if (c.unread != nullptr) {
            want << QString::fromUtf8(c.unread);
        }
        if (c.etat != ecRouge) {
            want << QStringLiteral("check:") + EtatCourseName(c.etat);
        }
        EXPECT_EQ(Block(QString::fromUtf8(c.line)), want);
        EXPECT_EQ(FInfo.CurrentRaceFlag(), c.etat);
    }
}

TEST(RaceInformation, UpperCasesAsciiLettersOnly) {
    // Only a-z change; the backtick, braces, '@' and '[' sit next to the letter ranges in ASCII
    // and stay as they are.
    EXPECT_EQ(UpperAscii(QStringLiteral("az AZ 09 `{@[")), QStringLiteral("AZ AZ 09 `{@["));
    // Non-ASCII letters keep their case, which is why "Été" became "ÉTé" in the folder above.
    EXPECT_EQ(UpperAscii(QString::fromUtf8("\u00e0\u00e9\u00ff\u00df\u00b5\u0131\u0161x")),
              QString::fromUtf8("\u00e0\u00e9\u00ff\u00df\u00b5\u0131\u0161X"));
}

TEST(RaceInformation, MapsFlagTextsTrimmedWithoutRegardToCase) {
    for (int i = 0; i < EtatCourseCount; ++i) {
        // Each RaceFlagTexts entry maps back to the enumerator at its own index, so the table must
        // follow TEtatCourse's order.
        EXPECT_EQ(TRaceInformation::StrToEtatCourse(RaceFlagTexts[static_cast<std::size_t>(i)]),
                  static_cast<TEtatCourse>(i));
    }
    struct Case {
        const char* text;
        std::optional<TEtatCourse> etat;
    };
    const Case cases[] = {
        {"", ecNull},
        {"   ", ecNull},
        {"ready", ecNull},
        {"Green Flag", ecVert},
        {" GREEN FLAG ", ecVert},
        {"\tred flag\r", ecRouge},
        {"cHeCkErEd FlAg", ecDamier},
        {"GREEN  FLAG", std::nullopt},
        {"STOPPED", std::nullopt},
        {"RED\tFLAG", std::nullopt},
        {"CHEQUERED FLAG", std::nullopt},
        {"READY;", std::nullopt},
    };
    for (const Case& c : cases) {
        // std::nullopt means no flag matched, unlike ecNull, the READY state that empty and
        // all-space texts give; only outer whitespace is trimmed, so inner spacing must match
        // exactly.
        EXPECT_EQ(TRaceInformation::StrToEtatCourse(QString::fromLatin1(c.text)), c.etat) << c.text;
    }
    // Only ASCII letters fold: a Kelvin sign or a long s is no letter of the flags.
    EXPECT_EQ(TRaceInformation::StrToEtatCourse(QStringLiteral("CHEC\u212AERED FLAG")),
              std::nullopt);
    EXPECT_EQ(TRaceInformation::StrToEtatCourse(QStringLiteral("\u017Ftop")), std::nullopt);
}

TEST_F(RaceInformationTest, CallsCheckActionOnlyWhenTheStateChanges) {
    struct Step {
        const char* flag;
        const char* check; // nullptr: no relay action
    };
    // The state before the first block is ecNull, so a first READY switches nothing.
    const Step steps[] = {
        {"READY", nullptr},      {"GREEN FLAG", "ecVert"},  {"GREEN FLAG", nullptr},
        {"GREEN FLAG", nullptr}, {"SAFETY CAR", "ecJaune"}, {"unknown", nullptr},
        {"READY", "ecNull"},     {"STOP", "ecStop"},        {"STOP", nullptr},
    };
    int n = 0;
    for (const Step& s : steps) {
        // A new folder per step shows the texts are emitted again for every block, e.g. "folder3"
        // for the third.
        const QString folder = QStringLiteral("folder%1").arg(++n);
        const QStringList events =
            Block(folder + QStringLiteral(";s;1;2;3;4;") + QString::fromLatin1(s.flag) + ';');
        // Texts and image are written for every block, changed or not, and before the relays.
        QStringList want = {"folder:" + folder.toUpper(), "session:S",
                            "image:" + QString::number(Ord(FInfo.CurrentRaceFlag()))};
        if (QLatin1String(s.flag) == QLatin1String("unknown")) {
            want << QStringLiteral("unread:unknown");
        }
        if (s.check != nullptr) {
            want << QStringLiteral("check:") + QString::fromLatin1(s.check);
        }
        EXPECT_EQ(events, want) << "step " << n << " " << s.flag;
    }
}

TEST_F(RaceInformationTest, FirstBlockWithAnyOtherFlagSwitchesTheRelays) {
    // The starting state is ecNull, so RED FLAG differs and switches; image 3 is Ord(ecRouge).
    EXPECT_EQ(Block("a;b;1;2;3;4;RED FLAG;"),
              QStringList({"folder:A", "session:B", "image:3", "check:ecRouge"}));
}

TEST_F(RaceInformationTest, OnlyTheLastBlockOfATickIsRead) {
    // p1, p2 and p3 lie outside any block: the tick reads only the STOP block, so the red one
    // never reaches the relays.
    Receive({"p1", B, "a;b;1;2;3;4;RED FLAG;", E, "p2", B, "c;d;1;2;3;4;STOP;", E, "p3"});
    EXPECT_EQ(Tick(), QStringList({"folder:C", "session:D", "image:5", "check:ecStop"}));
    // Everything up to the last end marker is consumed, leaving only "p3"; the second tick finds
    // no block and emits nothing.
    EXPECT_EQ(FInfo.ListBCE().Count(), 1);
    EXPECT_EQ(Tick(), QStringList());
}

TEST_F(RaceInformationTest, BeginFollowedByEndParsesTheEndLine) {
    Block("a;b;1;2;3;4;GREEN FLAG;");
    // The line after the begin marker is taken as the data line even when it is the end marker
    // itself; having no ';', it gives empty folder and session.
    Receive({B, E, "next"});
    // The end line has no flag field: the green flag stays.
    EXPECT_EQ(Tick(), QStringList({"folder:", "session:", "image:1", "short:" + E}));
    EXPECT_EQ(FInfo.CurrentRaceFlag(), ecVert);
    // Neither the markers nor the trailing "next" stay in the buffer after this tick.
    EXPECT_TRUE(FInfo.ListBCE().IsEmpty());
}

TEST_F(RaceInformationTest, TickWithoutCompleteBlockDoesNothing) {
    Receive({"p1", B, "a;b;1;2;3;4;GREEN FLAG;"});
    EXPECT_EQ(Tick(), QStringList());
    EXPECT_EQ(FInfo.CurrentRaceFlag(), ecNull);
    // "p1", the begin marker and the data line stay until an end marker arrives.
    EXPECT_EQ(FInfo.ListBCE().Count(), 3);
    Receive({E});
    EXPECT_EQ(Tick(), QStringList({"folder:A", "session:B", "image:1", "check:ecVert"}));
}

TEST_F(RaceInformationTest, TimerRepeatsEveryQuarterSecondOnceStarted) {
    const TClockTimer& timer = FInfo.CheckInfosTimer();
    EXPECT_EQ(timer.Interval(), 250);
    EXPECT_FALSE(timer.IsSingleShot());
    Receive({B, "a;b;1;2;3;4;SAFETY CAR;", E});
    // No tick happens before Start, however far the clock moves.
    FClock.Advance(1000);
    EXPECT_EQ(FInfo.CurrentRaceFlag(), ecNull) << "not started";
    FInfo.Start();
    EXPECT_TRUE(timer.IsActive());

    // The timer really drives the check, every quarter second.
    FClock.Advance(249);
    EXPECT_EQ(FInfo.CurrentRaceFlag(), ecNull);
    FClock.Advance(1);
    // The first fire comes one full interval after Start and empties the buffer.
    EXPECT_EQ(FInfo.CurrentRaceFlag(), ecJaune);
    EXPECT_TRUE(FInfo.ListBCE().IsEmpty());
    Receive({B, "a;b;1;2;3;4;RED FLAG;", E});
    // The timer repeats: the next block is read one interval after the first fire.
    FClock.Advance(250);
    EXPECT_EQ(FInfo.CurrentRaceFlag(), ecRouge);
}

} // namespace
