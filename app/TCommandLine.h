#pragma once
// The program's command line:
//   marnox [--headless] [--demo] [--simulate-board ID[:N]]... [--data-dir DIR]
//          [--host ADDR] [--port N] [--protocol blocks|rmonitor] [--record FILE] [--immediate]
//          [--mqtt URL [--node NAME] [--mqtt-password-file FILE] [--mqtt-ca FILE]
//          [--mqtt-commands] [--mqtt-discovery] [--follow NODE]] [--web [ADDR:]PORT]
//          [--web-codes] [--list-boards] [--version] [--help]
// Parsed without an application object, since whether to start one with a window depends on
// it.

#include <optional>

#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include "feed/FeedProtocols.h"

struct TCommandLine {
    bool Headless = false;
    bool Demo = false;
    bool Help = false;
    bool Version = false;
    bool Immediate = false; // immediate switching for this run
    bool ListBoards = false;
    QStringList SimulatedBoards;     // identifiers, in the order given
    QList<int> SimulatedRelayCounts; // the relays of each (1, 2, 4 or 8), same order
    std::optional<QString> DataDir;
    std::optional<QString> Host;
    std::optional<quint16> Port;
    std::optional<TTimingProtocol> Protocol;
    std::optional<QString> Record;
    // --web: the web front's address (127.0.0.1 unless given) and port.
    std::optional<QString> WebAddress;
    std::optional<quint16> WebPort;
    bool WebCodes = false; // print the web page's codes and exit
    // The MQTT bridge's options as given; the bridge (mqtt/) checks them.
    std::optional<QString> Mqtt;
    std::optional<QString> Node;
    std::optional<QString> MqttPasswordFile;
    std::optional<QString> MqttCa;
    bool MqttCommands = false;
    bool MqttDiscovery = false;
    std::optional<QString> Follow;
    // Empty when the line is valid.
    QString Error;
};

// The parser with the program's options (for --help's text).
void AddProgramOptions(QCommandLineParser& _Parser);

// _Arguments as main receives them, the program's path first.
TCommandLine ParseCommandLine(const QStringList& _Arguments);

// A simulated board's identifier: 1 to 5 printable ASCII characters without spaces, since a
// board reports five identifier bytes.
bool IsValidBoardId(const QString& _Id);
// --simulate-board's value, ID or ID:N (N relays: 1, 2, 4 or 8; 2 without). False when it is
// neither.
bool ParseSimulatedBoard(const QString& _Value, QString* _Id, int* _Relays);

// --web's value: PORT, ADDR:PORT or [IPv6]:PORT; ADDR an IP address (127.0.0.1 without one),
// PORT 0 to 65535 (0: any free port). False when it is none of these.
bool ParseWebListen(const QString& _Value, QString* _Address, quint16* _Port);

// Whether a window can be opened: a platform chosen by QT_QPA_PLATFORM, or a Wayland or X
// display named. _Reason says what is missing when not.
bool DisplayAvailable(QString* _Reason);
