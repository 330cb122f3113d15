#pragma once
// Translation tables. A table holds, per language code, a list of entries (source caption,
// translation). Captions are designed in French; a list turns a source caption into the shown
// text. Matching is exact and case-sensitive, for codes as for captions.
//
// Text format (UTF-8, an optional BOM; LF, CRLF or CR line ends):
//   # comment                 a line whose first character is '#'
//   [fr]                      starts (or continues) the list for code "fr"
//   DOSSIER=FOLDER            an entry: source before the first '=', translation after it
// Blank lines (only spaces and tabs) are skipped. Nothing is trimmed: spaces belong to the
// captions. Every other line is skipped and reported as an issue with its line number: no '=',
// an empty source or translation (an empty translation would blank a control and swallow
// every empty caption when mapping back), an entry before the first "[code]" line, an empty
// "[]". Bytes that are not UTF-8 are replaced and reported once. Entries keep file order;
// a repeated source keeps both, the first one wins.

#include <optional>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct TLangEntry {
    QString Source;
    QString Translation;
    bool operator==(const TLangEntry&) const = default;
};

// One language's list. Copies are cheap (implicitly shared).
class TLangList {
public:
    void Append(const QString& _Source, const QString& _Translation);
    const QList<TLangEntry>& Entries() const { return FEntries; }
    bool IsEmpty() const { return FEntries.isEmpty(); }

    // The translation of the first entry whose source is _Source, if any.
    std::optional<QString> Lookup(const QString& _Source) const;
    // The translation of _Text, or _Text itself when the list has no entry for it.
    QString Translate(const QString& _Text) const;
    // The source of the first entry (in list order) whose translation is _Text, or _Text itself.
    QString MapBack(const QString& _Text) const;

private:
    QList<TLangEntry> FEntries;
    QHash<QString, qsizetype> FBySource;      // first entry per source
    QHash<QString, qsizetype> FByTranslation; // first entry per translation
};

struct TLangParseIssue {
    int Line = 0; // 1-based; 0 for the whole text
    QString Reason;
};

struct TLangParseResult;

class TLang {
public:
    static TLangParseResult Parse(const QByteArray& _Text);

    bool HasList(const QString& _Code) const;
    // The list for _Code, or nullptr. Valid until the table changes or goes.
    const TLangList* List(const QString& _Code) const;
    // Codes in order of first appearance.
    QStringList Codes() const;
    void Append(const QString& _Code, const QString& _Source, const QString& _Translation);
    // _Text through the list for _Code; _Text itself without such a list or entry.
    QString Translate(const QString& _Code, const QString& _Text) const;

private:
    QList<QString> FCodes;
    QList<TLangList> FLists;
};

struct TLangParseResult {
    TLang Table;
    QList<TLangParseIssue> Issues;
};

// Language codes; the index is the item index of the language combo box ("Français", "Anglais").
inline const QStringList& LangCodes() {
    static const QStringList codes{QStringLiteral("fr"), QStringLiteral("en")};
    return codes;
}

// Index of _Code in LangCodes(): exact and case-sensitive, -1 otherwise.
int LangToIndex(const QString& _Code);

// The language to run in from the stored "Lang" value: "fr" or "en" as stored, "en" for
// anything else (empty, unknown or mistyped), since the tables have lists for these two only.
QString LangFromSetting(const QString& _Stored);

// Caption of a channel panel's expander for channel index _Index (from 0): the translation of
// the entry "CANAL 1" in _Table's list for _Code followed by _Index + 1 ("CANAL1", "CHANNEL1");
// the number alone when there is no such list or entry.
QString ExpanderCaption(const TLang& _Table, const QString& _Code, int _Index);

// Two-letter code of the operating system's user-interface language ("fr", "en", "de" ...),
// empty when unknown. UiLangCodeOf does it for a list of locale names, first one first.
QString SystemUiLangCode();
QString UiLangCodeOf(const QStringList& _UiLanguages);

// The built-in tables (":/lang/MainWindow.lang", ":/lang/ChannelPanel.lang"), parsed once.
const TLang& MainWindowLang();
const TLang& ChannelPanelLang();
// Reads and parses one of the built-in tables by file name; an empty table when missing.
TLangParseResult LoadLangResource(const QString& _Name);
