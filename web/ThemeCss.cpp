#include "web/ThemeCss.h"

#include <QDir>

#include "presentation/StyleFolder.h"
#include "presentation/TStyleFile.h"

namespace {

// The folder's file, else the shipped one (always there: compiled in).
TStyleFile ThemeFile(const QString& _StyleFolder, const QString& _Name) {
    if (!_StyleFolder.isEmpty()) {
        TStyleLoadResult loaded = LoadStyleFile(QDir(_StyleFolder).filePath(_Name));
        if (loaded.Style) {
            return *loaded.Style;
        }
    }
    TStyleLoadResult shipped = LoadStyleFile(QStringLiteral(":/styles/") + _Name);
    return shipped.Style.value_or(TStyleFile());
}

// A brush's colour without its alpha (the page has nothing to show through).
TArgb Brush(const TStyleFile& _File, const char* _Name, TArgb _Default) {
    return _File.Colour(QLatin1String(_Name)).value_or(_Default) & 0xFFFFFFU;
}

int Channel(TArgb _C, int _Shift) {
    return static_cast<int>((_C >> _Shift) & 0xFFU);
}

TArgb Mix(TArgb _A, TArgb _B, double _BShare) {
    TArgb mixed = 0;
    for (const int shift : {16, 8, 0}) {
        const int a = Channel(_A, shift);
        const int b = Channel(_B, shift);
        mixed |= static_cast<TArgb>(a + (b - a) * _BShare + 0.5) << shift;
    }
    return mixed;
}

bool IsDark(TArgb _C) {
    return 0.299 * Channel(_C, 16) + 0.587 * Channel(_C, 8) + 0.114 * Channel(_C, 0) < 128;
}

QString Hex(TArgb _C) {
    return QStringLiteral("#%1").arg(_C & 0xFFFFFFU, 6, 16, QLatin1Char('0'));
}

QString Variables(const TStyleFile& _File) {
    const TArgb bg = Brush(_File, "CouleurFormFond", 0xFFF2F3F5);
    const TArgb text = Brush(_File, "CouleurTexte", 0xFF30343A);
    const TArgb menu = Brush(_File, "CouleurMenuFond", 0xFF2F3136);
    // Cards stand out from the background as the window's boxes do: lighter on a light
    // theme, a touch of the text's colour on a dark one.
    const TArgb panel = IsDark(bg) ? Mix(bg, text, 0.07) : Mix(bg, 0xFFFFFF, 0.7);
    return QStringLiteral("--bg: %1; --panel: %2; --text: %3; --muted: %4; --line: %5; "
                          "--accent: %6; --menu: %7; --menu-text: %8;")
        .arg(Hex(bg), Hex(panel), Hex(text), Hex(Brush(_File, "CouleurIconeUnchecked", 0xFF9EA4AC)),
             Hex(Brush(_File, "CouleurCadreEtat", 0xFFC9CDD3)),
             Hex(Brush(_File, "CouleurIconeChecked", 0xFFF24E42)), Hex(menu),
             IsDark(menu) ? QStringLiteral("#ffffff") : QStringLiteral("#202020"));
}

} // namespace

QByteArray ThemeCss(const QString& _StyleFolder) {
    const QString css =
        QStringLiteral("/* The program's themes: %1 and %2. */\n:root { %3 }\n:root.dark { %4 }\n")
            .arg(LightStyleFileName, DarkStyleFileName,
                 Variables(ThemeFile(_StyleFolder, LightStyleFileName)),
                 Variables(ThemeFile(_StyleFolder, DarkStyleFileName)));
    return css.toUtf8();
}
