#include "storage/Utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

#include "storage/TStorageError.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <windows.h>
#endif

namespace {

const QString Organisation = QStringLiteral("Quorbeck");
const QString Application = QStringLiteral("Marnox");

// A value as text. Hand-edited files may hold a bare list ("a,b"), which QSettings reads as a
// list: give it back as written rather than as nothing.
QString AsText(const QVariant& _Value) {
    if (!_Value.isValid()) {
        return {};
    }
    if (_Value.typeId() == QMetaType::QStringList) {
        return _Value.toStringList().join(QStringLiteral(", "));
    }
    return _Value.toString();
}

void CheckStatus(const QSettings& _Settings, const QString& _What) {
    if (_Settings.status() != QSettings::NoError) {
        throw TStorageError(
            QStringLiteral("Cannot %1 the settings (%2)").arg(_What, _Settings.fileName()));
    }
}

#ifdef _WIN32
const wchar_t* const SettingsKey = L"Software\\Quorbeck\\Marnox";
const QString RunKey =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");

bool SettingsKeyExists() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}
#endif

} // namespace

#ifdef _WIN32

QString ReadRegistry(const QString& _Name) {
    // QSettings opens registry keys with create rights; look first so reading creates nothing.
    if (!SettingsKeyExists()) {
        return {};
    }
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, Organisation, Application);
    s.setFallbacksEnabled(false); // no OrganizationDefaults key
    const QString value = AsText(s.value(_Name));
    CheckStatus(s, QStringLiteral("read"));
    return value;
}

void WriteRegistry(const QString& _Name, const QString& _Value) {
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, Organisation, Application);
    s.setFallbacksEnabled(false);
    s.setValue(_Name, _Value);
    s.sync();
    CheckStatus(s, QStringLiteral("write"));
}

void SetRunAtStartup(bool _Enable) {
    QSettings run(RunKey, QSettings::NativeFormat);
    if (_Enable) {
        run.setValue(Application,
                     QDir::toNativeSeparators(QCoreApplication::applicationFilePath()));
    } else {
        run.remove(Application);
    }
    run.sync();
    CheckStatus(run, QStringLiteral("write"));
}

QString DefaultDataFolder() {
    QString root;
    PWSTR path = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &path))) {
        root = QString::fromWCharArray(path);
    }
    CoTaskMemFree(path); // also required when the call failed
    if (root.isEmpty()) {
        root = qEnvironmentVariable("APPDATA");
    }
    if (root.isEmpty()) {
        root = QDir::toNativeSeparators(QDir::homePath() + QStringLiteral("/AppData/Roaming"));
    }
    if (!root.endsWith(QLatin1Char('\\'))) {
        root += QLatin1Char('\\');
    }
    return root + QStringLiteral("Quorbeck\\Marnox\\");
}

#else // Linux and other XDG desktops

QString SettingsFilePath() {
    // Worked out at every call (QSettings caches its default folders for the whole process).
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + Organisation + QLatin1Char('/') + Application +
           QStringLiteral(".conf");
}

QString AutostartEntryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/marnox.desktop");
}

QString ReadRegistry(const QString& _Name) {
    const QString file = SettingsFilePath();
    if (!QFileInfo::exists(file)) {
        return {};
    }
    QSettings s(file, QSettings::IniFormat);
    const QString value = AsText(s.value(_Name));
    CheckStatus(s, QStringLiteral("read"));
    return value;
}

void WriteRegistry(const QString& _Name, const QString& _Value) {
    const QString file = SettingsFilePath();
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw TStorageError(QStringLiteral("Cannot create the settings folder %1").arg(folder));
    }
    QSettings s(file, QSettings::IniFormat);
    s.setValue(_Name, _Value);
    s.sync();
    CheckStatus(s, QStringLiteral("write"));
}

QString DesktopExecArgument(const QString& _Path) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#`()");
    QString arg = _Path;
    arg.replace(QLatin1Char('%'), QStringLiteral("%%")); // field codes start with %
    bool quote = false;
    for (const QChar c : arg) {
        if (reserved.contains(c)) {
            quote = true;
            break;
        }
    }
    if (quote) {
        QString quoted;
        for (const QChar c : arg) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                c == QLatin1Char('\\')) {
                quoted += QLatin1Char('\\');
            }
            quoted += c;
        }
        arg = QLatin1Char('"') + quoted + QLatin1Char('"');
    }
    // The string escapes of the file format come on top of the quoting.
    QString escaped;
    for (const QChar c : arg) {
        switch (c.unicode()) {
        case u'\\':
            escaped += QStringLiteral("\\\\");
            break;
        case u'\n':
            escaped += QStringLiteral("\\n");
            break;
        case u'\t':
            escaped += QStringLiteral("\\t");
            break;
        case u'\r':
            escaped += QStringLiteral("\\r");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

void SetRunAtStartup(bool _Enable) {
    const QString entry = AutostartEntryPath();
    if (!_Enable) {
        if (QFileInfo::exists(entry) && !QFile::remove(entry)) {
            throw TStorageError(QStringLiteral("Cannot remove the autostart entry %1").arg(entry));
        }
        return;
    }
    const QString folder = QFileInfo(entry).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw TStorageError(QStringLiteral("Cannot create the autostart folder %1").arg(folder));
    }
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Marnox\n"
                                        "Comment=Race flags to USB relay boards\n"
                                        "Exec=%1\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(DesktopExecArgument(QCoreApplication::applicationFilePath()));
    QSaveFile f(entry);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0 || !f.commit()) {
        throw TStorageError(QStringLiteral("Cannot write the autostart entry %1").arg(entry));
    }
}

QString DefaultDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Quorbeck/Marnox/");
}

#endif
