/*
 * Drives TFeedPlayer with a clock the test sets by hand and records what each Poll emits. The
 * probe writes lines followed by a space, a restart as "| " and the end of a run as "end". This
 * lets one string per poll show the order of emissions. WallMs converts schedule time to wall time
 * by dividing by the speed.
 */
#include <gtest/gtest.h>

#include "feedserver/TFeedPlayer.h"
#include "tests/feedserver/FeedTestSupport.h"

namespace {

// Plays a schedule against a hand-driven clock and notes what each poll emitted.
class TPlayerProbe {
public:
    TPlayerProbe(TFeedSchedule _S, double _Speed, bool _Loop)
        : Player(std::move(_S), _Speed, _Loop) {
        // The player reads time only through this clock, so At() fully controls when lines become
        // due.
        Player.SetClock([this] { return Now; });
        QObject::connect(&Player, &TFeedPlayer::LineDue,
                         [this](const QByteArray& _L) { Out += _L + ' '; });
        QObject::connect(&Player, &TFeedPlayer::Restarted, [this] { Out += "| "; });
        QObject::connect(&Player, &TFeedPlayer::Finished, [this] { Out += "end"; });
    }
    // Sets the clock, clears the output and polls once, returning only what that poll emitted.
    QByteArray At(qint64 _Now) {
        Now = _Now;
        Out.clear();
        Player.Poll();
        return Out;
    }

    TFeedPlayer Player;
    qint64 Now = 0;
    QByteArray Out;
};

const TFeedSchedule Sample = {{{0, "a"}, {0, "b"}, {1000, "c"}, {2500, "d"}}, 3000};

} // namespace

// 2500 / 4.0 is 625; 1000 / 3.0 gives 333, a whole number of milliseconds.
TEST(FeedPlayer, SendsEachLineWhenItsTimeOverTheSpeedHasPassed) {
    EXPECT_EQ(TFeedPlayer::WallMs(2500, 4.0), 625);
    EXPECT_EQ(TFeedPlayer::WallMs(1000, 3.0), 333);

    TPlayerProbe p(Sample, 4.0, false);
    // With origin 100 at speed 4, c is due at 100 + 250 = 350, d at 100 + 625 = 725 and the end at
    // 100 + 3000 / 4 = 850.
    p.Now = 100; // the run's origin
    p.Player.Start();
    EXPECT_EQ(p.Out, "a b ");
    EXPECT_EQ(p.At(349), "");
    EXPECT_EQ(p.At(350), "c ");
    EXPECT_EQ(p.At(724), "");
    EXPECT_EQ(p.At(725), "d ");
    EXPECT_TRUE(p.Player.IsRunning()) << "the run lasts its full duration";
    EXPECT_EQ(p.At(850), "end");
    EXPECT_FALSE(p.Player.IsRunning());
    EXPECT_EQ(p.At(5000), "");
}

TEST(FeedPlayer, LateLinesComeOutTogetherAndLoopingStartsOver) {
    TPlayerProbe p(Sample, 1.0, true);
    p.Player.Start();
    // At speed 1 from origin 0, both c (1000) and d (2500) are overdue at 2600 and come out in a
    // single poll.
    EXPECT_EQ(p.At(2600), "c d ");
    // The next pass is counted from the end of the last, not from when the poll came.
    EXPECT_EQ(p.At(3100), "| ");
    // The restart and the first lines of the new pass come out on separate polls. The new pass
    // starts at 3000, so c is due at 4000.
    EXPECT_EQ(p.At(3100), "a b ");
    EXPECT_EQ(p.At(3999), "");
    EXPECT_EQ(p.At(4000), "c ");
    EXPECT_TRUE(p.Player.IsRunning());

    // A script without pauses still takes a millisecond a pass.
    TPlayerProbe z({{{0, "x"}}, 0}, 1.0, true);
    z.Player.Start();
    EXPECT_EQ(z.Out, "x | ");
    EXPECT_EQ(z.At(0), "");
    EXPECT_EQ(z.At(1), "x | ");
}

// Zero is raised to MinSpeed, a huge value is capped at MaxSpeed, and NaN falls back to 1.0.
TEST(FeedPlayer, ClampsTheSpeed) {
    EXPECT_EQ(TFeedPlayer(Sample, 0.0, false).Speed(), TFeedPlayer::MinSpeed);
    EXPECT_EQ(TFeedPlayer(Sample, 1e12, false).Speed(), TFeedPlayer::MaxSpeed);
    EXPECT_EQ(TFeedPlayer(Sample, std::nan(""), false).Speed(), 1.0);
}
