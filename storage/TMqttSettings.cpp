/*
 * Read loads each MQTT setting by its name from the store that ReadRegistry reads, and Write
 * stores all of them in one WriteRegistryValues call. The two switches are written as "-1" or "0"
 * text and read back through ReadBool.
 */
#include "storage/TMqttSettings.h"

#include <exception>

#include "storage/Utils.h"

namespace {

const QString UrlName = QStringLiteral("MqttUrl");
const QString NodeName = QStringLiteral("MqttNode");
const QString FollowName = QStringLiteral("MqttFollow");
const QString PasswordFileName = QStringLiteral("MqttPasswordFile");
const QString CaFileName = QStringLiteral("MqttCaFile");
const QString CommandsName = QStringLiteral("MqttCommands");
const QString DiscoveryName = QStringLiteral("MqttDiscovery");

// A store that cannot be read counts as empty: MQTT stays off.
QString ReadText(const QString& _Name) {
    try {
        return ReadRegistry(_Name);
    } catch (const std::exception&) {
        return {};
    }
}

// The other check boxes' spelling: -1 on, 0 off.
QString BoolText(bool _On) {
    return _On ? QStringLiteral("-1") : QStringLiteral("0");
}

bool ReadBool(const QString& _Name) {
    const QString text = ReadText(_Name).trimmed();
    bool isNumber = false;
    // A number is on when it is non-zero, so "-1" and "1" both count. Any other text is on only
    // when it reads "true" in any letter case. Empty or unreadable text is off.
    const int n = text.toInt(&isNumber);
    return isNumber ? n != 0 : text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

} // namespace

TMqttSettings TMqttSettings::Read() {
    TMqttSettings settings;
    settings.Url = ReadText(UrlName);
    settings.Node = ReadText(NodeName);
    settings.Follow = ReadText(FollowName);
    settings.PasswordFile = ReadText(PasswordFileName);
    settings.CaFile = ReadText(CaFileName);
    settings.Commands = ReadBool(CommandsName);
    settings.Discovery = ReadBool(DiscoveryName);
    return settings;
}

void TMqttSettings::Write() const {
    WriteRegistryValues({
        {UrlName, Url},
        {NodeName, Node},
        {FollowName, Follow},
        {PasswordFileName, PasswordFile},
        {CaFileName, CaFile},
        {CommandsName, BoolText(Commands)},
        {DiscoveryName, BoolText(Discovery)},
    });
}
