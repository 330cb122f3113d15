/*
 * Turns the MQTT options of the command line or of the stored settings into bridge options,
 * checked before anything starts. Each source is first reduced to a TGiven, and Build checks it in
 * a fixed order, stopping at the first failure. Its messages name each value through LineNames or
 * PageNames, so the same check reads as an option on the line and as a field on the settings page.
 * MqttBridgeOptionsForRun checks the stored values on their own first, then lays the line's values
 * over them and builds once more under the line's names.
 */
#include "mqtt/MqttCommandLine.h"

#include "mqtt/MqttConfig.h"

namespace {

// The values from wherever they come, and how an error names each.
struct TGiven {
    // An empty optional means not given; FromSettings also turns stored text that is blank after
    // trimming into not given.
    std::optional<QString> Url, Node, PasswordFile, Ca, Follow;
    bool Commands = false;
    bool Discovery = false;
    // Only the line sets this; FromSettings leaves it false, so a stored follow never clashes with
    // a timing source by itself.
    bool TimingGiven = false; // --demo, --host or --port
};

struct TNames {
    QString Url, Node, PasswordFile, Ca, Follow;
};

const TNames LineNames{QStringLiteral("--mqtt"), QStringLiteral("--node"),
                       QStringLiteral("--mqtt-password-file"), QStringLiteral("--mqtt-ca"),
                       QStringLiteral("--follow")};
const TNames PageNames{QStringLiteral("the broker"), QStringLiteral("the node"),
                       QStringLiteral("the password file"), QStringLiteral("the CA file"),
                       QStringLiteral("follow")};

// Trims first, so a stored "  " counts as absent and " a " is kept as "a".
std::optional<QString> NonEmpty(const QString& _Text) {
    const QString text = _Text.trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

TGiven FromLine(const TCommandLine& _Line) {
    TGiven given;
    given.Url = _Line.Mqtt;
    given.Node = _Line.Node;
    given.PasswordFile = _Line.MqttPasswordFile;
    given.Ca = _Line.MqttCa;
    given.Follow = _Line.Follow;
    given.Commands = _Line.MqttCommands;
    given.Discovery = _Line.MqttDiscovery;
    given.TimingGiven = _Line.Demo || _Line.Host || _Line.Port;
    return given;
}

TGiven FromSettings(const TMqttSettings& _Stored) {
    TGiven given;
    given.Url = NonEmpty(_Stored.Url);
    given.Node = NonEmpty(_Stored.Node);
    given.PasswordFile = NonEmpty(_Stored.PasswordFile);
    given.Ca = NonEmpty(_Stored.CaFile);
    given.Follow = NonEmpty(_Stored.Follow);
    given.Commands = _Stored.Commands;
    given.Discovery = _Stored.Discovery;
    return given;
}

// A result of nullopt with *_Error empty means MQTT is off: no URL, and no option that needs one.
// A result of nullopt with *_Error set is the first check that failed.
std::optional<TMqttBridgeOptions> Build(const TGiven& _Given, const TNames& _Names,
                                        const QString& _HostName, QString* _Error) {
    // Cleared first so that a success or an off result never carries an older message.
    _Error->clear();
    if (!_Given.Url) {
        if (_Given.Node || _Given.PasswordFile || _Given.Ca || _Given.Commands ||
            _Given.Discovery || _Given.Follow) {
            *_Error = QStringLiteral("--node, --mqtt-password-file, --mqtt-ca, --mqtt-commands, "
                                     "--mqtt-discovery and --follow need --mqtt (or a broker on "
                                     "the settings page).");
        }
        return std::nullopt;
    }
    const std::optional<TMqttUrl> url = ParseMqttUrl(*_Given.Url, _Error);
    if (!url) {
        *_Error = _Names.Url + QStringLiteral(": ") + *_Error + u'.';
        return std::nullopt;
    }
    TMqttBridgeOptions options;
    // Without a node name the host name gives one, and that default is checked like any given
    // name.
    options.Node = _Given.Node ? *_Given.Node : DefaultNodeName(_HostName);
    if (!IsValidNodeName(options.Node)) {
        *_Error = QStringLiteral("%1 wants 1 to 32 of A-Z a-z 0-9 _ -, not '%2'.")
                      .arg(_Names.Node, options.Node.left(40));
        return std::nullopt;
    }
    if (_Given.Ca && !url->Tls) {
        *_Error = QStringLiteral("%1 is for an mqtts:// broker.").arg(_Names.Ca);
        return std::nullopt;
    }
    options.Commands = _Given.Commands;
    options.Discovery = _Given.Discovery;
    if (_Given.Follow) {
        // The followed node must be a valid name and must not be this node's own name.
        if (!IsValidNodeName(*_Given.Follow) || *_Given.Follow == options.Node) {
            *_Error = QStringLiteral("%1 wants another node's name (1 to 32 of A-Z a-z 0-9 _ -), "
                                     "not '%2'.")
                          .arg(_Names.Follow, _Given.Follow->left(40));
            return std::nullopt;
        }
        if (_Given.TimingGiven) {
            *_Error = QStringLiteral("%1 takes the flag from the broker: no --demo, --host or "
                                     "--port.")
                          .arg(_Names.Follow);
            return std::nullopt;
        }
        options.Follow = *_Given.Follow;
    }
    options.Client.Host = url->Host;
    options.Client.Port = url->Port;
    options.Client.Tls = url->Tls;
    options.Client.User = url->User;
    options.Client.CaFile = _Given.Ca.value_or(QString());
    // A user in the URL is checked before the file is touched, so the file is never opened for an
    // anonymous URL.
    if (_Given.PasswordFile) {
        if (url->User.isEmpty()) {
            *_Error = QStringLiteral("%1 needs a user in the URL (mqtt://user@host).")
                          .arg(_Names.PasswordFile);
            return std::nullopt;
        }
        const std::optional<QString> password = ReadPasswordFile(*_Given.PasswordFile, _Error);
        if (!password) {
            *_Error += u'.';
            return std::nullopt;
        }
        options.Client.Password = *password;
    }
    return options;
}

} // namespace

std::optional<TMqttBridgeOptions>
MqttBridgeOptionsFromLine(const TCommandLine& _Line, const QString& _HostName, QString* _Error) {
    return Build(FromLine(_Line), LineNames, _HostName, _Error);
}

QString CheckMqttSettings(const TMqttSettings& _Stored, const QString& _HostName) {
    QString error;
    // Only the error is wanted here; the options built from the stored values are dropped.
    Build(FromSettings(_Stored), PageNames, _HostName, &error);
    return error;
}

std::optional<TMqttBridgeOptions> MqttBridgeOptionsForRun(const TCommandLine& _Line,
                                                          const TMqttSettings& _Stored,
                                                          const QString& _HostName, QString* _Error,
                                                          QString* _StoredNote) {
    _StoredNote->clear();
    // A demo's race is nobody's real flag: it never goes to the operator's broker.
    TGiven stored = _Line.Demo ? TGiven{} : FromSettings(_Stored);
    if (stored.Url) {
        QString why;
        // The stored values are checked alone, in the page's words. If any of them fails, all of
        // them are set aside, not just the bad one, and the reason goes to the note.
        if (!Build(stored, PageNames, _HostName, &why)) {
            *_StoredNote =
                QStringLiteral("the MQTT settings cannot be used, MQTT stays off: %1").arg(why);
            stored = TGiven{};
        }
    } else {
        // Stored values without a broker are dropped, so a stored node or follow cannot cause the
        // "need --mqtt" error when the line has no --mqtt either.
        stored = TGiven{}; // nothing to connect to: the other values wait for a broker
    }
    TGiven given = stored;
    const TCommandLine& l = _Line;
    if (l.Mqtt) {
        given.Url = l.Mqtt;
        // The stored broker's own credentials and CA do not go to another broker.
        if (!stored.Url || *stored.Url != *l.Mqtt) {
            given.PasswordFile.reset();
            given.Ca.reset();
        }
    }
    if (l.Node) {
        given.Node = l.Node;
    }
    if (l.MqttPasswordFile) {
        given.PasswordFile = l.MqttPasswordFile;
    }
    if (l.MqttCa) {
        given.Ca = l.MqttCa;
    }
    if (l.Follow) {
        given.Follow = l.Follow;
    } else if (given.Follow && (l.Demo || l.Host || l.Port)) {
        *_StoredNote = QStringLiteral("the stored follow %1 is not used: the command line names "
                                      "a timing software")
                           .arg(*given.Follow);
        given.Follow.reset();
    }
    // The switches are or-ed: the line can turn commands or discovery on, but not off.
    given.Commands = given.Commands || l.MqttCommands;
    given.Discovery = given.Discovery || l.MqttDiscovery;
    given.TimingGiven = l.Demo || l.Host || l.Port;
    return Build(given, LineNames, _HostName, _Error);
}
