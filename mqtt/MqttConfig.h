#pragma once
// What the command line (and later the settings page) says about the broker: its URL, the
// node's name, the password file. Checked before anything connects, so a typo is one clear
// message at start-up rather than a node retrying the wrong place for ever.

#include <optional>

#include <QString>
#include <QtGlobal>

struct TMqttUrl {
    static constexpr quint16 DefaultPort = 1883;
    static constexpr quint16 DefaultTlsPort = 8883;

    bool Tls = false;
    QString User; // empty: anonymous
    QString Host;
    quint16 Port = DefaultPort;

    // As it may be written to the settings and the log: never a password.
    QString Text() const;
};

// mqtt://[user@]host[:port] or mqtts://… (port 1883 / 8883 by default). A password in the URL
// is refused (it would end up in the settings): it comes from a file. *_Error says why not.
std::optional<TMqttUrl> ParseMqttUrl(const QString& _Text, QString* _Error);

// 1 to 32 characters of A-Z a-z 0-9 _ -: a single topic level with no wildcard or separator.
bool IsValidNodeName(const QString& _Name);
// The host name made a node name (other characters become '-', cut to 32); "marnox" when
// nothing is left.
QString DefaultNodeName(const QString& _HostName);

// The password: the file's first line without its line end. *_Error says why not.
std::optional<QString> ReadPasswordFile(const QString& _Path, QString* _Error);
