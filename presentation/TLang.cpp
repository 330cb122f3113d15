/*
 * Parses translation text into a TLang table of per-code TLangLists and answers lookups in both
 * directions. Parse decodes the bytes, splits them into lines and tracks the current "[code]"
 * section. It appends each valid entry through TLang::Append and records an issue for each line it
 * skips. TLangList keeps its entries in order, plus two hashes that map each source and each
 * translation to its first index, so Translate and MapBack are single hash lookups. The built-in
 * tables are parsed from resources on first use and kept in function-local statics.
 */
#include "presentation/TLang.h"

#include <climits>

#include <QFile>
#include <QLocale>
#include <QStringDecoder>

void TLangList::Append(const QString& _Source, const QString& _Translation) {
    const qsizetype index = FEntries.size();
    FEntries.append(TLangEntry{_Source, _Translation});
    // The first entry wins both ways: later duplicates stay listed but are never reached.
    if (!FBySource.contains(_Source)) {
        FBySource.insert(_Source, index);
    }
    if (!FByTranslation.contains(_Translation)) {
        FByTranslation.insert(_Translation, index);
    }
}

std::optional<QString> TLangList::Lookup(const QString& _Source) const {
    const auto it = FBySource.constFind(_Source);
    if (it == FBySource.constEnd()) {
        return std::nullopt;
    }
    return FEntries.at(*it).Translation;
}

QString TLangList::Translate(const QString& _Text) const {
    const auto it = FBySource.constFind(_Text);
    return it == FBySource.constEnd() ? _Text : FEntries.at(*it).Translation;
}

QString TLangList::MapBack(const QString& _Text) const {
    const auto it = FByTranslation.constFind(_Text);
    return it == FByTranslation.constEnd() ? _Text : FEntries.at(*it).Source;
}

namespace {

bool IsBlank(const QString& _Line) {
    for (const QChar c : _Line) {
        if (c != u' ' && c != u'\t') {
            return false;
        }
    }
    return true;
}

// Splits at LF, CRLF and lone CR.
QStringList SplitLines(const QString& _Text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = _Text.size();
    // Example: "a\r\nb\rc\n" gives "a", "b", "c". A final line end adds no empty line, but "\n\n"
    // gives two empty lines, and an empty text gives none.
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = _Text.at(i);
        if (c == u'\n' || c == u'\r') {
            lines.append(_Text.mid(start, i - start));
            if (c == u'\r' && i + 1 < n && _Text.at(i + 1) == u'\n') {
                ++i;
            }
            start = i + 1;
        }
    }
    if (start < n) {
        lines.append(_Text.mid(start));
    }
    return lines;
}

} // namespace

TLangParseResult TLang::Parse(const QByteArray& _Text) {
    TLangParseResult result;
    QStringDecoder decoder(QStringDecoder::Utf8); // drops a leading BOM
    const QString text = decoder.decode(_Text);
    if (decoder.hasError()) {
        result.Issues.append({0, QStringLiteral("text is not valid UTF-8; bad bytes replaced")});
    }

    const QStringList lines = SplitLines(text);
    QString code;
    bool inList = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        // The count is clamped so that it fits the int Line field even for texts with more lines
        // than an int can hold.
        const int lineNo = static_cast<int>(qMin<qsizetype>(i + 1, INT_MAX));
        if (IsBlank(line) || line.startsWith(u'#')) {
            continue;
        }
        // Nothing is trimmed, so " [fr]" with a leading space is not a section line; it falls
        // through and is reported as having no '='.
        if (line.startsWith(u'[') && line.endsWith(u']') && line.size() >= 2) {
            const QString name = line.mid(1, line.size() - 2);
            if (name.isEmpty()) {
                result.Issues.append({lineNo, QStringLiteral("empty language code")});
                // Ending the current list sends the following entries to "entry before any [code]
                // line" instead of adding them to the previous language.
                inList = false;
                continue;
            }
            code = name;
            inList = true;
            // A repeated "[fr]" continues the existing list. A code with a section line but no
            // valid entries still gets an empty list, so HasList and List succeed for it.
            if (!result.Table.HasList(code)) {
                result.Table.FCodes.append(code);
                result.Table.FLists.append(TLangList());
            }
            continue;
        }
        // Only the first '=' splits the line: "A=B=C" gives source "A" and translation "B=C".
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) {
            result.Issues.append({lineNo, QStringLiteral("no '=' in the line")});
            continue;
        }
        if (!inList) {
            result.Issues.append({lineNo, QStringLiteral("entry before any [code] line")});
            continue;
        }
        const QString source = line.left(eq);
        const QString translation = line.mid(eq + 1);
        if (source.isEmpty()) {
            result.Issues.append({lineNo, QStringLiteral("empty source caption")});
            continue;
        }
        if (translation.isEmpty()) {
            result.Issues.append({lineNo, QStringLiteral("empty translation")});
            continue;
        }
        result.Table.Append(code, source, translation);
    }
    return result;
}

