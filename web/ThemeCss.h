#pragma once
// The page's colours from the program's two themes (GET /theme.css): the light and dark style
// files of the style folder, the shipped ones where a file is missing or cannot be read. The
// page's own sheet keeps colours for a build without them; this one, loaded after it, wins.

#include <QByteArray>
#include <QString>

QByteArray ThemeCss(const QString& _StyleFolder);
