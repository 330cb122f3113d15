#include "feed/TRaceInformation.h"

#include <QStringList>
#include <gtest/gtest.h>

#include "tests/support/TManualClock.h"

namespace {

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
        FEvents.clear();
        FInfo.TimerCheckInfosTimer();
        return FEvents;
    }

    TManualClock FClock;
    TRaceInformation FInfo{FClock};
    QStringList FEvents;
};

TEST_F(RaceInformationTest, StartsWaitingWithAnEmptyBuffer) {
    EXPECT_EQ(FInfo.CurrentRaceFlag(), ecNull);
    EXPECT_EQ(FInfo.TypeBCE(), bciNONE);
    EXPECT_TRUE(FInfo.ListBCE().IsEmpty());
    EXPECT_FALSE(FInfo.CheckInfosTimer().IsActive());
}

TEST_F(RaceInformationTest, ParsesFieldsOfTheDataLine) {
    struct Case {
        const char* line;
        const char* folder;
        const char* session;
        TEtatCourse etat;
    };
    const Case cases[] = {
        {"winter cup;heat 1;1;2;3;4;GREEN FLAG;", "WINTER CUP", "HEAT 1", ecVert},
        {"winter cup;heat 1;1;2;3;4;GREEN FLAG", "WINTER CUP", "HEAT 1", ecNull},
        {"a;b;1;2;3;4;SAFETY CAR;8;9;", "A", "B", ecJaune},
        {";;;;;;RED FLAG;trailing", "", "", ecRouge},
        {"a;b;1;2;3;4;CHECKERED FLAG;;", "A", "B", ecDamier},
        {"a;b;1;2;3;4;STOP;", "A", "B", ecStop},
        {"a;b;1;2;3;4;READY;", "A", "B", ecNull},
        {"a;b;1;2;3;4;green flag;", "A", "B", ecNull},
        {"a;b;1;2;3;4; GREEN FLAG;", "A", "B", ecNull},
        {"a;b;1;2;3;4;;", "A", "B", ecNull},
        {"a;b;1;2;3;GREEN FLAG;", "A", "B", ecNull},
        {"a;b;", "A", "B", ecNull},
        {"a;b", "A", "", ecNull},
        {"no field at all", "", "", ecNull},
        {"\u00c9t\u00e9 de Z\u00fcrich;s\u00e9ance \u00ff;1;2;3;4;STOP;",
         "\u00c9T\u00e9 DE Z\u00fcRICH", "S\u00e9ANCE \u00ff", ecStop},
    };
    for (const Case& c : cases) {
        const QStringList events = Block(QString::fromUtf8(c.line));
        ASSERT_GE(events.size(), 3) << c.line;
        EXPECT_EQ(events[0], "folder:" + QString::fromUtf8(c.folder)) << c.line;
        EXPECT_EQ(events[1], "session:" + QString::fromUtf8(c.session)) << c.line;
        EXPECT_EQ(events[2], "image:" + QString::number(Ord(c.etat))) << c.line;
        EXPECT_EQ(FInfo.CurrentRaceFlag(), c.etat) << c.line;
    }
}

TEST(RaceInformation, UpperCasesAsciiLettersOnly) {
    EXPECT_EQ(UpperAscii(QStringLiteral("az AZ 09 `{@[")), QStringLiteral("AZ AZ 09 `{@["));
    EXPECT_EQ(UpperAscii(QString::fromUtf8("\u00e0\u00e9\u00ff\u00df\u00b5\u0131\u0161x")),
              QString::fromUtf8("\u00e0\u00e9\u00ff\u00df\u00b5\u0131\u0161X"));
}

TEST(RaceInformation, MapsFlagTextsExactly) {
    for (int i = 0; i < EtatCourseCount; ++i) {
        EXPECT_EQ(
            Ord(TRaceInformation::StrToEtatCourse(RaceFlagTexts[static_cast<std::size_t>(i)])), i);
    }
    for (const char* text :
         {"", "ready", "Green Flag", "GREEN FLAG ", "GREEN  FLAG", "STOPPED", "RED\tFLAG"}) {
        EXPECT_EQ(TRaceInformation::StrToEtatCourse(QString::fromLatin1(text)), ecNull) << text;
    }
}

