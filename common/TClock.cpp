#include "common/TClock.h"

#include "common/TSystemClock.h"

// Built on first call and shared by every caller until the process exits.
TClock& TClock::System() {
    static TSystemClock clock;
    return clock;
}
