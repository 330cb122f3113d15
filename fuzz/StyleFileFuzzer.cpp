// The style-file parser on any bytes. A file is valid or has an error text, never both; a
// valid file's brushes have names the format allows, found by Colour() in any case, none given
// twice; written out again it parses to the same brushes and sheet; and the sheet's style
// names are lower case already, so normalising it again changes nothing.

#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QString>

#include "fuzz/FuzzSupport.h"
#include "presentation/TStyleFile.h"

namespace {

bool BrushNameAllowed(const QString& _Name) {
    if (_Name.isEmpty() || (_Name.front() >= u'0' && _Name.front() <= u'9')) {
        return false;
    }
    for (const QChar c : _Name) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                        (c >= u'0' && c <= u'9') || c == u'_';
        if (!ok) {
            return false;
        }
    }
    return true;
}

QByteArray WriteOut(const TStyleFile& _Style) {
    QByteArray out;
    for (const TStyleBrush& b : _Style.Brushes()) {
        out += b.Name.toLatin1() + " = #" +
               QByteArray::number(b.Colour, 16).rightJustified(8, '0') + "\r\n";
    }
    out += "[sheet]\n";
    out += _Style.StyleSheet().toUtf8();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzStartQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _Data, std::size_t _Size) {
    const QByteArray bytes(reinterpret_cast<const char*>(_Data), static_cast<qsizetype>(_Size));
    const TStyleParseResult parsed = TStyleFile::Parse(bytes);
    FUZZ_CHECK(parsed.Ok() == parsed.Error.isEmpty());
    if (bytes.contains('\0')) {
        FUZZ_CHECK(!parsed.Ok());
    }
    // The sheet part alone, whatever the header said.
    const QString sheet = NormaliseStyleSheet(QString::fromUtf8(bytes));
    FUZZ_CHECK(NormaliseStyleSheet(sheet) == sheet);
    if (!parsed.Ok()) {
        return 0;
    }

    const TStyleFile& style = *parsed.Style;
    const QList<TStyleBrush>& brushes = style.Brushes();
    for (qsizetype i = 0; i < brushes.size(); ++i) {
        FUZZ_CHECK(BrushNameAllowed(brushes[i].Name));
        FUZZ_CHECK(style.Colour(brushes[i].Name.toUpper()) == brushes[i].Colour);
        FUZZ_CHECK(style.Colour(brushes[i].Name.toLower()) == brushes[i].Colour);
        for (qsizetype j = 0; j < i; ++j) {
            FUZZ_CHECK(brushes[i].Name.compare(brushes[j].Name, Qt::CaseInsensitive) != 0);
        }
    }
    FUZZ_CHECK(NormaliseStyleSheet(style.StyleSheet()) == style.StyleSheet());

    const TStyleParseResult again = TStyleFile::Parse(WriteOut(style));
    FUZZ_CHECK(again.Ok());
    FUZZ_CHECK(again.Style->StyleSheet() == style.StyleSheet());
    FUZZ_CHECK(again.Style->Brushes().size() == brushes.size());
    for (qsizetype i = 0; i < brushes.size(); ++i) {
        FUZZ_CHECK(again.Style->Brushes()[i].Name == brushes[i].Name);
        FUZZ_CHECK(again.Style->Brushes()[i].Colour == brushes[i].Colour);
    }
    return 0;
}
