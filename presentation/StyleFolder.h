#pragma once
// The style files shipped with the program (":/styles/<name>"), and the style folder a new
// user gets them in.

#include <QString>
#include <QStringList>

// "GrayLite.style", "GrayDark.style", "RedLite.style".
const QStringList& ShippedStyleFiles();
// The two themes the window switches between (and the web page follows).
inline const QString LightStyleFileName = QStringLiteral("GrayLite.style");
inline const QString DarkStyleFileName = QStringLiteral("GrayDark.style");

// When _StyleFolder does not exist yet: creates it and copies the shipped style files into it
// (writable by the user). A folder that exists is never touched, whatever it holds, so a file
// removed from it stays removed. Returns an empty text on success or when there was nothing
// to do, the error's text otherwise; a folder that could not be filled is removed again, so
// the next start tries anew.
QString EnsureStyleFolder(const QString& _StyleFolder);
