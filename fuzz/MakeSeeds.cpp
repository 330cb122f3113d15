// Writes the feed target's seeds made from the demo race into the folder given:
//   marnox_fuzz_seeds fuzz/corpus/feed
// Each seed is the feed fuzzer's input: 4 header bytes (chunk-size scale, arrival pattern),
// then the wire bytes.

#include <cstdio>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "feedserver/TDemoRace.h"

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
    if (argc != 2) {
        std::fputs("usage: marnox_fuzz_seeds DIR\n", stderr);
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
    return ok ? 0 : 1;
}
