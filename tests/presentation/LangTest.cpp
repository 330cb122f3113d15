/*
 * Tests the language tables: text made of "[code]" headers and "source=translation" lines becomes
 * ordered lists, bad lines are skipped and reported, and lookups go both ways by exact match with
 * the first entry winning. The tests also cover the two built-in tables loaded from resources, the
 * language-code helpers and the channel caption. The helpers in the anonymous namespace flatten a
 * table into entries, issue lines or text so that cases compare as plain values. Serialise and
 * SameTable back the fuzz test, which checks that any parsed table survives a second parse
 * unchanged.
 */
#include "presentation/TLang.h"

#include <climits>
#include <random>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using TEntries = QList<TLangEntry>;

// A missing list gives an empty entry list, so here it compares equal to an empty one; the cases
// tell the two apart through Codes.
TEntries EntriesOf(const TLang& _Table, const QString& _Code) {
    const TLangList* list = _Table.List(_Code);
    return list ? list->Entries() : TEntries{};
}

QList<int> IssueLines(const TLangParseResult& _R) {
    QList<int> lines;
    for (const TLangParseIssue& i : _R.Issues) {
        lines.append(i.Line);
    }
    return lines;
}

// Writes a table back in the text format; parsing the text must give the same table.
QByteArray Serialise(const TLang& _Table) {
    // The output parses back the same only because the parser splits at the first '=', so no
    // parsed source can hold one, and because line ends split lines, so no side can hold one.
    QString text;
    for (const QString& code : _Table.Codes()) {
        text += "[" + code + "]\n";
        for (const TLangEntry& e : _Table.List(code)->Entries()) {
            text += e.Source + u'=' + e.Translation + u'\n';
        }
    }
    return text.toUtf8();
}

// Codes and entries are both compared in order, so a reordered list or a dropped duplicate counts
// as a difference.
bool SameTable(const TLang& _A, const TLang& _B) {
    if (_A.Codes() != _B.Codes()) {
        return false;
    }
    for (const QString& code : _A.Codes()) {
        if (EntriesOf(_A, code) != EntriesOf(_B, code)) {
            return false;
        }
    }
    return true;
}

} // namespace

