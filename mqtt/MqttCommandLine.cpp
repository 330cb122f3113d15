#include "mqtt/MqttCommandLine.h"

#include "mqtt/MqttConfig.h"

std::optional<TMqttBridgeOptions>
MqttBridgeOptionsFromLine(const TCommandLine& _Line, const QString& _HostName, QString* _Error) {
    _Error->clear();
    if (!_Line.Mqtt) {
        if (_Line.Node || _Line.MqttPasswordFile || _Line.MqttCa || _Line.MqttCommands ||
            _Line.Follow) {
            *_Error = QStringLiteral("--node, --mqtt-password-file, --mqtt-ca, --mqtt-commands "
                                     "and --follow need --mqtt.");
        }
        return std::nullopt;
    }
    const std::optional<TMqttUrl> url = ParseMqttUrl(*_Line.Mqtt, _Error);
    if (!url) {
        *_Error = QStringLiteral("--mqtt: ") + *_Error + u'.';
        return std::nullopt;
    }
    TMqttBridgeOptions options;
    options.Node = _Line.Node ? *_Line.Node : DefaultNodeName(_HostName);
    if (!IsValidNodeName(options.Node)) {
        *_Error = QStringLiteral("--node wants 1 to 32 of A-Z a-z 0-9 _ -, not '%1'.")
                      .arg(options.Node.left(40));
        return std::nullopt;
    }
    if (_Line.MqttCa && !url->Tls) {
        *_Error = QStringLiteral("--mqtt-ca is for an mqtts:// broker.");
        return std::nullopt;
    }
    options.Commands = _Line.MqttCommands;
    if (_Line.Follow) {
        if (!IsValidNodeName(*_Line.Follow) || *_Line.Follow == options.Node) {
            *_Error = QStringLiteral("--follow wants another node's name (1 to 32 of A-Z a-z "
                                     "0-9 _ -), not '%1'.")
                          .arg(_Line.Follow->left(40));
            return std::nullopt;
        }
        if (_Line.Demo || _Line.Host || _Line.Port) {
            *_Error = QStringLiteral("--follow takes the flag from the broker: no --demo, "
                                     "--host or --port.");
            return std::nullopt;
        }
        options.Follow = *_Line.Follow;
    }
    options.Client.Host = url->Host;
    options.Client.Port = url->Port;
    options.Client.Tls = url->Tls;
    options.Client.User = url->User;
    options.Client.CaFile = _Line.MqttCa.value_or(QString());
    if (_Line.MqttPasswordFile) {
        if (url->User.isEmpty()) {
            *_Error = QStringLiteral("--mqtt-password-file needs a user in the URL "
                                     "(mqtt://user@host).");
            return std::nullopt;
        }
        const std::optional<QString> password = ReadPasswordFile(*_Line.MqttPasswordFile, _Error);
        if (!password) {
            *_Error += u'.';
            return std::nullopt;
        }
        options.Client.Password = *password;
    }
    return options;
}
