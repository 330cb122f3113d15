/*
 * Writes the demo board's configuration into TDM1: one module row labelled DEMO, then, for each
 * entry of the channel table, a channel row and one action row per race state.
 */
#include "app/DemoConfig.h"

#include "common/RaceTypes.h"
#include "storage/TDM1.h"

namespace {

struct TDemoChannel {
    const char* Libelle;
    TTabActionRelay Actions;
};

// Each channel holds one action per race state, indexed by state; tarTempo carries its duration in
// DureeS, the others carry 0.
const TDemoChannel DemoChannels[] = {
    {"FEU VERT", {{{tarOFF, 0}, {tarON, 0}, {tarOFF, 0}, {tarOFF, 0}, {tarOFF, 0}, {tarOFF, 0}}}},
    {"SIRENE",
     {{{tarOFF, 0}, {tarTempo, 2}, {tarTempo, 3}, {tarON, 0}, {tarTempo, 2}, {tarOFF, 0}}}},
};

} // namespace

void SeedDemoConfiguration(TDM1& _DM, const QString& _IdModule) {
    _DM.RelaisModuleAddorUpdate(_IdModule, QStringLiteral("DEMO"));
    int num = 1;
    for (const TDemoChannel& channel : DemoChannels) {
        // Channels are numbered from 1 in table order, so FEU VERT is 1 and SIRENE is 2.
        _DM.RelaisCanalUpdate(_IdModule, QString::fromLatin1(channel.Libelle), num, true);
        for (int etat = 0; etat < EtatCourseCount; ++etat) {
            const TActionRelay& action = channel.Actions[static_cast<std::size_t>(etat)];
            _DM.RelaisActionUpdate(_IdModule, num, etat, Ord(action.TypeAction), action.DureeS);
        }
        ++num;
    }
}
