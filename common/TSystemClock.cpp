/*
 * Backs TClock with std::chrono::steady_clock readings and event-loop TSystemTimer instances.
 */
#include "common/TSystemClock.h"

#include <chrono>

#include "common/TSystemTimer.h"

std::int64_t TSystemClock::NowMs() const {
    // The epoch is unspecified: only differences between readings mean anything.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
}

std::unique_ptr<TClockTimer> TSystemClock::CreateTimer() {
    return std::make_unique<TSystemTimer>();
}
