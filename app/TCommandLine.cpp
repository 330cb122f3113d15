/*
 * Declares the program's options and turns the arguments into a TCommandLine without an
 * application object. ParseCommandLine runs QCommandLineParser with the options AddProgramOptions
 * sets. It then checks values with the helpers defined above it: board identifiers, simulated
 * boards and the web address. DisplayAvailable stands apart and looks only at the environment to
 * say whether a window could open.
 */
#include "app/TCommandLine.h"

#include <algorithm>

#include <QHostAddress>

#include "feed/TTimingLink.h"

namespace {

// Each option name is kept once, so the declaration in AddProgramOptions and the isSet and values
// lookups in ParseCommandLine use the same string.
const QString HeadlessName = QStringLiteral("headless");
const QString DemoName = QStringLiteral("demo");
const QString SimulateName = QStringLiteral("simulate-board");
const QString DataDirName = QStringLiteral("data-dir");
const QString HostName = QStringLiteral("host");
const QString PortName = QStringLiteral("port");
const QString ProtocolName = QStringLiteral("protocol");
const QString RecordName = QStringLiteral("record");
const QString ImmediateName = QStringLiteral("immediate");
const QString ListBoardsName = QStringLiteral("list-boards");
const QString WebName = QStringLiteral("web");
const QString WebCodesName = QStringLiteral("web-codes");
const QString MqttName = QStringLiteral("mqtt");
const QString NodeName = QStringLiteral("node");
const QString MqttPasswordFileName = QStringLiteral("mqtt-password-file");
const QString MqttCaName = QStringLiteral("mqtt-ca");
const QString MqttCommandsName = QStringLiteral("mqtt-commands");
const QString MqttDiscoveryName = QStringLiteral("mqtt-discovery");
const QString FollowName = QStringLiteral("follow");

// The description for --help; it is a raw string so its line breaks print as written.
constexpr auto Description = R"(Race flags from the timing software to USB relay boards.

Without --headless the program opens its window. Headless, it writes one event a line on
standard output (time, kind, fields; TAB-separated) and ends on SIGINT or SIGTERM after the
normal shutdown (relay configuration saved, settings written, connection closed).)";

} // namespace

void AddProgramOptions(QCommandLineParser& _Parser) {
    _Parser.setApplicationDescription(QString::fromUtf8(Description));
    // In this mode a single dash also names a long option: "-headless" reads as "--headless", not
    // as the letters h, e, a and so on.
    _Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The help and version options are only recorded as set by ParseCommandLine; nothing here
    // prints them.
    _Parser.addHelpOption();
    _Parser.addVersionOption();
    // An option with a third string takes a value, named by that string in --help; an option
    // without one is a flag.
    _Parser.addOptions({
        {HeadlessName, QStringLiteral("No window: the event log on standard output.")},
        {DemoName,
         QStringLiteral("Start the built-in race-feed server on 127.0.0.1, plug in one simulated "
                        "board (DEMO1) and connect to it. Headless, the program ends with the "
                        "race (about 30 s). Without --data-dir the demo runs on a temporary "
                        "data folder with a demo configuration; the settings are not written.")},
        {SimulateName,
         QStringLiteral("Plug in a simulated relay board with identifier ID (1 to 5 "
                        "characters) and N relays (1, 2, 4 or 8; 2 without :N); repeatable."),
         QStringLiteral("ID[:N]")},
        {DataDirName, QStringLiteral("Data folder for this run (not stored)."),
         QStringLiteral("DIR")},
        {HostName, QStringLiteral("Address of the timing software for this run (not stored)."),
         QStringLiteral("ADDR")},
        {PortName, QStringLiteral("Port of the timing software for this run (not stored)."),
         QStringLiteral("N")},
        {ProtocolName,
         QStringLiteral("Timing protocol for this run (not stored): blocks (race-information "
                        "blocks, the default) or rmonitor (the RMonitor scoreboard feed, usually "
                        "on port 50000). With --demo, the demo race in that protocol."),
         QStringLiteral("blocks|rmonitor")},
        {RecordName,
         QStringLiteral("Append every line received from the timing software, with its arrival "
                        "time, to FILE (marnox-feed --replay FILE plays it back)."),
         QStringLiteral("FILE")},
        {ImmediateName,
         QStringLiteral("Immediate switching for this run (not stored): the feed is read as it "
                        "arrives and a completed race-information block switches the relays at "
                        "once, instead of at the next read and check ticks.")},
        {WebName,
         QStringLiteral("Serve the race-control web page and its API on PORT for this run, on "
                        "127.0.0.1 unless ADDR is given (0.0.0.0: every interface, so anyone on "
                        "the network can open the page and try codes)."),
         QStringLiteral("[ADDR:]PORT")},
        {WebCodesName,
         QStringLiteral("Print the web page's view and control codes (made if there are none) "
                        "and exit. New codes: the settings page, or \"web new-codes\" on a "
                        "headless program's standard input.")},
        {MqttName,
         QStringLiteral("Publish the flag, the timing link and the boards to an MQTT broker "
                        "under marnox/NODE/ (mqtt://[user@]host[:port] or mqtts://...)."),
         QStringLiteral("URL")},
        {NodeName,
         QStringLiteral("This node's name on the broker: 1 to 32 of A-Z a-z 0-9 _ - (default: "
                        "the host name)."),
         QStringLiteral("NAME")},
        {MqttPasswordFileName,
         QStringLiteral("The broker user's password: the first line of FILE."),
         QStringLiteral("FILE")},
        {MqttCaName,
         QStringLiteral("mqtts: the certificate authority to trust instead of the system's."),
         QStringLiteral("FILE")},
        {MqttCommandsName,
         QStringLiteral("Take flag commands from marnox/NODE/cmnd/flag (a flag name or "
                        "timing). Off by default: the node only publishes.")},
        {MqttDiscoveryName,
         QStringLiteral("Announce the flag and every relay to Home Assistant (retained "
                        "configurations under homeassistant/).")},
        {FollowName,
         QStringLiteral("Take the flag from the node NODE on the broker instead of a timing "
                        "link (no timing connection; the source shows network); this node's "
                        "failsafe applies when NODE goes offline or the broker is out of reach."),
         QStringLiteral("NODE")},
        {ListBoardsName,
         QStringLiteral("Print one line for each relay board plugged in now (listed|ignored|"
                        "unreadable, identifier, relays, relay states, device path) and exit: "
                        "0, or 2 when there is none.")},
    });
}

