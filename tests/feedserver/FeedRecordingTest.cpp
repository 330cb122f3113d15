/*
 * Tests recording feed lines to a file and reading them back. TFeedRecorder appends one record per
 * line, holding a millisecond time and the line escaped as UTF-8 text. Each Open starts a new
 * session in the same file. TFeedRecording::Load and Parse turn the file into a schedule of
 * Windows-1252 byte lines. Times from a later session are offset by the last time of the one
 * before, so the combined schedule never goes back.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "feed/Cp1252.h"
#include "feedserver/TFeedRecorder.h"
#include "feedserver/TFeedRecording.h"
#include "tests/feedserver/FeedTestSupport.h"

namespace {

// A line as the recorder receives it, with the time given to Record.
struct TRecorded {
    qint64 AtMs;
    QString Line;
};

} // namespace

TEST(FeedRecording, RecorderAndReplayKeepEveryLineAndItsTiming) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("race.rec"));

    // Lines as marnox holds them: decoded from Windows-1252, so every byte is one character.
    const std::vector<TRecorded> first = {
        {0, QStringLiteral("*** RACE INFORMATION BEGIN ***")},
        {5, DecodeCp1252("Troph\xE9"
                         "e d'Hiver;Finale \xC9lite;1;12;0;18;GREEN FLAG;")},
        {5, QStringLiteral("*** RACE INFORMATION END ***")},
        {120, QStringLiteral(u"C:\\chrono\\x41 tab\there # not a comment")},
        {1500, DecodeCp1252("ctl\x01\x1F\x7F \x80\x81\x9D\xFF end")},
    };
    // This second session starts again at 0; after loading, its times follow the first session's
    // last time of 1500.
    const std::vector<TRecorded> second = {{0, QStringLiteral("after a reconnection")},
                                           {40, QStringLiteral("#7;Zo\u00EB;")}};

    TFeedRecorder rec;
    QString error;
    ASSERT_TRUE(rec.Open(path, &error)) << error.toStdString();
    for (const TRecorded& r : first) {
        ASSERT_TRUE(rec.Record(r.Line, r.AtMs));
    }
    rec.Close();
    // marnox appends to the file on every run: a second session follows the first.
    ASSERT_TRUE(rec.Open(path, &error)) << error.toStdString();
    for (const TRecorded& r : second) {
        ASSERT_TRUE(rec.Record(r.Line, r.AtMs));
    }
    rec.Close();

    const auto s = TFeedRecording::Load(path, &error);
    ASSERT_TRUE(s.has_value()) << error.toStdString();
    std::vector<TFeedEvent> expected;
    for (const TRecorded& r : first) {
        expected.push_back({r.AtMs, EncodeCp1252(r.Line)});
    }
    for (const TRecorded& r : second) {
        // The offset is the first session's last time, 1500, so 0 and 40 become 1500 and 1540; the
        // duration is the last event's time.
        expected.push_back({1500 + r.AtMs, EncodeCp1252(r.Line)});
    }
    EXPECT_EQ(s->Events, expected);
    EXPECT_EQ(s->DurationMs, 1540);
    // The raw bytes come back exactly, undefined code points included.
    EXPECT_EQ(s->Events[4].Line, QByteArray("ctl\x01\x1F\x7F \x80\x81\x9D\xFF end"));
}

TEST(FeedRecording, RecordsAreOneLineEachAndReadable) {
    // Tab, backslash, CR and LF are escaped so that a record fits on one line. The non-ASCII
    // character is written as UTF-8, and each record ends in a plain LF.
    EXPECT_EQ(TFeedRecording::FormatRecord(42, u"a\tb\\c\r\n\u00E9"),
              QByteArray("42\ta\\x09b\\\\c\\x0D\\x0A\xC3\xA9\n"));
}

TEST(FeedRecording, RecorderNeverWritesATimeThatGoesBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.rec"));
    TFeedRecorder rec;
    ASSERT_TRUE(rec.Open(path, nullptr));
    ASSERT_TRUE(rec.Record(u"a", 100));
    // A time earlier than the last one written is raised to it, so b is stored at 100.
    ASSERT_TRUE(rec.Record(u"b", 90));
    ASSERT_TRUE(rec.Record(u"c")); // own clock, started by Open
    rec.Close();
    QString error;
    const auto s = TFeedRecording::Load(path, &error);
    ASSERT_TRUE(s.has_value()) << error.toStdString();
    ASSERT_EQ(s->Events.size(), 3u);
    EXPECT_EQ(s->Events[1].AtMs, 100);
    EXPECT_GE(s->Events[2].AtMs, 100);
}

// Each error names the failing line. In a single session a lower time is an error, and a raw
// non-UTF-8 byte is rejected because records are UTF-8 text.
TEST(FeedRecording, RejectsMalformedRecordsNamingTheLine) {
    const struct {
        QByteArray Content;
        const char* Error;
    } cases[] = {
        {"0\ta\nx\tb\n", "line 2: expected milliseconds"},
        {"# marnox-feed recording x\n5 no tab\n", "line 2: expected milliseconds"},
        {"\tno time\n", "line 1: expected milliseconds"},
        {"-5\ta\n", "line 1: expected milliseconds"},
        {"10\ta\n5\tb\n", "line 2: time goes back"},
        {"1\ta\\qb\n", "line 1: a backslash"},
        {"1\ta\\x4\n", "line 1: a backslash"},
        {"1\t\xC9tang\n", "line 1: not UTF-8"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(TFeedRecording::Parse(c.Content, &error).has_value()) << c.Content.constData();
        EXPECT_TRUE(error.startsWith(QString::fromLatin1(c.Error)))
            << c.Content.constData() << " gave " << error.toStdString();
    }
    // Comments, empty lines and CR LF are fine; a new session may start lower.
    QString error;
    // The header line starts a new session, so its 10 follows the previous last time of 30 and
    // becomes 40; comments, blank lines and CR LF are skipped.
    const auto s = TFeedRecording::Parse(
        "# note\r\n\r\n0\ta\r\n30\tb\r\n# marnox-feed recording 2024-05-01T14:00:00.000\n"
        "10\tc\n",
        &error);
    ASSERT_TRUE(s.has_value()) << error.toStdString();
    EXPECT_EQ(s->Events, (std::vector<TFeedEvent>{{0, "a"}, {30, "b"}, {40, "c"}}));
}

TEST(FeedRecording, OpenReportsAnUnwritablePath) {
    TFeedRecorder rec;
    QString error;
    EXPECT_FALSE(rec.Open(QStringLiteral("/nonexistent/dir/r.rec"), &error));
    EXPECT_FALSE(rec.IsOpen());
    // A recorder whose Open failed stays closed and rejects every Record.
    EXPECT_FALSE(rec.Record(u"a"));
    EXPECT_TRUE(error.startsWith(QStringLiteral("/nonexistent/dir/r.rec: ")));
}
