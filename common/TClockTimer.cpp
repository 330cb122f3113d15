/*
 * Setters clamp negative milliseconds to zero; Start(int) always arms, SetInterval rearms only a
 * running timer.
 */
#include "common/TClockTimer.h"

#include <algorithm>

void TClockTimer::SetInterval(int _Ms) {
    FInterval = std::max(_Ms, 0);
    if (IsActive()) {
        Arm();
    }
}

void TClockTimer::Start(int _Ms) {
    FInterval = std::max(_Ms, 0);
    Arm();
}
