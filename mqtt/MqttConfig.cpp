/*
 * Checks what is said about the broker before anything connects: the broker URL, node names and
 * the password file. ParseMqttUrl peels the URL from the outside in: the scheme, one trailing
 * slash, then the user before the last '@' and the port after the last ':'. What remains must pass
 * IsValidKorvanHost. Refuse and ReadPasswordFile's fail write a reason only when they are given an
 * error pointer.
 */
#include "mqtt/MqttConfig.h"

#include <QFile>
#include <QFileInfo>

#include "feed/TTimingLink.h"

namespace {

constexpr int MaxNodeLength = 32;
// A password file is a line, not a document: anything longer is the wrong file.
constexpr qint64 MaxPasswordFileBytes = 4096;

// Only ASCII counts: accented letters and other non-ASCII characters are refused.
bool IsNodeChar(QChar _C) {
    const char16_t c = _C.unicode();
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'-';
}

std::optional<TMqttUrl> Refuse(QString* _Error, const QString& _Why) {
    if (_Error != nullptr) {
        *_Error = _Why;
    }
    return std::nullopt;
}

} // namespace

QString TMqttUrl::Text() const {
    QString text = Tls ? QStringLiteral("mqtts://") : QStringLiteral("mqtt://");
    if (!User.isEmpty()) {
        text += User + u'@';
    }
    return text + Host + u':' + QString::number(Port);
}

std::optional<TMqttUrl> ParseMqttUrl(const QString& _Text, QString* _Error) {
    TMqttUrl url;
    QString rest;
    if (_Text.startsWith(QStringLiteral("mqtt://"))) {
        rest = _Text.mid(7);
    } else if (_Text.startsWith(QStringLiteral("mqtts://"))) {
        url.Tls = true;
        // The TLS default is set before the port is parsed, so a port written in the URL still
        // overrides it.
        url.Port = TMqttUrl::DefaultTlsPort;
        rest = _Text.mid(8);
    } else {
        return Refuse(_Error, QStringLiteral("the broker's URL must start with mqtt:// or "
                                             "mqtts://: %1")
                                  .arg(_Text));
    }
    // Only one trailing slash is allowed: "h/" passes, but "h//" becomes "h/" and is refused as a
    // path.
    if (rest.endsWith(u'/')) {
        rest.chop(1);
    }
    if (rest.contains(u'/') || rest.contains(u'?') || rest.contains(u'#')) {
        return Refuse(_Error,
                      QStringLiteral("the broker's URL has a path or query: %1").arg(_Text));
    }
    // Everything up to the last '@' is taken as the user, so "a@b@h" gives the user "a@b", which
    // the check below refuses.
    const qsizetype at = rest.lastIndexOf(u'@');
    if (at >= 0) {
        url.User = rest.left(at);
        rest = rest.mid(at + 1);
        if (url.User.contains(u':')) {
            return Refuse(_Error, QStringLiteral("no password in the broker's URL: give it with "
                                                 "--mqtt-password-file"));
        }
        if (url.User.isEmpty() || url.User.contains(u'@')) {
            return Refuse(_Error, QStringLiteral("the broker's URL has an empty or invalid user "
                                                 "name"));
        }
    }
    // A colon with nothing after it ("h:") fails toUInt and is refused. It does not fall back to
    // the default port.
    const qsizetype colon = rest.lastIndexOf(u':');
    if (colon >= 0) {
        bool ok = false;
        const uint port = rest.mid(colon + 1).toUInt(&ok);
        if (!ok || port == 0 || port > 65535) {
            return Refuse(_Error, QStringLiteral("the broker's port must be 1 to 65535: %1")
                                      .arg(rest.mid(colon + 1)));
        }
        url.Port = static_cast<quint16>(port);
        rest = rest.left(colon);
    }
    if (!IsValidKorvanHost(rest)) {
        return Refuse(_Error,
                      QStringLiteral("the broker's host is no address or host name: %1").arg(rest));
    }
    url.Host = rest;
    return url;
}

bool IsValidNodeName(const QString& _Name) {
    if (_Name.isEmpty() || _Name.size() > MaxNodeLength) {
        return false;
    }
    for (const QChar c : _Name) {
        if (!IsNodeChar(c)) {
            return false;
        }
    }
    return true;
}

QString DefaultNodeName(const QString& _HostName) {
    QString name;
    // The host name is cut to 32 first and the characters are replaced after, so the result is
    // always a valid node name. For example, "my.box" gives "my-box".
    for (const QChar c : _HostName.left(MaxNodeLength)) {
        name += IsNodeChar(c) ? c : QChar(u'-');
    }
    return name.isEmpty() ? QStringLiteral("marnox") : name;
}

std::optional<QString> ReadPasswordFile(const QString& _Path, QString* _Error) {
    const auto fail = [&](const QString& _Why) -> std::optional<QString> {
        if (_Error != nullptr) {
            *_Error = QStringLiteral("cannot read the MQTT password file %1: %2").arg(_Path, _Why);
        }
        return std::nullopt;
    };
    // Only a regular file: a FIFO would wait for a writer for ever.
    const QFileInfo info(_Path);
    if (!info.isFile()) {
        return fail(info.exists() ? QStringLiteral("not a regular file")
                                  : QStringLiteral("no such file"));
    }
    QFile file(_Path);
    if (!file.open(QIODevice::ReadOnly)) {
        return fail(file.errorString());
    }
    // One byte more than the limit is read to tell a file of exactly 4096 bytes, which is allowed,
    // from a longer one.
    const QByteArray bytes = file.read(MaxPasswordFileBytes + 1);
    if (bytes.size() > MaxPasswordFileBytes) {
        return fail(QStringLiteral("longer than a password line"));
    }
    // Everything after the first '\n' is ignored, and a trailing '\r' is removed so that CRLF
    // files work. An empty first line fails even when later lines have text.
    QByteArray line = bytes.left(bytes.indexOf('\n') < 0 ? bytes.size() : bytes.indexOf('\n'));
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    if (line.isEmpty()) {
        return fail(QStringLiteral("the first line is empty"));
    }
    return QString::fromUtf8(line);
}
