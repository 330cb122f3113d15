/*
 * Checks the built-in demo race schedule against the feed's expected shape. ParseBlocks groups the
 * schedule's lines into blocks. FlagSequence pulls the flag field out of each race-information
 * block. ExpectWellFormedDemoRace checks the fields, the flag order and which block kinds appear.
 * The loopback server test reuses it on the bytes a client received, so both the schedule and its
 * transmission are held to the same rules.
 */
#include <map>

#include <gtest/gtest.h>

#include "common/RaceTypes.h"
#include "feed/Cp1252.h"
#include "feedserver/TDemoRace.h"
#include "tests/feedserver/FeedTestSupport.h"

namespace {

// The order the flags must follow once repeats are folded; GREEN FLAG appears three times because
// each interruption returns to it.
const std::vector<QByteArray> EightFlags = {"READY",          "GREEN FLAG", "SAFETY CAR",
                                            "GREEN FLAG",     "RED FLAG",   "GREEN FLAG",
                                            "CHECKERED FLAG", "STOP"};

// The flag of each race-information block, with consecutive repeats folded.
std::vector<QByteArray> FlagSequence(const std::vector<TFeedBlock>& _Blocks) {
    // Race information is repeated every second, so folding repeats leaves one entry per flag
    // change; READY, READY, GREEN FLAG becomes READY, GREEN FLAG.
    std::vector<QByteArray> flags;
    for (const TFeedBlock& b : _Blocks) {
        if (b.Kind == "RACE INFORMATION" && !b.Lines.empty()) {
            const QList<QByteArray> f = Fields(b.Lines.front());
            // A line with fewer than seven fields yields an empty flag, which makes the sequence
            // comparison fail instead of reading out of range.
            const QByteArray flag = f.size() >= 7 ? f[6] : QByteArray();
            if (flags.empty() || flags.back() != flag) {
                flags.push_back(flag);
            }
        }
    }
    return flags;
}

} // namespace

// Shared with the loopback test through a declaration there.
void ExpectWellFormedDemoRace(const std::vector<QByteArray>& _Lines) {
    const std::vector<TFeedBlock> blocks = ParseBlocks(_Lines);
    EXPECT_EQ(FlagSequence(blocks), EightFlags);

    std::map<QByteArray, int> kinds;
    for (const TFeedBlock& b : blocks) {
        ++kinds[b.Kind];
        if (b.Kind != "RACE INFORMATION") {
            continue;
        }
        // ASSERT here returns from this helper only, so the caller's test keeps running after a
        // failure.
        ASSERT_EQ(b.Lines.size(), 1u) << "a race-information block has one data line";
        const QList<QByteArray> f = Fields(b.Lines.front());
        ASSERT_GE(f.size(), 7);
        EXPECT_EQ(f[0], EncodeCp1252(TDemoRace::FolderName()));
        EXPECT_EQ(f[1], EncodeCp1252(TDemoRace::SessionName()));
        // Fields three to six (indices 2 to 5) must parse as integers; the flag in field seven is
        // checked against the known flag texts below.
        for (int i = 2; i < 6; ++i) {
            bool ok = false;
            f[i].toInt(&ok);
            EXPECT_TRUE(ok) << "field " << i + 1 << " is an integer: " << f[i].constData();
        }
        EXPECT_NE(std::find(RaceFlagTexts.begin(), RaceFlagTexts.end(), QString::fromLatin1(f[6])),
                  RaceFlagTexts.end())
            << f[6].constData();
    }
    // Each of these block kinds must appear at least once somewhere in the race.
    for (const char* kind :
         {"FOLDER INFORMATION", "FLAG CHANGED", "MESSAGE", "PASSINGS", "RESULTS"}) {
        EXPECT_GT(kinds[kind], 0) << kind;
    }
}

TEST(DemoRace, IsAWellFormedRaceThroughTheEightFlags) {
    const TFeedSchedule s = TDemoRace::Schedule();
    ExpectWellFormedDemoRace(LinesOf(s));

    // Accented names go out in Windows-1252: É is one byte 0xC9, never UTF-8's C3 89.
    const QByteArray wire = Wire(s);
    EXPECT_TRUE(wire.contains("l'\xC9tang"));
    EXPECT_TRUE(wire.contains("Lef\xE8vre"));
    EXPECT_FALSE(wire.contains('\xC3'));
}

// Events must be in time order, none later than the duration, and none with CR or LF inside a
// line, because line endings are added only when the schedule goes on the wire.
TEST(DemoRace, RepeatsTheRaceInformationEverySecondForHalfAMinute) {
    const TFeedSchedule s = TDemoRace::Schedule();
    EXPECT_EQ(s.DurationMs, 30000);
    std::vector<qint64> times;
    for (std::size_t i = 0; i < s.Events.size(); ++i) {
        if (i > 0) {
            EXPECT_GE(s.Events[i].AtMs, s.Events[i - 1].AtMs) << "ordered";
        }
        EXPECT_LE(s.Events[i].AtMs, s.DurationMs);
        EXPECT_FALSE(s.Events[i].Line.contains('\n') || s.Events[i].Line.contains('\r'));
        if (s.Events[i].Line == "*** RACE INFORMATION BEGIN ***") {
            times.push_back(s.Events[i].AtMs);
        }
    }
    // The race-information blocks must start at 0, end exactly at the duration, and be spaced by
    // RaceInformationEveryMs.
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(times.front(), 0);
    EXPECT_EQ(times.back(), s.DurationMs);
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_EQ(times[i] - times[i - 1], TDemoRace::RaceInformationEveryMs);
    }
}
