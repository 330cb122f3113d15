#pragma once
// The window's two type faces. Rajdhani (a condensed, squared technical sans) is the design's
// display face; where it is not installed, Play (Debian fonts-play) and then Roboto Condensed
// stand in. Roboto (Debian fonts-roboto) is the text face, Roboto Condensed its narrow cut. Sizes
// are in pixels, as designed.

#include <QFont>

QFont RajdhaniFont(int _PixelSize, QFont::Weight _Weight = QFont::Normal);
QFont RobotoFont(int _PixelSize, QFont::Weight _Weight = QFont::Normal);
// For the few captions that must fit a fixed small box.
QFont RobotoCondensedFont(int _PixelSize, QFont::Weight _Weight = QFont::Normal);
