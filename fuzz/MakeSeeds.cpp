// Writes the feed targets' seeds made from the demo races into the folders given:
//   marnox_fuzz_seeds fuzz/corpus/feed [fuzz/corpus/rmonitor]
// Each seed is the feed fuzzers' input: 4 header bytes (chunk-size scale, arrival pattern),
// then the wire bytes.

#include <cstdio>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "feedserver/TDemoRace.h"
#include "feedserver/TRMonitorDemoRace.h"

namespace {

bool Write(const QString& _Dir, const QString& _Name, QByteArray _Header, const QByteArray& _Body) {
    QFile f(QDir(_Dir).filePath(_Name));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    return f.write(_Header + _Body) == _Header.size() + _Body.size();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fputs("usage: marnox_fuzz_seeds FEED_DIR [RMONITOR_DIR]\n", stderr);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const TFeedSchedule race = TDemoRace::Schedule();

    QByteArray crlf;
    QByteArray lf;
    for (const TFeedEvent& e : race.Events) {
        crlf += e.Line + "\r\n";
        lf += e.Line + '\n';
    }
    // The opening seconds, for the small chunk sizes: folder, first race-information blocks.
    QByteArray opening;
    for (const TFeedEvent& e : race.Events) {
        if (e.AtMs > 2000) {
            break;
        }
        opening += e.Line + "\r\n";
    }
    const bool ok =
        Write(dir, "demo-race-crlf", QByteArray("\x0c\x11\x22\x33", 4), crlf) &&
        Write(dir, "demo-race-lf", QByteArray("\x10\x44\x55\x66", 4), lf) &&
        Write(dir, "demo-opening-bytewise", QByteArray("\x00\x01\x02\x03", 4), opening) &&
        Write(dir, "demo-opening-small-chunks", QByteArray("\x04\x77\x88\x99", 4), opening);
    if (!ok) {
        return 1;
    }
    if (argc == 3) {
        // The RMonitor session: whole, and its opening records byte by byte.
        const QString rmonitorDir = QString::fromLocal8Bit(argv[2]);
        QByteArray session;
        QByteArray start;
        for (const TFeedEvent& e : TRMonitorDemoRace::Schedule().Events) {
            session += e.Line + "\r\n";
            if (e.AtMs <= 1000) {
                start += e.Line + "\r\n";
            }
        }
        if (!Write(rmonitorDir, "demo-session-crlf", QByteArray("\x0c\x11\x22\x33", 4), session) ||
            !Write(rmonitorDir, "demo-start-bytewise", QByteArray("\x00\x01\x02\x03", 4), start)) {
            return 1;
        }
    }
    return 0;
}
