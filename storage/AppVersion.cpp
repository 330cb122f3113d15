/*
 * Parses and formats the four-part version and reads the one built in at compile time.
 * GetAppVersion and GetVersionNumbers both go through ParseVersionText, so a built-in text that
 * does not parse reads as empty text or as all zeros.
 */
#include "storage/AppVersion.h"

#include <QStringList>

namespace {

QString BuiltInVersion() {
#ifdef MARNOX_VERSION
    return QStringLiteral(MARNOX_VERSION);
#else
    // The empty text is rejected by ParseVersionText, giving "" or all zeros to the callers.
    return {};
#endif
}

} // namespace

std::optional<TVersion> ParseVersionText(const QString& _Text) {
    const QStringList parts = _Text.split(QLatin1Char('.'));
    if (_Text.isEmpty() || parts.size() > 4) {
        return std::nullopt;
    }
    // Parts not given stay 0: "0.9.8" gives 0, 9, 8, 0.
    TVersion v{0, 0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& p = parts[i];
        // The resource holds 16-bit numbers; only plain decimal digits are a version.
        if (p.isEmpty() || p.size() > 5) {
            return std::nullopt;
        }
        std::int32_t n = 0;
        for (const QChar c : p) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                return std::nullopt;
            }
            n = n * 10 + (c.unicode() - u'0');
        }
        if (n > 65535) {
            return std::nullopt;
        }
        v[static_cast<std::size_t>(i)] = n;
    }
    return v;
}

QString VersionText(const std::optional<TVersion>& _Version) {
    if (!_Version) {
        return {};
    }
    const TVersion& v = *_Version;
    return QStringLiteral("%1.%2.%3.%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
}

QString GetAppVersion() {
    return VersionText(ParseVersionText(BuiltInVersion()));
}

TVersion GetVersionNumbers() {
    return ParseVersionText(BuiltInVersion()).value_or(TVersion{});
}
