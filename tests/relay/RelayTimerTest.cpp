// The pulse timer: when it counts, restarts, and how a countdown longer than QTimer takes
// runs as a chain.
#include <gtest/gtest.h>

#include "relay/TRelayTimer.h"
#include "tests/support/RelayModelSupport.h"

namespace {

TEST(RelayTimer, CountsOnlyWhileEnabledWithAnInterval) {
    TRelayTimer t;
    EXPECT_FALSE(t.Running());
    t.SetInterval(5000);
    EXPECT_FALSE(t.Running()) << "disabled";
    t.SetEnabled(true);
    EXPECT_TRUE(t.Running());
    EXPECT_EQ(t.Starts(), 1u);
    EXPECT_GT(t.RemainingMs(), 4000);
    EXPECT_LE(t.RemainingMs(), 5000);
    t.SetInterval(0);
    EXPECT_TRUE(t.Enabled());
    EXPECT_FALSE(t.Running()) << "an interval of 0 never fires";
    EXPECT_EQ(t.RemainingMs(), -1);
    t.SetInterval(3000);
    EXPECT_TRUE(t.Running());
    EXPECT_EQ(t.Starts(), 2u) << "a new interval starts the countdown afresh";
    t.SetInterval(3000);
    t.SetEnabled(true);
    EXPECT_EQ(t.Starts(), 2u) << "the same values change nothing";
    t.SetEnabled(false);
    EXPECT_FALSE(t.Running());
}

TEST(RelayTimer, LongCountdownRunsAsChainOfStepsAndRepeatsUntilDisabled) {
    TRelayTimer t(nullptr, 1000); // steps of at most 1000 ms stand in for QTimer's INT_MAX
    int fired = 0;
    QObject::connect(&t, &TRelayTimer::Timeout, [&fired] { ++fired; });
    t.SetInterval(2500);
    t.SetEnabled(true);
    EXPECT_GT(t.RemainingMs(), 2400);
    EXPECT_LE(t.RemainingMs(), 2500);
    TRelayTimerTestAccess::StepElapsed(t);
    EXPECT_EQ(fired, 0);
    EXPECT_LE(t.RemainingMs(), 1500);
    TRelayTimerTestAccess::StepElapsed(t);
    EXPECT_EQ(fired, 0);
    EXPECT_LE(t.RemainingMs(), 500);
    TRelayTimerTestAccess::StepElapsed(t);
    EXPECT_EQ(fired, 1);
    // Like any repeating timer, it goes on with the full interval.
    EXPECT_TRUE(t.Running());
    EXPECT_GT(t.RemainingMs(), 2400);
    EXPECT_EQ(t.Starts(), 2u);
}

TEST(RelayTimer, HandlerThatDisablesStopsIt) {
    TRelayTimer t;
    QObject::connect(&t, &TRelayTimer::Timeout, [&t] { t.SetEnabled(false); });
    t.SetInterval(10);
    t.SetEnabled(true);
    TRelayTimerTestAccess::StepElapsed(t);
    EXPECT_FALSE(t.Running());
    EXPECT_FALSE(t.Enabled());
}

TEST(RelayTimer, LongestPulseRunsInTwoSteps) {
    TRelayTimer t;
    int fired = 0;
    QObject::connect(&t, &TRelayTimer::Timeout, [&fired] { ++fired; });
    t.SetInterval(4294967000u);
    t.SetEnabled(true);
    EXPECT_GT(t.RemainingMs(), 4294960000);
    int steps = 0;
    while (fired == 0 && steps < 10) {
        TRelayTimerTestAccess::StepElapsed(t);
        ++steps;
    }
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(steps, 2); // 2147483647 + 2147483353
}

} // namespace
