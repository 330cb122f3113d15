#pragma once
// The demo's relay board and the configuration it runs with, so that every flag of the demo
// race shows in its reports: channel 1, a green light, is on under the green flag only;
// channel 2, a horn, sounds two seconds at the start and under the chequered flag, three under
// the safety car, and stays on under the red flag.

#include <QString>

class TDM1;

inline const QString DemoBoardId = QStringLiteral("DEMO1");

// Writes the demo board's module, channel and action rows (replacing any there).
void SeedDemoConfiguration(TDM1& _DM, const QString& _IdModule = DemoBoardId);
