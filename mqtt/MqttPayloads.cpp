#include "mqtt/MqttPayloads.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

#include "app/TRaceControl.h"

namespace {

constexpr qsizetype QuotedBytes = 60;

QByteArray Compact(const QJsonObject& _Object) {
    return QJsonDocument(_Object).toJson(QJsonDocument::Compact);
}

} // namespace

QString IsoUtc(const QDateTime& _Time) {
    return _Time.toUTC().toString(Qt::ISODateWithMs);
}

QByteArray FlagPayload(TEtatCourse _Flag, TFlagSource _Source, const QDateTime& _Since) {
    return Compact({
        {QStringLiteral("state"), QString::fromLatin1(EtatCourseName(_Flag))},
        {QStringLiteral("flag"), RaceFlagTexts[static_cast<std::size_t>(Ord(_Flag))]},
        {QStringLiteral("source"), QString::fromLatin1(FlagSourceName(_Source))},
        {QStringLiteral("since"), IsoUtc(_Since)},
    });
}

QByteArray BoardPayload(int _Channels, const QString& _Label, bool _Listed) {
    return Compact({
        {QStringLiteral("channels"), _Channels},
        {QStringLiteral("label"), _Label},
        {QStringLiteral("listed"), _Listed},
    });
}

QByteArray EventPayload(const QDateTime& _Time, const QString& _Kind, const QStringList& _Fields) {
    return Compact({
        {QStringLiteral("time"), IsoUtc(_Time)},
        {QStringLiteral("kind"), _Kind},
        {QStringLiteral("fields"), QJsonArray::fromStringList(_Fields)},
    });
}

QString QuotePayload(const QByteArray& _Payload) {
    QString text;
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
    if (_Payload.size() > MaxCommandBytes) {
        return refuse(
            QStringLiteral("%1 bytes, at most %2").arg(_Payload.size()).arg(MaxCommandBytes));
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = QString(decoder(_Payload)).trimmed();
    if (decoder.hasError()) {
        return refuse(QStringLiteral("not UTF-8"));
    }
    if (text.compare(QStringLiteral("timing"), Qt::CaseInsensitive) == 0) {
        return TReturnToTiming{};
    }
    if (const auto flag = TRaceControl::FlagFromName(text)) {
        return *flag;
    }
    return refuse(QStringLiteral("no such flag"));
}
