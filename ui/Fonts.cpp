/*
 * Builds the window's fonts. Each public function passes an ordered list of families to MakeFont,
 * and Qt uses the first one that is installed. A family missing from the system falls back to the
 * next one in the list.
 */
#include "ui/Fonts.h"

#include <QStringList>

namespace {
QFont MakeFont(const QStringList& _Families, int _PixelSize, QFont::Weight _Weight) {
    QFont font;
    font.setFamilies(_Families);
    // The size is set in pixels rather than points, so it does not change with the screen's
    // point-to-pixel scale.
    font.setPixelSize(_PixelSize);
    font.setWeight(_Weight);
    return font;
}
} // namespace

QFont RajdhaniFont(int _PixelSize, QFont::Weight _Weight) {
    return MakeFont(
        {QStringLiteral("Rajdhani"), QStringLiteral("Play"), QStringLiteral("Roboto Condensed")},
        _PixelSize, _Weight);
}

QFont RobotoFont(int _PixelSize, QFont::Weight _Weight) {
    return MakeFont({QStringLiteral("Roboto")}, _PixelSize, _Weight);
}

QFont RobotoCondensedFont(int _PixelSize, QFont::Weight _Weight) {
    return MakeFont({QStringLiteral("Roboto Condensed"), QStringLiteral("Roboto")}, _PixelSize,
                    _Weight);
}