// Accepts 1 to 5 characters, each from 0x21 to 0x7E: spaces, control characters and anything
// beyond ASCII fail.
bool IsValidBoardId(const QString& _Id) {
    if (_Id.isEmpty() || _Id.size() > 5) {
        return false;
    }
    for (const QChar c : _Id) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7F) {
            return false;
        }
    }
    return true;
}

// The last colon splits ID from N: "AB:4" gives AB with 4 relays, "AB" gives 2, and "AB:3" or
// "AB:" fail. Because the last colon decides, an identifier containing a colon needs a count, as
// in "A:B:2". On failure _Id and _Relays are left untouched.
bool ParseSimulatedBoard(const QString& _Value, QString* _Id, int* _Relays) {
    QString id = _Value;
    int relays = 2;
    if (const qsizetype colon = _Value.lastIndexOf(u':'); colon >= 0) {
        const QString count = _Value.mid(colon + 1);
        if (count != QLatin1String("1") && count != QLatin1String("2") &&
            count != QLatin1String("4") && count != QLatin1String("8")) {
            return false;
        }
        id = _Value.left(colon);
        relays = count.toInt();
    }
    // The identifier is checked after the split, so "ABCDEF:2" fails on its six characters.
    if (!IsValidBoardId(id)) {
        return false;
    }
    *_Id = id;
    *_Relays = relays;
    return true;
}

bool ParseWebListen(const QString& _Value, QString* _Address, quint16* _Port) {
    QString address = QStringLiteral("127.0.0.1");
    QString port = _Value;
    if (const qsizetype colon = _Value.lastIndexOf(u':'); colon >= 0) {
        address = _Value.left(colon);
        port = _Value.mid(colon + 1);
        // Brackets are stripped so QHostAddress sees the bare IPv6 address. An unbracketed address
        // containing a colon is refused, because its colons cannot be told from the port's.
        if (address.startsWith(u'[') && address.endsWith(u']')) {
            address = address.mid(1, address.size() - 2);
        } else if (address.contains(u':')) {
            return false; // an IPv6 address goes in brackets
        }
        // Only a literal address parses, so host names fail here, and so does an empty one as in
        // ":80".
        if (QHostAddress(address).isNull()) {
            return false;
        }
    }
    // Digits only and at most five of them, so signs and spaces fail before toUInt; "99999" passes
    // this test and is caught by the range test.
    if (port.isEmpty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](QChar _C) { return _C >= u'0' && _C <= u'9'; })) {
        return false;
    }
    const uint n = port.toUInt();
    if (n > 65535) {
        return false;
    }
    *_Address = QHostAddress(address).toString();
    *_Port = static_cast<quint16>(n);
    return true;
}

