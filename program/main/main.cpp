// marnox: race flags from the timing software to USB relay boards.
#include "program/Program.h"

int main(int argc, char** argv) {
    return MarnoxMain(argc, argv);
}
