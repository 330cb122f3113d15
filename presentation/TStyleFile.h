#pragma once
// Style files ("GrayLite.style" ...): named colour brushes, then a Qt style sheet.
//
// Format (UTF-8 text, an optional BOM; LF, CRLF or CR line ends):
//
//   # GrayLite: the light theme        header: blank lines, '#' comments and brushes
//   CouleurFormFond = #FFF5F5F5        a brush: name '=' colour as #AARRGGBB (hex, any case)
//   CouleurTexte    = #FF202020
//   [sheet]                            a line of its own; everything after it is the sheet
//   *[styleName="btfenetre"] { border: none; }
//
// - Brush names are letters, digits and '_', not starting with a digit, and are looked up
//   without regard to case. The window reads the seven names of StyleColourNames(); others
//   may be there and are ignored. Spaces and tabs around names and colours do not count.
// - A header line that is not a brush, a brush whose value is not #AARRGGBB, a name given
//   twice (in any case), a missing "[sheet]" line, bytes that are not UTF-8 and NUL bytes make
//   the whole file invalid: Parse gives the error's text, with its line, and the caller keeps
//   the style in force. A typo in a colour is reported rather than silently skipped.
// - The sheet selects widgets by their dynamic property "styleName" (StyleNameProperty).
//   Style names match without regard to case, so they are lower case on both sides: Parse
//   lower-cases the value of every [styleName...] attribute selector in the sheet (and
//   spells the property name "styleName"), and widgets must carry the lower-cased name, as
//   given by NormaliseStyleName. The sheet itself is not checked further: Qt ignores what it
//   cannot parse.

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A colour as 0xAARRGGBB (the layout of QRgb; QColor::fromRgba takes it).
using TArgb = std::uint32_t;

// The widget property that the sheets select on.
inline constexpr char StyleNameProperty[] = "styleName";
// The value to store in that property for a control style name ("btFEnetre" -> "btfenetre").
QString NormaliseStyleName(const QString& _StyleName);

// The seven colour resources, in the order the window applies them: CouleurFormFond,
// CouleurMenuFond, CouleurCadreEtat, CouleurImgLink, CouleurIconeUnchecked,
// CouleurIconeChecked, CouleurTexte.
const QStringList& StyleColourNames();

// Style files are small; anything larger is not one of ours.
inline constexpr qint64 MaxStyleFileBytes = 1024 * 1024;

struct TStyleBrush {
    QString Name;
    TArgb Colour = 0;
};

struct TStyleParseResult;

class TStyleFile {
public:
    static TStyleParseResult Parse(const QByteArray& _Bytes);

    // The colour of the brush named _Name (without regard to case), if the file has one.
    std::optional<TArgb> Colour(const QString& _Name) const;
    const QList<TStyleBrush>& Brushes() const { return FBrushes; }
    // The sheet with its style names lower-cased.
    const QString& StyleSheet() const { return FStyleSheet; }

private:
    QList<TStyleBrush> FBrushes;
    QString FStyleSheet;
};

struct TStyleParseResult {
    std::optional<TStyleFile> Style; // set when the file is valid
    QString Error;                   // "line N: ..." otherwise
    bool Ok() const { return Style.has_value(); }
};

// Reading a style file from disk.
struct TStyleLoadResult {
    enum class TKind {
        slLoaded, // Style holds the file
        slNoFile, // nothing (or a folder) at the path: the style in force stays, silently
        slFailed, // something else is there (a FIFO, a device ...), or a file that cannot be
                  // read or parsed: Error says why
    };
    TKind Kind = TKind::slNoFile;
    std::optional<TStyleFile> Style;
    QString Error; // names the file
};

TStyleLoadResult LoadStyleFile(const QString& _Path);

// Lower-cases the values of [styleName...] attribute selectors in a Qt style sheet.
QString NormaliseStyleSheet(const QString& _Sheet);
