// marnox-feed: a timing-feed server for demos, tests and rehearsals.
#include <cstdio>
#include <optional>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTime>

#include "feed/FeedProtocols.h"
#include "feedserver/TDemoRace.h"
#include "feedserver/TFeedRecording.h"
#include "feedserver/TFeedScript.h"
#include "feedserver/TFeedServer.h"
#include "feedserver/TRMonitorDemoRace.h"

namespace {

// The --help text: wire format, the three sources, how clients share one run, and the format of
// the lines on standard output.
constexpr auto Description = R"(A timing-feed server for demos, tests and rehearsals.

Listens on 127.0.0.1 and streams timing-feed lines, each ending in CR LF and encoded in
Windows-1252, to every client that connects; logs what clients send ("$3", "$6").

Sources (one of them; --demo when none is given):
  --demo           a built-in race of about 30 s: READY, GREEN FLAG, SAFETY CAR, GREEN FLAG,
                   RED FLAG, GREEN FLAG, CHECKERED FLAG, STOP. A race-information block every
                   second, with folder-information, flag-changed, message, passings and
                   results blocks around it. With --protocol rmonitor, the same race as an
                   RMonitor session: init, track, run and competitor records, then a heartbeat
                   ($F) every second through blank, Green, Yellow, Red, Green and Finish, with
                   passings ($J) and positions ($G).
  --script FILE    feed lines with pauses, UTF-8 (or Windows-1252) text:
                     # comment          the line is skipped
                     @pause 500         wait 500 ms before the lines that follow
                     @line TEXT         send TEXT as is (for text starting with # or @)
                     any other line     sent as is; empty lines are skipped
  --replay FILE    a recording made with marnox --record FILE: one line per received line,
                   "milliseconds<TAB>text", replayed at its own pace (see --speed).

Scripts and recordings are sent as they are written, in either protocol; --protocol only
chooses the demo and the default port.

Clients share one live run, like a real timing PC: the run starts when a client connects
while none is going on; a client that joins later gets the feed from where it stands. After
the run, clients stay connected and the next client to connect starts a new run, unless
--loop or --once is given.

Standard output: first the line "listening 127.0.0.1:PORT", then one line per event:
local time, kind, fields, separated by TABs (connected, received, disconnected, run, ...).
An RMonitor client sends nothing: no "received" line.)";

// Flushed at once because standard output is fully buffered when piped, and a reading process must
// see the listening line and each event as it happens.
void Print(const QString& _Line) {
    std::fputs(qPrintable(_Line + u'\n'), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("marnox-feed"));
    QCoreApplication::setApplicationVersion(QStringLiteral(MARNOX_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(Description));
    parser.addHelpOption();
    parser.addVersionOption();
    // No default value here: the default depends on --protocol, so it is chosen below once the
    // protocol is known.
    const QCommandLineOption portOpt(
        QStringLiteral("port"),
        QStringLiteral("Port on 127.0.0.1 (default 14000, marnox's default; 50000 with --protocol "
                       "rmonitor, the usual RMonitor port); 0 picks a free one."),
        QStringLiteral("N"));
    const QCommandLineOption protocolOpt(
        QStringLiteral("protocol"),
        QStringLiteral("The timing protocol of the demo: blocks (default) or rmonitor."),
        QStringLiteral("blocks|rmonitor"), QStringLiteral("blocks"));
    const QCommandLineOption demoOpt(QStringLiteral("demo"),
                                     QStringLiteral("Stream the built-in demo race (default)."));
    const QCommandLineOption scriptOpt(QStringLiteral("script"),
                                       QStringLiteral("Stream a script of feed lines."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption replayOpt(QStringLiteral("replay"),
                                       QStringLiteral("Replay a recorded feed."),
                                       QStringLiteral("FILE"));
    const QCommandLineOption speedOpt(
        QStringLiteral("speed"),
        QStringLiteral("Play X times faster (0.01 to 1000000; default 1). 10 runs the demo "
                       "in 3 s."),
        QStringLiteral("X"), QStringLiteral("1"));
    const QCommandLineOption loopOpt(QStringLiteral("loop"),
                                     QStringLiteral("Start the run again when it ends."));
    const QCommandLineOption onceOpt(
        QStringLiteral("once"),
        QStringLiteral("Play one run, close the clients once they have it all, and exit."));
    parser.addOptions(
        {portOpt, protocolOpt, demoOpt, scriptOpt, replayOpt, speedOpt, loopOpt, onceOpt});
    // process answers --help and --version itself and exits on an unknown option.
    parser.process(app);

    // Every usage error prints a hint and gives exit status 2, apart from the status 1 used for
    // load and listen failures below.
    const auto usage = [](const QString& _What) {
        std::fprintf(stderr, "marnox-feed: %s (see --help)\n", qPrintable(_What));
        return 2;
    };
    if (!parser.positionalArguments().isEmpty()) {
        return usage(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments()[0]));
    }
    // None set is allowed and means the demo; more than one is refused.
    const int sources =
        int(parser.isSet(demoOpt)) + int(parser.isSet(scriptOpt)) + int(parser.isSet(replayOpt));
    if (sources > 1) {
        return usage(QStringLiteral("choose one of --demo, --script and --replay"));
    }
    if (parser.isSet(loopOpt) && parser.isSet(onceOpt)) {
        return usage(QStringLiteral("--loop and --once exclude each other"));
    }
    const std::optional<TTimingProtocol> protocol =
        TimingProtocolFromName(parser.value(protocolOpt));
    if (!protocol) {
        return usage(QStringLiteral("--protocol wants blocks or rmonitor"));
    }
    bool ok = true;
    // toUInt clears ok for text that is not an unsigned number, such as -1 or abc; 70000 parses
    // but fails the range check, while 0 passes and lets the server pick a port.
    const uint port =
        parser.isSet(portOpt) ? parser.value(portOpt).toUInt(&ok) : DefaultTimingPort(*protocol);
    if (!ok || port > 65535) {
        return usage(QStringLiteral("--port wants 0 to 65535"));
    }
    TFeedServerOptions options;
    options.Speed = parser.value(speedOpt).toDouble(&ok);
    // Written as a negated range so that a NaN speed, which fails both comparisons, is refused
    // too.
    if (!ok ||
        !(options.Speed >= TFeedPlayer::MinSpeed && options.Speed <= TFeedPlayer::MaxSpeed)) {
        return usage(QStringLiteral("--speed wants a number from 0.01 to 1000000"));
    }
    options.Loop = parser.isSet(loopOpt);
    options.Once = parser.isSet(onceOpt);

    std::optional<TFeedSchedule> schedule;
    QString error;
    // At most one source is set by now; with none, --protocol picks which built-in demo to stream.
    if (parser.isSet(scriptOpt)) {
        schedule = TFeedScript::Load(parser.value(scriptOpt), &error);
    } else if (parser.isSet(replayOpt)) {
        schedule = TFeedRecording::Load(parser.value(replayOpt), &error);
    } else if (*protocol == TTimingProtocol::tpRMonitor) {
        schedule = TRMonitorDemoRace::Schedule();
    } else {
        schedule = TDemoRace::Schedule();
    }
    // A failed load leaves its reason in error, printed with exit status 1.
    if (!schedule) {
        std::fprintf(stderr, "marnox-feed: %s\n", qPrintable(error));
        return 1;
    }

    TFeedServer server(std::move(*schedule), options);
    // Each Log event becomes one line: local time with milliseconds, the kind, then the fields,
    // all TAB-separated; with no fields no trailing TAB is added, e.g. kind run with fields {a, b}
    // prints 12:00:01.250, run, a and b joined by TABs.
    QObject::connect(&server, &TFeedServer::Log, [](const QString& _Kind, const QStringList& _F) {
        Print(
            QStringList{QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")), _Kind}.join(
                u'\t') +
            (_F.isEmpty() ? QString() : u'\t' + _F.join(u'\t')));
    });
    // Finished stops the event loop so that exec below returns 0.
    QObject::connect(&server, &TFeedServer::Finished, &app, [] { QCoreApplication::exit(0); });
    // The port was checked to be at most 65535 above, so the cast to quint16 keeps its value.
    if (!server.Listen(static_cast<quint16>(port), &error)) {
        std::fprintf(stderr, "marnox-feed: cannot listen on %s\n", qPrintable(error));
        return 1;
    }
    // Printed after Listen so it carries the real port, which matters with --port 0.
    Print(QStringLiteral("listening 127.0.0.1:%1").arg(server.Port()));
    return QCoreApplication::exec();
}
