#include "common/RaceTypes.h"

const char* EtatCourseName(TEtatCourse _E) {
    static constexpr std::array<const char*, EtatCourseCount> names = {
        "ecNull", "ecVert", "ecJaune", "ecRouge", "ecDamier", "ecStop"};
    const int i = Ord(_E);
    return (i >= 0 && i < EtatCourseCount) ? names[static_cast<std::size_t>(i)] : "?";
}
