// The translation-table loader on any bytes. Issues name lines that exist; every entry kept
// has a source and a translation, and the source holds no '='; each list translates a source
// through its first entry and maps a translation back to its first entry's source; and the
// table written out again parses, without an issue, to the same codes and entries.

#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringDecoder>

#include "fuzz/FuzzSupport.h"
#include "presentation/TLang.h"

namespace {

QByteArray WriteOut(const TLang& _Table) {
    QByteArray out;
    for (const QString& code : _Table.Codes()) {
        out += '[' + code.toUtf8() + "]\n";
        for (const TLangEntry& e : _Table.List(code)->Entries()) {
            out += e.Source.toUtf8() + '=' + e.Translation.toUtf8() + '\n';
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FuzzStartQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* _Data, std::size_t _Size) {
    const QByteArray bytes(reinterpret_cast<const char*>(_Data), static_cast<qsizetype>(_Size));
    const TLangParseResult parsed = TLang::Parse(bytes);
    const TLang& table = parsed.Table;

    // Lines as the decoded text has them: LF, CR LF and lone CR each end one.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    qsizetype lines = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' ||
            (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'))) {
            ++lines;
        }
    }
    if (!text.isEmpty() && text.back() != u'\n' && text.back() != u'\r') {
        ++lines;
    }
    for (const TLangParseIssue& issue : parsed.Issues) {
        FUZZ_CHECK(issue.Line >= 0 && issue.Line <= lines);
        FUZZ_CHECK(!issue.Reason.isEmpty());
    }

    const QStringList codes = table.Codes();
    FUZZ_CHECK(QSet<QString>(codes.begin(), codes.end()).size() == codes.size());
    for (const QString& code : codes) {
        FUZZ_CHECK(!code.isEmpty());
        FUZZ_CHECK(table.HasList(code));
        const TLangList* list = table.List(code);
        FUZZ_CHECK(list != nullptr);
        QSet<QString> sources;
        QSet<QString> translations;
        for (const TLangEntry& e : list->Entries()) {
            FUZZ_CHECK(!e.Source.isEmpty() && !e.Translation.isEmpty());
            FUZZ_CHECK(!e.Source.contains(u'='));
            if (!sources.contains(e.Source)) {
                sources.insert(e.Source);
                FUZZ_CHECK(list->Translate(e.Source) == e.Translation);
                FUZZ_CHECK(table.Translate(code, e.Source) == e.Translation);
            }
            if (!translations.contains(e.Translation)) {
                translations.insert(e.Translation);
                FUZZ_CHECK(list->MapBack(e.Translation) == e.Source);
            }
        }
        ExpanderCaption(table, code, static_cast<int>(_Size));
    }

    const TLangParseResult again = TLang::Parse(WriteOut(table));
    FUZZ_CHECK(again.Issues.isEmpty());
    FUZZ_CHECK(again.Table.Codes() == codes);
    for (const QString& code : codes) {
        FUZZ_CHECK(again.Table.List(code)->Entries() == table.List(code)->Entries());
    }
    return 0;
}
