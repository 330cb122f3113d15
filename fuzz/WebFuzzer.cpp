// The web front's readers on any bytes: the input is split at its first two NUL bytes into an
// Authorization header, a flag command's body and an "origin\nhost" pair.
// - BearerCode gives a code only for "Bearer" (any case) and a blank, and the code is the
//   trimmed rest of the header;
// - ParseFlagCommand accepts exactly the objects {"flag": string} whose string is "timing" or
//   a flag TRaceControl::FlagFromName knows, with that flag; anything refused has a reason;
// - IsSameOrigin passes no Origin, and otherwise only an http origin (in any letter case).

#include <cstddef>
#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include "app/TRaceControl.h"
#include "fuzz/FuzzSupport.h"
#include "web/WebCommands.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzStartQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _Data, std::size_t _Size) {
    const QByteArray input(reinterpret_cast<const char*>(_Data), static_cast<qsizetype>(_Size));
    const QList<QByteArray> parts = input.split('\0');
    const QByteArray authorization = parts.value(0);
    const QByteArray body = parts.value(1);
    const QByteArray pair = parts.value(2);

    const QString code = BearerCode(authorization);
    if (!code.isEmpty()) {
        const QByteArray trimmed = authorization.trimmed();
        FUZZ_CHECK(trimmed.left(6).toLower() == "bearer");
        FUZZ_CHECK(trimmed.size() > 6 && (trimmed[6] == ' ' || trimmed[6] == '\t'));
        FUZZ_CHECK(code == QString::fromLatin1(trimmed.mid(6).trimmed()));
    }

    std::optional<TEtatCourse> flag = ecStop;
    QString error;
    const bool accepted = ParseFlagCommand(body, &flag, &error);
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonObject object = document.object();
    const bool shaped = document.isObject() && object.size() == 1 &&
                        object.value(QStringLiteral("flag")).isString();
    if (accepted) {
        FUZZ_CHECK(shaped);
        const QString name = object.value(QStringLiteral("flag")).toString();
        if (flag) {
            FUZZ_CHECK(TRaceControl::FlagFromName(name) == flag);
        } else {
            FUZZ_CHECK(name.trimmed().compare(QLatin1String("timing"), Qt::CaseInsensitive) == 0);
        }
    } else {
        FUZZ_CHECK(!error.isEmpty());
        if (shaped) {
            const QString name = object.value(QStringLiteral("flag")).toString();
            FUZZ_CHECK(!TRaceControl::FlagFromName(name));
            FUZZ_CHECK(name.trimmed().compare(QLatin1String("timing"), Qt::CaseInsensitive) != 0);
        }
    }

    const qsizetype newline = pair.indexOf('\n');
    const QByteArray origin = newline < 0 ? pair : pair.left(newline);
    const QByteArray host = newline < 0 ? QByteArray() : pair.mid(newline + 1);
    if (IsSameOrigin(origin, host) && !origin.isEmpty()) {
        // Schemes are case-insensitive ("HTTP://" is the same origin).
        FUZZ_CHECK(origin.toLower().startsWith("http://"));
    }
    FUZZ_CHECK(IsSameOrigin({}, host));
    return 0;
}
