/*
 * Turns feed lines back into blocks and data lines into fields, so the feed tests can check the
 * structure of what a schedule sends. ParseBlocks reports bad framing as non-fatal test failures
 * and still returns the blocks it gathered. LinesOf and Wire flatten a schedule's events, and
 * PrintTo gives gtest a readable form of an event.
 */
#include "tests/feedserver/FeedTestSupport.h"

#include <gtest/gtest.h>

std::vector<TFeedBlock> ParseBlocks(const std::vector<QByteArray>& _Lines) {
    std::vector<TFeedBlock> blocks;
    bool open = false;
    for (const QByteArray& line : _Lines) {
        if (line.startsWith("*** ") && line.endsWith(" BEGIN ***")) {
            EXPECT_FALSE(open) << "nested block at " << line.constData();
            // The prefix "*** " is 4 bytes and " BEGIN ***" is 10, so "*** PASSINGS BEGIN ***" (22
            // bytes) gives sliced(4, 8) = "PASSINGS". A nested begin is flagged but still opens a
            // new block.
            blocks.push_back({line.sliced(4, line.size() - 4 - 10), {}});
            open = true;
        } else if (line.startsWith("*** ") && line.endsWith(" END ***")) {
            EXPECT_TRUE(open) << "end without begin: " << line.constData();
            if (open) {
                // " END ***" is 8 bytes. The kind is compared only while a block is open, so
                // blocks.back() exists here.
                EXPECT_EQ(line.sliced(4, line.size() - 4 - 8), blocks.back().Kind);
            }
            open = false;
        } else {
            EXPECT_TRUE(open) << "line outside a block: " << line.constData();
            if (open) {
                // A line outside any block is flagged and then dropped, not attached to a
                // neighbouring block.
                blocks.back().Lines.push_back(line);
            }
        }
    }
    EXPECT_FALSE(open) << "unterminated block";
    return blocks;
}

QList<QByteArray> Fields(const QByteArray& _Line) {
    QList<QByteArray> f = _Line.split(';');
    // Each field ends with ';', so "a;b;" splits into "a", "b" and "" and the trailing piece is
    // removed. A line with no ';' gives an empty list.
    f.removeLast();
    return f;
}

std::vector<QByteArray> LinesOf(const TFeedSchedule& _Schedule) {
    std::vector<QByteArray> out;
    for (const TFeedEvent& e : _Schedule.Events) {
        out.push_back(e.Line);
    }
    return out;
}

QByteArray Wire(const TFeedSchedule& _Schedule) {
    QByteArray out;
    for (const TFeedEvent& e : _Schedule.Events) {
        // Every line, the last included, ends in CR LF.
        out += e.Line + "\r\n";
    }
    return out;
}

// Bytes outside the excluded set, such as CR or non-ASCII, print as %XX. Spaces, ';', ':', '*',
// quotes, '#' and '@' stay as they are.
void PrintTo(const TFeedEvent& _E, std::ostream* _Os) {
    *_Os << '{' << _E.AtMs << ", \"" << _E.Line.toPercentEncoding(" ;:*'#@").constData() << "\"}";
}
