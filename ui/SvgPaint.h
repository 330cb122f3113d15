#pragma once
// Drawing the SVG artwork: rendered at the device pixel ratio, aspect kept, optionally in one
// flat colour (the link icon's tint, the menu and window-button glyphs).

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

// _Path rendered into a pixmap of _Size logical pixels (centred, aspect kept). With a valid
// _Tint every drawn pixel takes that colour, keeping its alpha. Cached; a missing or invalid
// file gives a transparent pixmap.
QPixmap SvgPixmap(const QString& _Path, QSize _Size, qreal _DevicePixelRatio,
                  const QColor& _Tint = QColor());

// True when _Path is an SVG file that renders.
bool SvgIsValid(const QString& _Path);
