// The pulse timer: when it counts, restarts, and how a countdown longer than a clock timer
// takes runs as a chain. Time is a manual clock: every remaining time is exact.
#include <gtest/gtest.h>

#include "relay/TRelayTimer.h"
#include "tests/support/RelayModelSupport.h"
#include "tests/support/TManualClock.h"

namespace {

// The countdown runs only while the timer is both enabled and given a nonzero interval. Starts
// counts each fresh countdown, so setting an interval on a disabled timer starts nothing and
// leaves the count at 0.
TEST(RelayTimer, CountsOnlyWhileEnabledWithAnInterval) {
    TManualClock clock;
    TRelayTimer t(clock);
    EXPECT_FALSE(t.Running());
    t.SetInterval(5000);
    EXPECT_FALSE(t.Running()) << "disabled";
    t.SetEnabled(true);
    EXPECT_TRUE(t.Running());
    EXPECT_EQ(t.Starts(), 1u);
    EXPECT_EQ(t.RemainingMs(), 5000);
    clock.Advance(1000);
    EXPECT_EQ(t.RemainingMs(), 4000);
    // An interval of 0 stops the countdown but leaves Enabled as it was. RemainingMs then reports
    // -1, the value for a timer that is not counting.
    t.SetInterval(0);
    EXPECT_TRUE(t.Enabled());
    EXPECT_FALSE(t.Running()) << "an interval of 0 never fires";
    EXPECT_EQ(t.RemainingMs(), -1);
    t.SetInterval(3000);
    EXPECT_TRUE(t.Running());
    EXPECT_EQ(t.Starts(), 2u) << "a new interval starts the countdown afresh";
    EXPECT_EQ(t.RemainingMs(), 3000);
    // After 250 ms, setting the same interval and enabled state again must not restart the
    // countdown: Starts stays 2 and 2750 ms remain.
    clock.Advance(250);
    t.SetInterval(3000);
    t.SetEnabled(true);
    EXPECT_EQ(t.Starts(), 2u) << "the same values change nothing";
    EXPECT_EQ(t.RemainingMs(), 3000 - 250);
    t.SetEnabled(false);
    EXPECT_FALSE(t.Running());
}

TEST(RelayTimer, LongCountdownRunsAsChainOfStepsAndRepeatsUntilDisabled) {
    TManualClock clock;
    // Timeout has fired 0 times on the way because the intermediate steps only start the next
    // step, and RemainingMs counts down the whole interval (2500, 1500, 500) rather than the
    // current step.
    TRelayTimer t(clock, 1000); // steps of at most 1000 ms stand in for INT_MAX
    int fired = 0;
    QObject::connect(&t, &TRelayTimer::Timeout, [&fired] { ++fired; });
    t.SetInterval(2500);
    t.SetEnabled(true);
    EXPECT_EQ(t.RemainingMs(), 2500);
    clock.Advance(1000);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(t.RemainingMs(), 1500);
    clock.Advance(1000);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(t.RemainingMs(), 500);
    clock.Advance(499);
    EXPECT_EQ(fired, 0);
    clock.Advance(1);
    EXPECT_EQ(fired, 1);
    // Like any repeating timer, it goes on with the full interval.
    EXPECT_TRUE(t.Running());
    EXPECT_EQ(t.RemainingMs(), 2500);
    // The restart after firing counts as a start, but the intermediate steps do not, so the count
    // is 2 and not 4.
    EXPECT_EQ(t.Starts(), 2u);
    // 7500 ms more is three full intervals of 2500, so three more firings bring the count from 1
    // to 4.
    clock.Advance(2500 * 3);
    EXPECT_EQ(fired, 4);
}

// Disabling from inside the Timeout handler must end the repeating timer. 100 ms at an interval of
// 10 would otherwise fire it ten times.
TEST(RelayTimer, HandlerThatDisablesStopsIt) {
    TManualClock clock;
    TRelayTimer t(clock);
    int fired = 0;
    QObject::connect(&t, &TRelayTimer::Timeout, [&] {
        ++fired;
        t.SetEnabled(false);
    });
    t.SetInterval(10);
    t.SetEnabled(true);
    clock.Advance(100);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(t.Running());
    EXPECT_FALSE(t.Enabled());
}

// Without a step argument the cap is MaxStep. An interval of 4294967000 does not fit a signed
// 32-bit count, so it runs as one step of MaxStep and then one step of the rest.
TEST(RelayTimer, LongestPulseRunsInTwoSteps) {
    TManualClock clock;
    TRelayTimer t(clock);
    int fired = 0;
    QObject::connect(&t, &TRelayTimer::Timeout, [&fired] { ++fired; });
    t.SetInterval(4294967000u);
    t.SetEnabled(true);
    EXPECT_EQ(t.RemainingMs(), 4294967000);
    // 2147483647 + 2147483353
    clock.Advance(TRelayTimer::MaxStep);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(t.RemainingMs(), 2147483353);
    clock.Advance(2147483352);
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(t.RemainingMs(), 1);
    clock.Advance(1);
    EXPECT_EQ(fired, 1);
}

} // namespace