bool TLang::HasList(const QString& _Code) const {
    return FCodes.contains(_Code);
}

const TLangList* TLang::List(const QString& _Code) const {
    const qsizetype i = FCodes.indexOf(_Code);
    return i < 0 ? nullptr : &FLists.at(i);
}

QStringList TLang::Codes() const {
    return FCodes;
}

void TLang::Append(const QString& _Code, const QString& _Source, const QString& _Translation) {
    qsizetype i = FCodes.indexOf(_Code);
    if (i < 0) {
        i = FCodes.size();
        FCodes.append(_Code);
        FLists.append(TLangList());
    }
    FLists[i].Append(_Source, _Translation);
}

QString TLang::Translate(const QString& _Code, const QString& _Text) const {
    const TLangList* list = List(_Code);
    return list ? list->Translate(_Text) : _Text;
}

int LangToIndex(const QString& _Code) {
    return static_cast<int>(LangCodes().indexOf(_Code));
}

QString LangFromSetting(const QString& _Stored) {
    // Any value not found in LangCodes, including an empty one, falls back to "en".
    return LangToIndex(_Stored) >= 0 ? _Stored : QStringLiteral("en");
}

QString ExpanderCaption(const TLang& _Table, const QString& _Code, int _Index) {
    // The widening keeps _Index + 1 from overflowing at INT_MAX; index 0 gives "1".
    const QString number = QString::number(static_cast<qint64>(_Index) + 1);
    const TLangList* list = _Table.List(_Code);
    if (!list) {
        return number;
    }
    const std::optional<QString> word = list->Lookup(QStringLiteral("CANAL 1"));
    // The word and the number are joined with no separator, so any space must be part of the
    // translation itself.
    return word ? *word + number : number;
}

QString UiLangCodeOf(const QStringList& _UiLanguages) {
    if (_UiLanguages.isEmpty()) {
        return {};
    }
    // Only the first UI language counts; a name such as "fr-FR" gives QLocale::French, whose code
    // is "fr".
    const QLocale::Language language = QLocale(_UiLanguages.first()).language();
    // A C locale or a name QLocale cannot place gives an empty code rather than a language.
    if (language == QLocale::C || language == QLocale::AnyLanguage) {
        return {};
    }
    return QLocale::languageToCode(language);
}

QString SystemUiLangCode() {
    return UiLangCodeOf(QLocale::system().uiLanguages());
}

TLangParseResult LoadLangResource(const QString& _Name) {
    QFile f(QStringLiteral(":/lang/") + _Name);
    if (!f.open(QIODevice::ReadOnly)) {
        TLangParseResult missing;
        missing.Issues.append({0, QStringLiteral("no resource :/lang/") + _Name});
        return missing;
    }
    return TLang::Parse(f.readAll());
}

const TLang& MainWindowLang() {
    // The parse issues are dropped here and only the table is kept; it is built on the first call.
    static const TLang table = LoadLangResource(QStringLiteral("MainWindow.lang")).Table;
    return table;
}

const TLang& ChannelPanelLang() {
    static const TLang table = LoadLangResource(QStringLiteral("ChannelPanel.lang")).Table;
    return table;
}
