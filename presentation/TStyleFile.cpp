/*
 * Reads style files made of colour lines "name = #AARRGGBB" followed by a "[sheet]" line, after
 * which the rest of the text is a style sheet. Parse goes line by line and stops at the first
 * error, with a message naming the line number. At "[sheet]" it takes the remaining text and
 * rewrites its styleName selectors through NormaliseStyleSheet. Colour names are matched without
 * regard to case, both for duplicates and for lookup. LoadStyleFile checks the path, kind and size
 * before parsing, and tells a missing file from one that failed.
 */
#include "presentation/TStyleFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

QString NormaliseStyleName(const QString& _StyleName) {
    // This is the same lower-casing that NormaliseStyleSheet applies to selector values.
    return _StyleName.toLower();
}

const QStringList& StyleColourNames() {
    static const QStringList names{
        QStringLiteral("CouleurFormFond"),       QStringLiteral("CouleurMenuFond"),
        QStringLiteral("CouleurCadreEtat"),      QStringLiteral("CouleurImgLink"),
        QStringLiteral("CouleurIconeUnchecked"), QStringLiteral("CouleurIconeChecked"),
        QStringLiteral("CouleurTexte"),
    };
    return names;
}

namespace {

bool IsSpace(QChar _C) {
    return _C == u' ' || _C == u'\t';
}

// Only spaces and tabs are trimmed; any other whitespace stays part of the text.
QStringView Trim(QStringView _S) {
    qsizetype b = 0;
    qsizetype e = _S.size();
    while (b < e && IsSpace(_S.at(b))) {
        ++b;
    }
    while (e > b && IsSpace(_S.at(e - 1))) {
        --e;
    }
    return _S.sliced(b, e - b);
}

bool IsAsciiLetter(QChar _C) {
    return (_C >= u'a' && _C <= u'z') || (_C >= u'A' && _C <= u'Z');
}

bool IsAsciiDigit(QChar _C) {
    return _C >= u'0' && _C <= u'9';
}

// ASCII letters, digits and '_' only, not starting with a digit: "Couleur_1" passes, while
// "1Couleur" and "Couleur-1" fail.
bool IsBrushName(QStringView _S) {
    if (_S.isEmpty() || IsAsciiDigit(_S.front())) {
        return false;
    }
    for (const QChar c : _S) {
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != u'_') {
            return false;
        }
    }
    return true;
}

// This needs exactly '#' and eight hex digits in either case: "#FF102030" gives 0xFF102030, and
// the six-digit "#102030" is rejected.
std::optional<TArgb> ParseArgb(QStringView _S) {
    if (_S.size() != 9 || _S.front() != u'#') {
        return std::nullopt;
    }
    TArgb value = 0;
    for (const QChar c : _S.sliced(1)) {
        int digit;
        if (IsAsciiDigit(c)) {
            digit = c.unicode() - u'0';
        } else if (c >= u'a' && c <= u'f') {
            digit = c.unicode() - u'a' + 10;
        } else if (c >= u'A' && c <= u'F') {
            digit = c.unicode() - u'A' + 10;
        } else {
            return std::nullopt;
        }
        value = (value << 4) | static_cast<TArgb>(digit);
    }
    return value;
}

// Quoted and cut short: error texts repeat what the file says, never a whole line of junk.
QString Quote(QStringView _S) {
    // Example: a 50-character text shows as its first 40 characters and "...", inside double
    // quotes.
    constexpr qsizetype max = 40;
    const QString shown =
        _S.size() > max ? _S.first(max).toString() + QStringLiteral("...") : _S.toString();
    return u'"' + shown + u'"';
}

QString AtLine(qsizetype _Line, const QString& _What) {
    return QStringLiteral("line %1: %2").arg(_Line).arg(_What);
}

} // namespace

QString NormaliseStyleSheet(const QString& _Sheet) {
    // [styleName="X"], [styleName='X'] and [styleName=X], with any match operator.
    static const QRegularExpression selector(
        QStringLiteral(R"(\[\s*stylename\s*([~|^$*]?=)\s*("[^"]*"|'[^']*'|[A-Za-z0-9_-]+))"),
        QRegularExpression::CaseInsensitiveOption);
    // Only the matched selector is rewritten; the text between matches is copied unchanged.
    // Example: [ STYLENAME = "GrayDark"] becomes [styleName="graydark"]; the spaces inside the
    // match are dropped and the quotes are kept.
    QString out;
    out.reserve(_Sheet.size());
    qsizetype last = 0;
    auto it = selector.globalMatch(_Sheet);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(_Sheet).sliced(last, m.capturedStart() - last);
        out += QStringLiteral("[styleName");
        out += m.capturedView(1);
        out += m.capturedView(2).toString().toLower();
        last = m.capturedEnd();
    }
    out += QStringView(_Sheet).sliced(last);
    return out;
}

