/*
 * Reads the raw request pieces the web API needs, using no HTTP server types; each function
 * returns a plain result: an access code or empty, a yes or no, a flag or an error text.
 */
#include "web/WebCommands.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>

#include "app/TRaceControl.h"

QString BearerCode(const QByteArray& _Authorization) {
    const QByteArray value = _Authorization.trimmed();
    constexpr qsizetype SchemeLength = 6; // "Bearer"
    // A space or tab must follow the scheme and something must come after it: "Bearer abc" gives
    // "abc", while "Bearerabc" and "Bearer   " (trimmed down to "Bearer") give empty.
    if (value.size() <= SchemeLength || value.left(SchemeLength).toLower() != "bearer" ||
        (value[SchemeLength] != ' ' && value[SchemeLength] != '\t')) {
        return {};
    }
    // Latin-1 maps each byte to one character, so no byte sequence fails to convert.
    return QString::fromLatin1(value.mid(SchemeLength).trimmed());
}

bool IsSameOrigin(const QByteArray& _Origin, const QByteArray& _Host) {
    if (_Origin.isEmpty()) {
        return true;
    }
    const QUrl origin(QString::fromLatin1(_Origin), QUrl::StrictMode);
    // The page is only ever served over plain HTTP.
    if (!origin.isValid() || origin.scheme() != QLatin1String("http") || origin.host().isEmpty() ||
        !origin.path().isEmpty()) {
        return false;
    }
    constexpr int defaultPort = 80;
    // The Host header read as the authority of an http URL.
    const QUrl host(QStringLiteral("http://") + QString::fromLatin1(_Host), QUrl::StrictMode);
    return host.isValid() && !host.host().isEmpty() && host.path().isEmpty() &&
           origin.host() == host.host() && origin.port(defaultPort) == host.port(defaultPort);
}

bool ParseFlagCommand(const QByteArray& _Body, std::optional<TEtatCourse>* _Flag, QString* _Error) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(_Body, &error);
    if (error.error != QJsonParseError::NoError) {
        *_Error = QStringLiteral("the body is not JSON: %1 at byte %2")
                      .arg(error.errorString(), QString::number(error.offset));
        return false;
    }
    if (!document.isObject()) {
        *_Error = QStringLiteral("the body must be a JSON object such as {\"flag\":\"RED FLAG\"}");
        return false;
    }
    const QJsonObject object = document.object();
    // Any member other than "flag" is refused, so {"flag":"RED FLAG","x":1} fails; the key is cut
    // to 40 characters in the error.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() != QLatin1String("flag")) {
            *_Error = QStringLiteral("unknown member \"%1\"").arg(it.key().left(40));
            return false;
        }
    }
    const QJsonValue flag = object.value(QLatin1String("flag"));
    // Undefined means absent; {"flag":null} gets past here and fails as not a string.
    if (flag.isUndefined()) {
        *_Error = QStringLiteral("\"flag\" is missing");
        return false;
    }
    if (!flag.isString()) {
        *_Error = QStringLiteral("\"flag\" must be a string");
        return false;
    }
    const QString name = flag.toString();
    // "timing" is matched in any letter case with spaces around it, and before FlagFromName is
    // asked, so it means back to timing.
    if (name.trimmed().compare(QLatin1String("timing"), Qt::CaseInsensitive) == 0) {
        _Flag->reset();
        return true;
    }
    const std::optional<TEtatCourse> etat = TRaceControl::FlagFromName(name);
    if (!etat) {
        *_Error = QStringLiteral("unknown flag \"%1\": READY, GREEN FLAG, SAFETY CAR, RED FLAG, "
                                 "CHECKERED FLAG, STOP or timing")
                      .arg(name.left(40));
        return false;
    }
    *_Flag = etat;
    return true;
}