// Each case gives raw bytes and the expected codes, "fr" and "en" entries and issue lines; no case
// yields any other code, so checking those two lists covers every entry.
TEST(LangParse, TableOfCases) {
    struct Case {
        const char* name;
        QByteArray text;
        QStringList codes;
        TEntries fr; // entries of "fr" (when listed)
        TEntries en;
        QList<int> issueLines;
    };
    const Case cases[] = {
        {"empty text", "", {}, {}, {}, {}},
        {"only comments and blanks", "# x\n\n  \t\n#[fr]\n", {}, {}, {}, {}},
        {"two lists, LF",
         "[fr]\nLITE=CLAIR\n[en]\nLITE=LITE\nDARK=DARK\n",
         {"fr", "en"},
         {{"LITE", "CLAIR"}},
         {{"LITE", "LITE"}, {"DARK", "DARK"}},
         {}},
        {"CRLF and no final line end",
         "[fr]\r\nLITE=CLAIR\r\nDARK=FONCE",
         {"fr"},
         {{"LITE", "CLAIR"}, {"DARK", "FONCE"}},
         {},
         {}},
        {"lone CR line ends",
         "[fr]\rLITE=CLAIR\r\rDARK=FONCE\r",
         {"fr"},
         {{"LITE", "CLAIR"}, {"DARK", "FONCE"}},
         {},
         {}},
        {"BOM and UTF-8",
         "\xEF\xBB\xBF[fr]\nNO LINK=NON CONNECT\xC3\xA9\n",
         {"fr"},
         {{"NO LINK", u"NON CONNECTé"_s}},
         {},
         {}},
        {"spaces belong to the captions, '=' after the first is text",
         "[fr]\n a = b=c \n",
         {"fr"},
         {{" a ", " b=c "}},
         {},
         {}},
        {"malformed lines skipped and reported",
         "x=before\n[fr]\nno equals\n=empty source\nempty translation=\nA=B\n[]\nC=D\n[\n",
         {"fr"},
         {{"A", "B"}},
         {},
         {1, 3, 4, 5, 7, 8, 9}},
        {"a repeated list continues, duplicates kept in order",
         "[fr]\nA=1\n[en]\nA=x\n[fr]\nA=2\n",
         {"fr", "en"},
         {{"A", "1"}, {"A", "2"}},
         {{"A", "x"}},
         {}},
        {"an empty list is a list", "[fr]\n[en]\nA=B\n", {"fr", "en"}, {}, {{"A", "B"}}, {}},
        {"bad UTF-8 replaced and reported once",
         "[fr]\nA=\xFF\xFE\n",
         {"fr"},
         {{"A", u"\uFFFD\uFFFD"_s}},
         {},
         {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TLangParseResult r = TLang::Parse(c.text);
        EXPECT_EQ(r.Table.Codes(), c.codes);
        EXPECT_EQ(EntriesOf(r.Table, "fr"), c.fr);
        EXPECT_EQ(EntriesOf(r.Table, "en"), c.en);
        EXPECT_EQ(IssueLines(r), c.issueLines);
    }
}

// A miss returns the text unchanged from Translate and MapBack, or nullopt from Lookup; matches
// are exact, down to letter case and a trailing space.
TEST(LangLookup, ExactCaseSensitiveAndFirstEntryWins) {
    TLang t;
    t.Append("en", "DECONNECTER", "DISCONNECT");
    t.Append("en", "btDeconnecter", "DISCONNECT");
    t.Append("en", "Start", "Green Flag");
    t.Append("en", "Start", "Go");
    const TLangList& en = *t.List("en");

    EXPECT_TRUE(t.HasList("en"));
    // List codes are case-sensitive too.
    EXPECT_FALSE(t.HasList("EN"));
    EXPECT_FALSE(t.HasList("fr"));
    EXPECT_EQ(t.List("fr"), nullptr);

    EXPECT_EQ(en.Translate("Start"), "Green Flag");
    EXPECT_EQ(en.Translate("start"), "start");
    EXPECT_EQ(en.Translate("Start "), "Start ");
    EXPECT_EQ(en.Lookup("Stop"), std::nullopt);
    // Two sources share DISCONNECT; MapBack gives the one appended first.
    EXPECT_EQ(en.MapBack("DISCONNECT"), "DECONNECTER");
    EXPECT_EQ(en.MapBack("Go"), "Start");
    EXPECT_EQ(en.MapBack("disconnect"), "disconnect");
    EXPECT_EQ(t.Translate("en", "Start"), "Green Flag");
    // A table with no list for the code passes the text through.
    EXPECT_EQ(t.Translate("de", "Start"), "Start");
}

// Checks the hashed lookups against a linear scan: for each word, the forward result is the
// translation of the first entry whose source equals it, and the backward result is the source of
// the first entry whose translation equals it; otherwise the word itself. Six words and at most
// eight entries make repeats common, and the fixed seed keeps runs repeatable.
TEST(LangLookup, HashedLookupsAgreeWithAScanInListOrder) {
    std::mt19937 rng(6);
    const QStringList words{"a", "b", "c", "d", "e", "f"};
    for (int round = 0; round < 200; ++round) {
        TLangList list;
        // n can be 0, which covers the empty list.
        const int n = std::uniform_int_distribution<int>(0, 8)(rng);
        for (int i = 0; i < n; ++i) {
            list.Append(words[rng() % words.size()], words[rng() % words.size()]);
        }
        for (const QString& w : words) {
            QString forward = w;
            QString back = w;
            bool haveForward = false;
            bool haveBack = false;
            for (const TLangEntry& e : list.Entries()) {
                if (!haveForward && e.Source == w) {
                    forward = e.Translation;
                    haveForward = true;
                }
                if (!haveBack && e.Translation == w) {
                    back = e.Source;
                    haveBack = true;
                }
            }
            ASSERT_EQ(list.Translate(w), forward);
            ASSERT_EQ(list.MapBack(w), back);
        }
    }
}

// Three thousand inputs: even rounds build up to 64 random bytes, and odd rounds make 1 to 6 edits
// to a valid seed. Whatever the bytes, every code and both sides of every entry must be non-empty,
// and writing the table out and parsing it again must give no issues and the same table.
TEST(LangParse, AnyBytesGiveAWellFormedTableThatRoundTrips) {
    std::mt19937 rng(42);
    const QByteArray seed = "[fr]\nLITE=CLAIR\nNO LINK=NON CONNECT\xC3\xA9\r\n[en]\nA=B\n";
    // The alphabet mixes the format's markers, line ends, whitespace, letters, a multi-byte UTF-8
    // sequence and a byte that is never valid UTF-8.
    const char alphabet[] = "[]=#\r\n \tAz\xC3\xA9\xFF";
    for (int round = 0; round < 3000; ++round) {
        QByteArray text;
        if (round % 2 == 0) {
            const int n = std::uniform_int_distribution<int>(0, 64)(rng);
            for (int i = 0; i < n; ++i) {
                // round % 4 == 0 can only hold on even rounds, so rounds 0, 4, 8 and so on take
                // any byte, while rounds 2, 6 and so on use the alphabet.
                text.append(round % 4 == 0 ? static_cast<char>(rng() & 0xFF)
                                           : alphabet[rng() % (sizeof alphabet - 1)]);
            }
        } else {
            text = seed;
            const int edits = std::uniform_int_distribution<int>(1, 6)(rng);
            for (int i = 0; i < edits; ++i) {
                // at runs from 0 to size inclusive, so an insert can append at the end; a remove
                // at size removes nothing.
                const auto at = static_cast<qsizetype>(rng() % (text.size() + 1));
                const char c = alphabet[rng() % (sizeof alphabet - 1)];
                switch (rng() % 3) {
                case 0:
                    text.insert(at, c);
                    break;
                case 1:
                    text.remove(at, 1);
                    break;
                default:
                    // The guard skips a replacement when at equals size.
                    if (at < text.size()) {
                        text[at] = c;
                    }
                }
            }
        }
        const TLangParseResult r = TLang::Parse(text);
        for (const QString& code : r.Table.Codes()) {
            ASSERT_FALSE(code.isEmpty());
            for (const TLangEntry& e : r.Table.List(code)->Entries()) {
                ASSERT_FALSE(e.Source.isEmpty());
                ASSERT_FALSE(e.Translation.isEmpty());
            }
        }
        const TLangParseResult again = TLang::Parse(Serialise(r.Table));
        // The hex of the input in the failure message lets a failing case be replayed.
        ASSERT_TRUE(again.Issues.isEmpty()) << text.toHex().constData();
        ASSERT_TRUE(SameTable(again.Table, r.Table)) << text.toHex().constData();
    }
}

// Both resources must parse with no issues and give "fr" then "en"; the entry counts pin the
// tables, so an added or removed line shows up here.
TEST(LangTables, BuiltInTablesParseCleanlyWithTheirFourLists) {
    for (const char* name : {"MainWindow.lang", "ChannelPanel.lang"}) {
        SCOPED_TRACE(name);
        const TLangParseResult r = LoadLangResource(name);
        // value(0) gives a default issue when the list is empty, so the message expression is
        // harmless on success.
        EXPECT_TRUE(r.Issues.isEmpty()) << r.Issues.value(0).Reason.toStdString();
        EXPECT_EQ(r.Table.Codes(), (QStringList{"fr", "en"}));
    }
    const TLang& main = MainWindowLang();
    const TLang& panel = ChannelPanelLang();
    EXPECT_EQ(main.List("fr")->Entries().size(), 14);
    EXPECT_EQ(main.List("en")->Entries().size(), 68);
    EXPECT_EQ(panel.List("fr")->Entries().size(), 14);
    EXPECT_EQ(panel.List("en")->Entries().size(), 40);

    // Accents come through as UTF-8; a few entries from each list.
    EXPECT_EQ(main.Translate("fr", "NO LINK"), u"NON CONNECTé"_s);
    EXPECT_EQ(main.Translate("fr", "No Relay Detected"), u"Matériel non détecté"_s);
    EXPECT_EQ(main.Translate("fr", "Affichage"), u"Thème"_s);
    EXPECT_EQ(main.Translate("en", u"Français"_s), "French");
    EXPECT_EQ(main.Translate("en", "CANAUX"), "CHANNEL");
    EXPECT_EQ(main.Translate("en", u"RÉSEAU"_s), "NETWORK");
    EXPECT_EQ(main.Translate("en", "Blocs info course"), "Race info blocks");
    EXPECT_EQ(panel.Translate("fr", "No Relay Detected"), u"Relais non détecté"_s);
    EXPECT_EQ(panel.Translate("fr", "DARK"), "SOMBRE");
    EXPECT_EQ(panel.Translate("en", u"Personnalisation Libellé Canal"_s), "Custom Channel Label");
    EXPECT_EQ(panel.Translate("en", "Damier"), "Chequered Flag");
    EXPECT_EQ(panel.Translate("en", "ANNULER"), "CANCEL");
    EXPECT_EQ(panel.Translate("en", "Clignotant"), "Flash");
    EXPECT_EQ(panel.Translate("en", u"Période (ms)"_s), "Period (ms)");
    EXPECT_EQ(main.Translate("en", "LOGICIEL CHRONO"), "TIMING SOFTWARE");
    EXPECT_EQ(panel.Translate("en", "Reconnexion Automatique"), "Automatic plug");
    // An entry found only in the "en" list passes through the "fr" list unchanged.
    EXPECT_EQ(panel.Translate("fr", "Reconnexion Automatique"), "Reconnexion Automatique");
    EXPECT_EQ(panel.Translate("en", "LOGICIEL CHRONO"), "TIMING SOFTWARE");
}

TEST(LangTables, OnlyDisconnectAndCodeWrittenTextsAreSharedAndMapBackRight) {
    // Mapping back is only ambiguous where a list gives one translation twice: DISCONNECT, and
    // the race-control words the window writes by code (a flag button and the same flag in
    // words; the status bar's source beside the link's label), which never map back. The
    // translation engine's text of each keeps its first place.
    struct Shared {
        const TLang* table;
        QString code;
    };
    // Holds "code:translation" for each repeat within a list; sorting makes the check independent
    // of table order, and a translation given three times would appear twice.
    QStringList shared;
    for (const Shared& s : {Shared{&MainWindowLang(), "fr"}, Shared{&MainWindowLang(), "en"},
                            Shared{&ChannelPanelLang(), "fr"}, Shared{&ChannelPanelLang(), "en"}}) {
        QStringList seen;
        for (const TLangEntry& e : s.table->List(s.code)->Entries()) {
            // The check comes before the append, so the first occurrence is never counted.
            if (seen.contains(e.Translation)) {
                shared << s.code + u':' + e.Translation;
            }
            seen.append(e.Translation);
        }
    }
    shared.sort();
    EXPECT_EQ(shared, (QStringList{"en:DISCONNECT", "en:READY", "en:SAFETY CAR", "en:TIMING"}));
    EXPECT_EQ(ChannelPanelLang().List("en")->MapBack("DISCONNECT"), "DECONNECTER");
    // TIMING maps back to its first entry.
    EXPECT_EQ(MainWindowLang().List("en")->MapBack("TIMING"), "KORVANv3");
}

// LangToIndex accepts only an exact "fr" or "en" and gives -1 otherwise; LangFromSetting falls
// back to "en" in every such case. UiLangCodeOf takes the language part of a locale name before
// '-' or '_', keeps one with no list such as "de", and gives "" for "C" or for no names.
TEST(LangCodes, IndexFallbackAndSystemLanguage) {
    EXPECT_EQ(LangCodes(), (QStringList{"fr", "en"}));
    const struct {
        QString code;
        int index;
        QString lang;
    } cases[] = {
        {"fr", 0, "fr"},  {"en", 1, "en"},   {"", -1, "en"},      {"FR", -1, "en"},
        {"de", -1, "en"}, {" fr", -1, "en"}, {"fr-FR", -1, "en"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LangToIndex(c.code), c.index) << c.code.toStdString();
        EXPECT_EQ(LangFromSetting(c.code), c.lang) << c.code.toStdString();
    }

    EXPECT_EQ(UiLangCodeOf({"fr-FR", "en-US"}), "fr");
    EXPECT_EQ(UiLangCodeOf({"en_GB"}), "en");
    EXPECT_EQ(UiLangCodeOf({"de"}), "de");
    EXPECT_EQ(UiLangCodeOf({"C"}), "");
    EXPECT_EQ(UiLangCodeOf({}), "");
}

// The caption is the text the list gives for its canal entry followed by index + 1, or the number
// alone when the list or the entry is missing; INT_MAX gives 2147483648, so the increment does not
// wrap.
TEST(LangExpander, CaptionIsTheCanalEntryAndTheNumber) {
    const struct {
        const TLang* table;
        QString code;
        int index;
        QString caption;
    } cases[] = {
        {&ChannelPanelLang(), "fr", 0, "CANAL1"},
        {&ChannelPanelLang(), "fr", 3, "CANAL4"},
        {&ChannelPanelLang(), "en", 0, "CHANNEL1"},
        {&ChannelPanelLang(), "en", 11, "CHANNEL12"},
        {&ChannelPanelLang(), "de", 1, "2"}, // no such list
        {&MainWindowLang(), "fr", 1, "2"},   // list without the entry
        {&ChannelPanelLang(), "fr", INT_MAX, "CANAL2147483648"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExpanderCaption(*c.table, c.code, c.index), c.caption);
    }
}
