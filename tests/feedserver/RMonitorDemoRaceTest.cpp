// The RMonitor demo read back by the program's own reader: every record readable, a heartbeat
// each second, the flags in the demo's order, the accented names through Windows-1252.
#include <vector>

#include <QStringList>
#include <gtest/gtest.h>

#include "feed/Cp1252.h"
#include "feed/TRMonitorInformation.h"
#include "feedserver/TRMonitorDemoRace.h"

// Plays every event of the demo to the reader in schedule order, then checks the flag changes, the
// times of the heartbeats, the order in which record types first appear, and the names.
TEST(RMonitorDemoRaceTest, TheReaderTakesTheWholeSessionInOrder) {
    const TFeedSchedule race = TRMonitorDemoRace::Schedule();
    TRMonitorInformation reader;
    std::vector<TEtatCourse> changes;
    std::vector<qint64> heartbeats;
    QStringList problems;
    // Set before each AppendLine, so the TimingAlive handler stamps a heartbeat with the AtMs of
    // the line that raised it.
    qint64 at = 0;
    QObject::connect(&reader, &TFeedProtocol::CheckAction,
                     [&](TEtatCourse _Etat) { changes.push_back(_Etat); });
    QObject::connect(&reader, &TFeedProtocol::TimingAlive, [&] { heartbeats.push_back(at); });
    QObject::connect(&reader, &TFeedProtocol::RecordSkipped,
                     [&](const QString&, const QString& _Text) { problems << _Text; });
    QObject::connect(&reader, &TFeedProtocol::FlagNotRecognised,
                     [&](const QString& _Text) { problems << _Text; });
    QStringList types;
    for (const TFeedEvent& e : race.Events) {
        at = e.AtMs;
        // The demo's lines are Windows-1252 bytes, so they are decoded before the reader sees
        // them.
        const QString line = DecodeCp1252(e.Line);
        EXPECT_TRUE(line.startsWith(u'$')) << e.Line.constData();
        // The text before the first comma, for example "$COMP" from a "$COMP,..." line.
        const QString type = line.section(u',', 0, 0);
        if (!types.contains(type)) {
            types << type;
        }
        reader.AppendLine(line);
    }
    EXPECT_TRUE(problems.isEmpty()) << problems.join(u'\n').toStdString();
    EXPECT_EQ(changes, (std::vector<TEtatCourse>{ecVert, ecJaune, ecRouge, ecVert, ecDamier}));
    // One heartbeat at 0 and one each second through the end, both ends included. A 60000 ms demo
    // would give 61.
    ASSERT_EQ(heartbeats.size(), std::size_t{TRMonitorDemoRace::DurationMs / 1000 + 1});
    for (std::size_t i = 0; i < heartbeats.size(); ++i) {
        EXPECT_EQ(heartbeats[i], static_cast<qint64>(i) * TRMonitorDemoRace::HeartbeatEveryMs);
    }
    // Types are kept in the order they first appear, so this also fixes which record kind the demo
    // sends first.
    EXPECT_EQ(types, (QStringList{"$I", "$E", "$B", "$C", "$A", "$COMP", "$F", "$J", "$G"}));
    EXPECT_EQ(reader.TrackName(), TRMonitorDemoRace::TrackName());
    EXPECT_EQ(reader.RunDescription(), TRMonitorDemoRace::RunName());
    EXPECT_EQ(race.DurationMs, TRMonitorDemoRace::DurationMs);
}