TStyleParseResult TStyleFile::Parse(const QByteArray& _Bytes) {
    TStyleParseResult result;
    // A NUL byte is refused before decoding, as binary content.
    if (_Bytes.contains('\0')) {
        result.Error = QStringLiteral("not a text file (NUL byte)");
        return result;
    }
    QStringDecoder decoder(QStringDecoder::Utf8); // drops a leading BOM
    const QString text = decoder.decode(_Bytes);
    // Unlike translation tables, bad UTF-8 is fatal here rather than replaced.
    if (decoder.hasError()) {
        result.Error = QStringLiteral("not UTF-8 text");
        return result;
    }

    TStyleFile style;
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype lineNo = 0;
    while (start < n) {
        ++lineNo;
        qsizetype end = start;
        // Line ends are LF, CRLF or a lone CR; a CRLF counts as one line end.
        while (end < n && text.at(end) != u'\n' && text.at(end) != u'\r') {
            ++end;
        }
        qsizetype next = end;
        if (next < n) {
            next += (text.at(next) == u'\r' && next + 1 < n && text.at(next + 1) == u'\n') ? 2 : 1;
        }
        // lineNo counts every physical line, blank and comment lines included, so error messages
        // match what an editor shows.
        const QStringView line = Trim(QStringView(text).sliced(start, end - start));
        start = next;

        if (line.isEmpty() || line.front() == u'#') {
            continue;
        }
        // Everything after this line's end is taken raw, including lines that start with '#'. A
        // "[sheet]" on the last line gives an empty sheet.
        if (line == u"[sheet]") {
            style.FStyleSheet = NormaliseStyleSheet(text.mid(next));
            result.Style = std::move(style);
            return result;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) {
            result.Error =
                AtLine(lineNo, QStringLiteral("expected name = #AARRGGBB or [sheet], found ") +
                                   Quote(line));
            return result;
        }
        const QStringView name = Trim(line.first(eq));
        const QStringView value = Trim(line.sliced(eq + 1));
        if (!IsBrushName(name)) {
            result.Error = AtLine(lineNo, QStringLiteral("bad colour name ") + Quote(name));
            return result;
        }
        const std::optional<TArgb> colour = ParseArgb(value);
        if (!colour) {
            result.Error =
                AtLine(lineNo, Quote(name) + QStringLiteral(" is not a colour (#AARRGGBB): ") +
                                   Quote(value));
            return result;
        }
        // The check uses Colour, so "Texte" followed by "TEXTE" is rejected as given twice.
        if (style.Colour(name.toString())) {
            result.Error = AtLine(lineNo, Quote(name) + QStringLiteral(" given twice"));
            return result;
        }
        style.FBrushes.append(TStyleBrush{name.toString(), *colour});
    }
    // This is reached when the text ends without a "[sheet]" line, an empty file included.
    result.Error = QStringLiteral("no [sheet] line");
    return result;
}

std::optional<TArgb> TStyleFile::Colour(const QString& _Name) const {
    for (const TStyleBrush& b : FBrushes) {
        if (b.Name.compare(_Name, Qt::CaseInsensitive) == 0) {
            return b.Colour;
        }
    }
    return std::nullopt;
}

TStyleLoadResult LoadStyleFile(const QString& _Path) {
    TStyleLoadResult result;
    const QFileInfo info(_Path);
    // A missing path or a directory is reported as slNoFile, with no error text, unlike the
    // failures below.
    if (!info.exists() || info.isDir()) {
        result.Kind = TStyleLoadResult::TKind::slNoFile;
        return result;
    }
    result.Kind = TStyleLoadResult::TKind::slFailed;
    // Only a regular file is read: opening a FIFO would wait for a writer forever.
    if (!info.isFile()) {
        result.Error = QStringLiteral("Style file %1 is not a regular file").arg(_Path);
        return result;
    }
    QFile file(_Path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.Error =
            QStringLiteral("Cannot read style file %1: %2").arg(_Path, file.errorString());
        return result;
    }
    // One byte past the limit tells a too-large file (or an endless device) from a full one.
    const QByteArray bytes = file.read(MaxStyleFileBytes + 1);
    // Reading asks for one byte past MaxStyleFileBytes: a file of exactly that size passes, one
    // byte more fails.
    if (file.error() != QFileDevice::NoError) {
        result.Error =
            QStringLiteral("Cannot read style file %1: %2").arg(_Path, file.errorString());
        return result;
    }
    if (bytes.size() > MaxStyleFileBytes) {
        result.Error = QStringLiteral("Style file %1 is larger than %2 bytes")
                           .arg(_Path)
                           .arg(MaxStyleFileBytes);
        return result;
    }
    // Parse errors are prefixed with the path, so the message names both the file and the line.
    TStyleParseResult parsed = TStyleFile::Parse(bytes);
    if (!parsed.Ok()) {
        result.Error = QStringLiteral("Style file %1: %2").arg(_Path, parsed.Error);
        return result;
    }
    result.Kind = TStyleLoadResult::TKind::slLoaded;
    result.Style = std::move(parsed.Style);
    return result;
}
