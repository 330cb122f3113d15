#pragma once
// The user's settings, the start-at-logon entry, the default data folder and the version text.
//
// Settings are strings under organisation "Quorbeck", application "Marnox" in the platform's
// native store: on Windows the registry key HKEY_CURRENT_USER\Software\Quorbeck\Marnox, on
// Linux $XDG_CONFIG_HOME/Quorbeck/Marnox.conf. Nothing stays open between calls.

#include <utility>

#include <QList>
#include <QString>

#include "storage/AppVersion.h"

// Names and texts for one write of several settings.
using TSettingValues = QList<std::pair<QString, QString>>;

// The stored text of the value _Name; "" when the value or the whole store is missing.
// Reading never creates anything.
QString ReadRegistry(const QString& _Name);

// Stores _Value under _Name, creating the store when needed; TStorageError when it cannot.
void WriteRegistry(const QString& _Name, const QString& _Value);
// Stores every value of _Values in one write. Linux: the new file is written beside the old
// one (same format, the other values kept), read back and compared, then renamed over it; a
// write that fails at any step (a full disk, for one) raises TStorageError and leaves the old
// file as it was. Windows: the values in one registry session.
void WriteRegistryValues(const TSettingValues& _Values);

// Start the program at logon, or not. Windows: the value "Marnox" of
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run holding the executable's
// full path. Linux: the autostart entry marnox.desktop (AutostartEntryPath) whose Exec is the
// running executable's full path. Removing an entry that is not there is no error.
void SetRunAtStartup(bool _Enable);

// The default data folder, ending with the separator: Windows the roaming application-data
// folder + "Quorbeck\Marnox\", Linux $XDG_DATA_HOME (default ~/.local/share) +
// "/Quorbeck/Marnox/".
QString DefaultDataFolder();

#ifndef _WIN32
// $XDG_CONFIG_HOME/Quorbeck/Marnox.conf (default ~/.config).
QString SettingsFilePath();
// $XDG_CONFIG_HOME/autostart/marnox.desktop (default ~/.config).
QString AutostartEntryPath();
// _Path as one argument of a desktop entry's Exec key: quoted when it holds a reserved
// character, with the escapes the Desktop Entry Specification asks for.
QString DesktopExecArgument(const QString& _Path);
#endif
