/*
 * Tests TFeedScript, which turns a hand-written feed script into a timed schedule. Plain lines are
 * sent at the current time, and @pause N moves that time forward by N milliseconds. @line sends
 * its text even when it starts with # or @. Lines starting with # are comments, and empty lines
 * are skipped. The duration is the total of all pauses, including trailing ones.
 */
#include <gtest/gtest.h>

#include "feedserver/TFeedScript.h"

namespace {

// One parse case: the script, the events it must yield and the resulting duration.
struct TScriptCase {
    const char* Name;
    QByteArray Script;
    std::vector<TFeedEvent> Events;
    qint64 DurationMs;
};

} // namespace

TEST(FeedScript, ParsesLinesPausesAndComments) {
    // Text is read as UTF-8 and sent in Windows-1252. A file that is not valid UTF-8 is passed
    // through byte for byte as Windows-1252.
    const TScriptCase cases[] = {
        {"plain lines at time 0", "a\nb\n", {{0, "a"}, {0, "b"}}, 0},
        {"no final newline", "a\nb", {{0, "a"}, {0, "b"}}, 0},
        {"pauses add up",
         "a\n@pause 500\nb\n@pause 250\n@pause 250\nc\n",
         {{0, "a"}, {500, "b"}, {1000, "c"}},
         1000},
        {"a trailing pause lengthens the run", "a\n@pause 700\n", {{0, "a"}}, 700},
        {"comments and empty lines skipped", "# head\n\na\n#x;y;\n\nb\n", {{0, "a"}, {0, "b"}}, 0},
        {"CR LF file", "a\r\n@pause 10\r\nb\r\n", {{0, "a"}, {10, "b"}}, 10},
        {"@line sends text starting with # or @, and an empty line",
         "@line #1;x;\n@line @pause 5\n@line\n@line  two spaces\n",
         {{0, "#1;x;"}, {0, "@pause 5"}, {0, ""}, {0, " two spaces"}},
         0},
        {"spaces are text, sent as is", "  \n a ;\n", {{0, "  "}, {0, " a ;"}}, 0},
        {"UTF-8 text goes out in Windows-1252", "Étang € ß\n", {{0, "\xC9tang \x80 \xDF"}}, 0},
        {"a UTF-8 byte-order mark is dropped",
         "\xEF\xBB\xBF"
         "a\n",
         {{0, "a"}},
         0},
        {"a file that is not UTF-8 is read as Windows-1252", "\xC9tang\n", {{0, "\xC9tang"}}, 0},
        {"pause with spaces around the number", "@pause  20 \na\n", {{20, "a"}}, 20},
    };
    // Each case must parse; its name is attached to every failure message.
    for (const TScriptCase& c : cases) {
        QString error;
        const auto s = TFeedScript::Parse(c.Script, &error);
        ASSERT_TRUE(s.has_value()) << c.Name << ": " << error.toStdString();
        EXPECT_EQ(s->Events, c.Events) << c.Name;
        EXPECT_EQ(s->DurationMs, c.DurationMs) << c.Name;
    }
}

TEST(FeedScript, RejectsBadDirectivesNamingTheLine) {
    const struct {
        QByteArray Script;
        const char* Error;
    } cases[] = {
        {"a\n@pause\n", "line 2:"},
        {"a\n\n@pause x\n", "line 3:"},
        {"@pause -5\n", "line 1:"},
        {"@pause 1.5\n", "line 1:"},
        {"@pause 86400001\n", "line 1:"},
        {"a\n@wait 5\n", "line 2: unknown directive @wait"},
        {"@Pause 5\n", "line 1: unknown directive"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(TFeedScript::Parse(c.Script, &error).has_value()) << c.Script.constData();
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.Error)))
            << c.Script.constData() << " gave " << error.toStdString();
    }
}

TEST(FeedScript, LoadNamesTheFileItCannotRead) {
    QString error;
    // A file that cannot be read fails with an error that starts with its path.
    EXPECT_FALSE(TFeedScript::Load(QStringLiteral("/nonexistent/race.feed"), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("/nonexistent/race.feed: ")))
        << error.toStdString();
}
