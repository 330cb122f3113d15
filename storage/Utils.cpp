#include "storage/Utils.h"

#include <cerrno>
#include <cstdio>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>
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
#else
#include <unistd.h>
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

void WriteRegistry(const QString& _Name, const QString& _Value) {
    WriteRegistryValues({{_Name, _Value}});
}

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

void WriteRegistryValues(const TSettingValues& _Values) {
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, Organisation, Application);
    s.setFallbacksEnabled(false);
    for (const auto& [name, value] : _Values) {
        s.setValue(name, value);
    }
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

namespace {

[[noreturn]] void SettingsWriteFailed(const QString& _File, const QString& _Why) {
    throw TStorageError(
        QStringLiteral("Cannot write the settings %1 (the previous file is kept): %2")
            .arg(_File, _Why));
}

// A file of the write beside the settings, under a name nothing used yet; removed when the
// write ends unless it became the settings file.
class TScratchFile {
public:
    explicit TScratchFile(const QString& _Target) {
        QTemporaryFile f(_Target + QStringLiteral(".XXXXXX"));
        f.setAutoRemove(false);
        if (!f.open()) {
            SettingsWriteFailed(_Target, f.errorString());
        }
        FPath = f.fileName();
    }
    ~TScratchFile() {
        if (!FPath.isEmpty()) {
            QFile::remove(FPath);
        }
    }
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;

    const QString& Path() const { return FPath; }
    // Renames the file to _Path; from then on it is not ours to remove.
    bool MoveTo(const QString& _Path) {
        if (std::rename(QFile::encodeName(FPath).constData(),
                        QFile::encodeName(_Path).constData()) != 0) {
            return false;
        }
        FPath.clear();
        return true;
    }

private:
    QString FPath;
};

using TValueMap = QMap<QString, QVariant>;

TValueMap AllValues(const QSettings& _Settings) {
    TValueMap values;
    for (const QString& key : _Settings.allKeys()) {
        values.insert(key, _Settings.value(key));
    }
    return values;
}

bool SameValues(const TValueMap& _A, const TValueMap& _B) {
    if (_A.keys() != _B.keys()) {
        return false;
    }
    for (auto it = _A.cbegin(); it != _A.cend(); ++it) {
        const QVariant b = _B.value(it.key());
        if (!(it.value() == b) && (it.value().isValid() || b.isValid())) {
            return false;
        }
    }
    return true;
}

} // namespace

void WriteRegistryValues(const TSettingValues& _Values) {
    QString file = SettingsFilePath();
    // A settings file that is a link stays one: the file it points to is replaced.
    if (const QFileInfo link(file); link.isSymLink()) {
        file = link.symLinkTarget();
    }
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw TStorageError(QStringLiteral("Cannot create the settings folder %1").arg(folder));
    }
    const QFileInfo before(file);
    const bool existed = before.exists();
    if (existed && !before.isFile()) {
        SettingsWriteFailed(file, QStringLiteral("it is not a regular file"));
    }
    // Taken now: QFileInfo reads each of them on first use.
    const qint64 oldSize = before.size();
    const QDateTime oldTime = before.lastModified();
    const QFile::Permissions oldPermissions = before.permissions();
    QByteArray old;
    if (existed) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            SettingsWriteFailed(file, f.errorString());
        }
        old = f.readAll();
        if (f.error() != QFileDevice::NoError) {
            SettingsWriteFailed(file, f.errorString());
        }
    }

    // Qt's own write can rename a file it could not fill over the old one (seen with a full
    // disk), so the old file is never written: a copy of it beside it takes the new values,
    // through QSettings so the format stays exactly its own.
    TScratchFile draft(file);
    {
        QFile f(draft.Path());
        if (!f.open(QIODevice::WriteOnly) || f.write(old) != old.size() || !f.flush()) {
            SettingsWriteFailed(file, f.errorString());
        }
    }
    TValueMap intended;
    {
        QSettings s(draft.Path(), QSettings::IniFormat);
        // A file Qt could not read whole is written as far as Qt read it, as it always was;
        // its status stays a format error, and the read-back below tells a failed write.
        const bool readWhole = s.status() == QSettings::NoError;
        for (const auto& [name, value] : _Values) {
            s.setValue(name, value);
        }
        s.sync();
        if (readWhole && s.status() != QSettings::NoError) {
            SettingsWriteFailed(file, QStringLiteral("the new file could not be written"));
        }
        intended = AllValues(s);
    }

    // Read back from the disk. QSettings answers from a per-process cache of what it wrote
    // while a file's size and time look unchanged, so the file is read under a name this
    // process never used.
    TScratchFile check(file);
    if (!draft.MoveTo(check.Path())) {
        SettingsWriteFailed(file, qt_error_string(errno));
    }
    {
        QSettings s(check.Path(), QSettings::IniFormat);
        if (s.status() != QSettings::NoError || !SameValues(AllValues(s), intended)) {
            SettingsWriteFailed(file, QStringLiteral("the new file reads back incomplete (is "
                                                     "the disk full?)"));
        }
    }
    {
        QFile f(check.Path());
        const QFile::Permissions permissions = existed ? oldPermissions
                                                       : QFile::ReadOwner | QFile::WriteOwner |
                                                             QFile::ReadUser | QFile::WriteUser |
                                                             QFile::ReadGroup | QFile::ReadOther;
        if (!f.setPermissions(permissions) || !f.open(QIODevice::ReadOnly) ||
            ::fsync(f.handle()) != 0) {
            SettingsWriteFailed(file, f.errorString());
        }
    }
    if (!check.MoveTo(file)) {
        SettingsWriteFailed(file, qt_error_string(errno));
    }
    // That cache also trusts a file whose size and time did not change: a new file of the old
    // one's size within the same millisecond would read as the old one. Its time moves on.
    const QFileInfo after(file);
    if (existed && after.size() == oldSize && after.lastModified() == oldTime) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            f.setFileTime(oldTime.addSecs(1), QFileDevice::FileModificationTime);
        }
    }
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
