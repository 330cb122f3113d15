/*
 * Turns race states and flag sources into the names the event log writes, by looking each ordinal
 * up in a fixed table.
 */
#include "common/RaceTypes.h"

const char* EtatCourseName(TEtatCourse _E) {
    static constexpr std::array<const char*, EtatCourseCount> names = {
        "ecNull", "ecVert", "ecJaune", "ecRouge", "ecDamier", "ecStop"};
    // Any ordinal outside 0 to 5 yields "?" instead of indexing past the table.
    const int i = Ord(_E);
    return (i >= 0 && i < EtatCourseCount) ? names[static_cast<std::size_t>(i)] : "?";
}

const char* FlagSourceName(TFlagSource _S) {
    static constexpr std::array<const char*, FlagSourceCount> names = {"timing", "manual",
                                                                       "failsafe", "network"};
    const int i = static_cast<int>(_S);
    return (i >= 0 && i < FlagSourceCount) ? names[static_cast<std::size_t>(i)] : "?";
}