// A parse error, a positional argument or a bad --simulate-board returns at once. Every later
// check only sets Error and parsing goes on, so when several values are wrong, the message of the
// last failing check is the one kept.
TCommandLine ParseCommandLine(const QStringList& _Arguments) {
    TCommandLine line;
    QCommandLineParser parser;
    AddProgramOptions(parser);
    // parse, unlike process, prints nothing and does not exit, so the caller decides what to do
    // with Help, Version and Error.
    if (!parser.parse(_Arguments)) {
        line.Error = parser.errorText();
        return line;
    }
    line.Help = parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"));
    line.Version = parser.isSet(QStringLiteral("version"));
    line.Headless = parser.isSet(HeadlessName);
    line.Demo = parser.isSet(DemoName);
    line.Immediate = parser.isSet(ImmediateName);
    if (!parser.positionalArguments().isEmpty()) {
        line.Error =
            QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments()[0]);
        return line;
    }
    line.ListBoards = parser.isSet(ListBoardsName);
    line.WebCodes = parser.isSet(WebCodesName);
    // Each repetition adds one board; the two lists grow together, so index i of one matches index
    // i of the other.
    for (const QString& value : parser.values(SimulateName)) {
        QString id;
        int relays = 2;
        if (!ParseSimulatedBoard(value, &id, &relays)) {
            line.Error = QStringLiteral("--simulate-board wants 1 to 5 printable characters "
                                        "without spaces, then :1, :2, :4 or :8 relays or "
                                        "nothing, not '%1'.")
                             .arg(value);
            return line;
        }
        line.SimulatedBoards.append(id);
        line.SimulatedRelayCounts.append(relays);
    }
    // For a single-value option, an unset option gives nullopt. An option given twice sets Error
    // but still returns its last value, so the field is filled while the line stays invalid.
    const auto single = [&](const QString& _Name) -> std::optional<QString> {
        if (!parser.isSet(_Name)) {
            return std::nullopt;
        }
        const QStringList values = parser.values(_Name);
        if (values.size() > 1) {
            line.Error = QStringLiteral("--%1 is given more than once.").arg(_Name);
        }
        return values.constLast();
    };
    line.DataDir = single(DataDirName);
    line.Host = single(HostName);
    // Whether the host is valid is up to IsValidKorvanHost. The message quotes at most 40
    // characters of the value, followed by its full length.
    if (line.Host && !IsValidKorvanHost(*line.Host)) {
        // Quoted short: the value may be anything, a megabyte included.
        const QString shown =
            line.Host->size() > 40 ? line.Host->left(40) + QStringLiteral("...") : *line.Host;
        line.Error = QStringLiteral("--host wants an IPv4 address or a host name of at most %1 "
                                    "characters, not '%2' (%3 characters).")
                         .arg(QString::number(KorvanHostMaxLength), shown,
                              QString::number(line.Host->size()));
    }
    line.Record = single(RecordName);
    line.Mqtt = single(MqttName);
    line.Node = single(NodeName);
    line.MqttPasswordFile = single(MqttPasswordFileName);
    line.MqttCa = single(MqttCaName);
    line.MqttCommands = parser.isSet(MqttCommandsName);
    line.MqttDiscovery = parser.isSet(MqttDiscoveryName);
    line.Follow = single(FollowName);
    if (const std::optional<QString> protocol = single(ProtocolName)) {
        line.Protocol = TimingProtocolFromName(*protocol);
        // An unknown name leaves Protocol empty, and the message lists the accepted names.
        if (!line.Protocol) {
            line.Error = QStringLiteral("--protocol wants %1, not '%2'.")
                             .arg(TimingProtocolNames().join(QStringLiteral(" or ")), *protocol);
        }
    }
    if (const std::optional<QString> port = single(PortName)) {
        bool ok = false;
        // The number is read in base 10 and unsigned: "-1", "0x50" and "" fail ok, while 0 is
        // accepted.
        const uint n = port->toUInt(&ok, 10);
        if (!ok || n > 65535) {
            line.Error =
                QStringLiteral("--port wants a number from 0 to 65535, not '%1'.").arg(*port);
        } else {
            line.Port = static_cast<quint16>(n);
        }
    }
    // On a bad --web value, WebAddress and WebPort stay empty, and the message quotes at most 60
    // characters of the value.
    if (const std::optional<QString> web = single(WebName)) {
        QString address;
        quint16 port = 0;
        if (ParseWebListen(*web, &address, &port)) {
            line.WebAddress = address;
            line.WebPort = port;
        } else {
            line.Error = QStringLiteral("--web wants PORT or ADDR:PORT (an IP address, IPv6 in "
                                        "brackets; a port from 0 to 65535), not '%1'.")
                             .arg(web->left(60));
        }
    }
    // An empty value given explicitly, as in --data-dir "", is refused; an absent option stays
    // nullopt and passes.
    if (line.DataDir && line.DataDir->isEmpty()) {
        line.Error = QStringLiteral("--data-dir wants a folder.");
    }
    if (line.Record && line.Record->isEmpty()) {
        line.Error = QStringLiteral("--record wants a file.");
    }
    // Presence decides, not value: --port 0 with --demo is refused too, and so is an invalid
    // --host, whose message this one then replaces.
    if (line.Demo && (line.Host || line.Port)) {
        line.Error = QStringLiteral("--demo connects to its own feed: no --host or --port.");
    }
    return line;
}

// On Windows and macOS a window is always assumed possible; elsewhere, any one of the three
// variables being set and non-empty is enough.
bool DisplayAvailable(QString* _Reason) {
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    Q_UNUSED(_Reason);
    return true;
#else
    // A display that is named but cannot be reached is told by the toolkit when the window
    // front starts (see the program's entry); here only its absence is caught.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        !qEnvironmentVariableIsEmpty("DISPLAY")) {
        return true;
    }
    // _Reason may be null when only the answer is wanted.
    if (_Reason != nullptr) {
        *_Reason = QStringLiteral("no display (DISPLAY and WAYLAND_DISPLAY are not set)");
    }
    return false;
#endif
}