TEST_F(RaceInformationTest, CallsCheckActionOnlyWhenTheStateChanges) {
    struct Step {
        const char* flag;
        const char* check; // nullptr: no relay action
    };
    // The state before the first block is ecNull, so a first READY switches nothing.
    const Step steps[] = {
        {"READY", nullptr},      {"GREEN FLAG", "ecVert"},  {"GREEN FLAG", nullptr},
        {"GREEN FLAG", nullptr}, {"SAFETY CAR", "ecJaune"}, {"unknown", "ecNull"},
        {"READY", nullptr},      {"STOP", "ecStop"},        {"STOP", nullptr},
    };
    int n = 0;
    for (const Step& s : steps) {
        const QString folder = QStringLiteral("folder%1").arg(++n);
        const QStringList events =
            Block(folder + QStringLiteral(";s;1;2;3;4;") + QString::fromLatin1(s.flag) + ';');
        // Texts and image are written for every block, changed or not, and before the relays.
        QStringList want = {"folder:" + folder.toUpper(), "session:S",
                            "image:" + QString::number(Ord(FInfo.CurrentRaceFlag()))};
        if (s.check != nullptr) {
            want << QStringLiteral("check:") + QString::fromLatin1(s.check);
        }
        EXPECT_EQ(events, want) << "step " << n << " " << s.flag;
    }
}

TEST_F(RaceInformationTest, FirstBlockWithAnyOtherFlagSwitchesTheRelays) {
    EXPECT_EQ(Block("a;b;1;2;3;4;RED FLAG;"),
              QStringList({"folder:A", "session:B", "image:3", "check:ecRouge"}));
}

TEST_F(RaceInformationTest, OnlyTheLastBlockOfATickIsRead) {
    Receive({"p1", B, "a;b;1;2;3;4;RED FLAG;", E, "p2", B, "c;d;1;2;3;4;STOP;", E, "p3"});
    EXPECT_EQ(Tick(), QStringList({"folder:C", "session:D", "image:5", "check:ecStop"}));
    EXPECT_EQ(FInfo.ListBCE().Count(), 1);
    EXPECT_EQ(Tick(), QStringList());
}

TEST_F(RaceInformationTest, BeginFollowedByEndParsesTheEndLine) {
    Block("a;b;1;2;3;4;GREEN FLAG;");
    Receive({B, E, "next"});
    EXPECT_EQ(Tick(), QStringList({"folder:", "session:", "image:0", "check:ecNull"}));
    EXPECT_TRUE(FInfo.ListBCE().IsEmpty());
}

TEST_F(RaceInformationTest, TickWithoutCompleteBlockDoesNothing) {
    Receive({"p1", B, "a;b;1;2;3;4;GREEN FLAG;"});
    EXPECT_EQ(Tick(), QStringList());
    EXPECT_EQ(FInfo.CurrentRaceFlag(), ecNull);
    EXPECT_EQ(FInfo.ListBCE().Count(), 3);
    Receive({E});
    EXPECT_EQ(Tick(), QStringList({"folder:A", "session:B", "image:1", "check:ecVert"}));
}

TEST_F(RaceInformationTest, TimerRepeatsEveryQuarterSecondOnceStarted) {
    const TClockTimer& timer = FInfo.CheckInfosTimer();
    EXPECT_EQ(timer.Interval(), 250);
    EXPECT_FALSE(timer.IsSingleShot());
    Receive({B, "a;b;1;2;3;4;SAFETY CAR;", E});
    FClock.Advance(1000);
    EXPECT_EQ(FInfo.CurrentRaceFlag(), ecNull) << "not started";
    FInfo.Start();
    EXPECT_TRUE(timer.IsActive());

    // The timer really drives the check, every quarter second.
    FClock.Advance(249);
    EXPECT_EQ(FInfo.CurrentRaceFlag(), ecNull);
    FClock.Advance(1);
    EXPECT_EQ(FInfo.CurrentRaceFlag(), ecJaune);
    EXPECT_TRUE(FInfo.ListBCE().IsEmpty());
    Receive({B, "a;b;1;2;3;4;RED FLAG;", E});
    FClock.Advance(250);
    EXPECT_EQ(FInfo.CurrentRaceFlag(), ecRouge);
}

} // namespace
