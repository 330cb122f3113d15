/*
 * Builds and reads what goes over MQTT: the flag, board and event documents, and the Home
 * Assistant discovery topics and configurations for the flag and each relay. Ordered writes JSON
 * objects with their keys in the given order, and Json encodes each value. Topics live under
 * "marnox/<node>/" and "homeassistant/...". Board ids are made safe in two ways: DiscoveryObjectId
 * for discovery object ids and BoardTopicLevel for topic levels. Incoming flag documents and flag
 * commands that are refused quote their payload through QuotePayload, so the message stays short
 * and printable.
 */
#include "mqtt/MqttPayloads.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include <initializer_list>
#include <utility>

#include "app/TRaceControl.h"

namespace {

constexpr qsizetype QuotedBytes = 60;

// One JSON value, encoded.
QByteArray Json(const QJsonValue& _Value) {
    // A QJsonDocument cannot hold a bare value, so the value goes into a one-element array and the
    // brackets are cut off: the string a gives ["a"], then "a".
    const QByteArray array = QJsonDocument(QJsonArray{_Value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// An object with its keys in the order given (QJsonObject sorts them): the documents read as
// the guide shows them.
QByteArray Ordered(std::initializer_list<std::pair<const char*, QJsonValue>> _Members) {
    QByteArray text = "{";
    for (const auto& [key, value] : _Members) {
        // Size 1 means only "{" so far, so a comma goes before every member but the first.
        if (text.size() > 1) {
            text += ',';
        }
        text += '"';
        // Keys are written as given, so they must need no JSON escaping.
        text += key;
        text += "\":";
        text += Json(value);
    }
    return text + '}';
}

} // namespace

// Always UTC with milliseconds, whatever the time zone of _Time.
QString IsoUtc(const QDateTime& _Time) {
    return _Time.toUTC().toString(Qt::ISODateWithMs);
}

QByteArray FlagPayload(TEtatCourse _Flag, TFlagSource _Source, const QDateTime& _Since) {
    return Ordered({
        {"state", QString::fromLatin1(EtatCourseName(_Flag))},
        {"flag", RaceFlagTexts[static_cast<std::size_t>(Ord(_Flag))]},
        {"source", QString::fromLatin1(FlagSourceName(_Source))},
        {"since", IsoUtc(_Since)},
    });
}

QByteArray BoardPayload(int _Channels, const QString& _Label, bool _Listed) {
    return Ordered({{"channels", _Channels}, {"label", _Label}, {"listed", _Listed}});
}

QByteArray EventPayload(const QDateTime& _Time, const QString& _Kind, const QStringList& _Fields) {
    return Ordered({
        {"time", IsoUtc(_Time)},
        {"kind", _Kind},
        {"fields", QJsonArray::fromStringList(_Fields)},
    });
}

// Each character that is not ASCII alphanumeric, '_' or '-' becomes '_', so the length is kept:
// "board 1" gives "board_1".
QString DiscoveryObjectId(const QString& _Text) {
    QString id;
    for (const QChar c : _Text) {
        const char16_t u = c.unicode();
        const bool keep = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') ||
                          (u >= u'0' && u <= u'9') || u == u'_' || u == u'-';
        id += keep ? c : QChar(u'_');
    }
    return id;
}

// Only '/', '+', '#' and control characters are replaced; spaces and non-ASCII characters stay,
// unlike in DiscoveryObjectId.
QString BoardTopicLevel(const QString& _Id) {
    QString level;
    for (const QChar c : _Id) {
        const char16_t u = c.unicode();
        const bool unsafe = u == u'/' || u == u'+' || u == u'#' || u < 0x20 || u == 0x7F;
        level += unsafe ? QChar(u'_') : c;
    }
    return level;
}

namespace {

// Every entity of a node gets the same identifiers, so they are grouped under one device.
QJsonObject DeviceBlock(const QString& _Node) {
    return {
        {QStringLiteral("identifiers"), QJsonArray{QStringLiteral("marnox_") + _Node}},
        {QStringLiteral("name"), QStringLiteral("Marnox ") + _Node},
        {QStringLiteral("manufacturer"), QStringLiteral("Marnox")},
        {QStringLiteral("model"), QStringLiteral("Race flag relays")},
    };
}

QString NodeTopic(const QString& _Node, const QString& _Sub) {
    return QStringLiteral("marnox/") + _Node + u'/' + _Sub;
}

} // namespace

QString DiscoveryFlagTopic(const QString& _Node) {
    return QStringLiteral("homeassistant/sensor/marnox_") + _Node + QStringLiteral("/flag/config");
}

// The state and the attributes come from the same flag topic; value_template reads its "flag"
// member, a key that FlagPayload writes.
QByteArray DiscoveryFlagConfig(const QString& _Node) {
    return Ordered({
        {"name", QStringLiteral("Flag")},
        {"unique_id", QStringLiteral("marnox_") + _Node + QStringLiteral("_flag")},
        {"state_topic", NodeTopic(_Node, QStringLiteral("flag"))},
        {"value_template", QStringLiteral("{{ value_json.flag }}")},
        {"json_attributes_topic", NodeTopic(_Node, QStringLiteral("flag"))},
        {"availability_topic", NodeTopic(_Node, QStringLiteral("status"))},
        {"payload_available", QStringLiteral("online")},
        {"payload_not_available", QStringLiteral("offline")},
        {"icon", QStringLiteral("mdi:flag-checkered")},
        {"device", DeviceBlock(_Node)},
    });
}

QString DiscoveryRelayTopic(const QString& _Node, const QString& _BoardId, int _Relay) {
    return QStringLiteral("homeassistant/binary_sensor/marnox_") + _Node + u'/' +
           DiscoveryObjectId(_BoardId) + QStringLiteral("_relay_") + QString::number(_Relay) +
           QStringLiteral("/config");
}

// The unique_id uses DiscoveryObjectId of the board id, while the state topic uses
// BoardTopicLevel, so the two can differ for one board.
QByteArray DiscoveryRelayConfig(const QString& _Node, const QString& _BoardId, int _Relay) {
    const QString relay = QString::number(_Relay);
    return Ordered({
        {"name", _BoardId + QStringLiteral(" relay ") + relay},
        {"unique_id", QStringLiteral("marnox_") + _Node + u'_' + DiscoveryObjectId(_BoardId) +
                          QStringLiteral("_relay_") + relay},
        {"state_topic", NodeTopic(_Node, QStringLiteral("board/") + BoardTopicLevel(_BoardId) +
                                             QStringLiteral("/relay/") + relay)},
        {"payload_on", QStringLiteral("ON")},
        {"payload_off", QStringLiteral("OFF")},
        {"availability_topic", NodeTopic(_Node, QStringLiteral("status"))},
        {"payload_available", QStringLiteral("online")},
        {"payload_not_available", QStringLiteral("offline")},
        {"device", DeviceBlock(_Node)},
    });
}

QString QuotePayload(const QByteArray& _Payload) {
    QString text;
    // Only the first 60 bytes are quoted. A backslash is escaped too, so "\x0A" always means the
    // byte 0x0A and never literal text.
    for (const char c : _Payload.left(QuotedBytes)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            text += QChar(byte);
        } else {
            text +=
                QStringLiteral("\\x") + QString::number(byte, 16).rightJustified(2, u'0').toUpper();
        }
    }
    if (_Payload.size() > QuotedBytes) {
        text += QStringLiteral("…");
    }
    return text;
}

std::optional<TEtatCourse> ParseFlagPayload(const QByteArray& _Payload, QString* _Error) {
    const auto refuse = [&](const QString& _Why) -> std::optional<TEtatCourse> {
        if (_Error != nullptr) {
            *_Error = QStringLiteral("leader's flag unreadable (%1): \"%2\"")
                          .arg(_Why, QuotePayload(_Payload));
        }
        return std::nullopt;
    };
    // A flag document is a few dozen bytes; a megabyte is not worth parsing.
    if (_Payload.size() > MaxFlagDocumentBytes) {
        return refuse(QStringLiteral("%1 bytes").arg(_Payload.size()));
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(_Payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return refuse(QStringLiteral("not a JSON object"));
    }
    const QJsonValue state = document.object().value(QStringLiteral("state"));
    if (!state.isString()) {
        return refuse(QStringLiteral("no state"));
    }
    // Only "state" is read, through FlagFromName; every other member is ignored.
    if (const auto flag = TRaceControl::FlagFromName(state.toString())) {
        return flag;
    }
    return refuse(QStringLiteral("no such state"));
}

std::optional<TFlagCommand> ParseFlagCommand(const QByteArray& _Payload, QString* _Error) {
    const auto refuse = [&](const QString& _Why) -> std::optional<TFlagCommand> {
        if (_Error != nullptr) {
            *_Error = QStringLiteral("MQTT flag command refused (%1): \"%2\"")
                          .arg(_Why, QuotePayload(_Payload));
        }
        return std::nullopt;
    };
    // The size is checked before decoding.
    if (_Payload.size() > MaxCommandBytes) {
        return refuse(
            QStringLiteral("%1 bytes, at most %2").arg(_Payload.size()).arg(MaxCommandBytes));
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Decoded before trimming; hasError covers the whole payload, so invalid UTF-8 anywhere in it
    // is refused.
    const QString text = QString(decoder(_Payload)).trimmed();
    if (decoder.hasError()) {
        return refuse(QStringLiteral("not UTF-8"));
    }
    // A command is plain text, not JSON. "timing" in any case, and with spaces around it, is
    // checked before flag names, so it never reaches FlagFromName.
    if (text.compare(QStringLiteral("timing"), Qt::CaseInsensitive) == 0) {
        return TReturnToTiming{};
    }
    if (const auto flag = TRaceControl::FlagFromName(text)) {
        return *flag;
    }
    return refuse(QStringLiteral("no such flag"));
}
