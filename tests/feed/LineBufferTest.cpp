#include "feed/TLineBuffer.h"

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include <QBuffer>
#include <gtest/gtest.h>

#include "feed/FeedLineReader.h"
#include "tests/support/TFeedGenerator.h"
#include "tests/support/TPlainLineList.h"

namespace {

const QString B = TLineBuffer::BeginMarker.toString();
const QString E = TLineBuffer::EndMarker.toString();

std::string Show(const std::optional<QString>& _Line) {
    return _Line ? '"' + _Line->toStdString() + '"' : std::string("(none)");
}

struct TTick {
    std::vector<QString> appended; // lines received before the tick
    std::optional<QString> parsed; // data line the tick takes
    qint64 countAfter;             // lines left behind
};

struct TExtractionCase {
    const char* name;
    std::vector<TTick> ticks;
};

const std::vector<TExtractionCase>& ExtractionCases() {
    static const std::vector<TExtractionCase> cases = {
        {"empty buffer", {{{}, std::nullopt, 0}}},
        {"no begin line", {{{"p1", "p2", E}, std::nullopt, 3}}},
        {"begin line but no end line", {{{"p1", B, "d1", "p2"}, std::nullopt, 4}}},
        {"one block at the front", {{{B, "d1", E}, "d1", 0}}},
        {"other blocks' lines before the block", {{{"p1", "p2", B, "d1", E}, "d1", 0}}},
        {"lines behind the block stay", {{{B, "d1", E, "p1"}, "d1", 1}}},
        {"two blocks: only the second is read", {{{B, "d1", E, "p", B, "d2", E}, "d2", 0}}},
        {"end line arrives at a later tick", {{{B, "d1"}, std::nullopt, 2}, {{E}, "d1", 0}}},
        {"extra line before the end line: the end line stays until the next block",
         {{{B, "d1", "x", E}, "d1", 1}, {{B, "d2"}, std::nullopt, 3}, {{E}, "d2", 0}}},
        {"begin directly followed by end, one line behind: the end line is the data",
         {{{B, E, "p"}, E, 0}}},
        {"begin directly followed by end, nothing behind: awaited",
         {{{B, E}, std::nullopt, 2}, {{"p"}, E, 0}}},
        {"begin as last line behind a stray end line: awaited, then read without its own end",
         {{{E, "p", B}, std::nullopt, 3}, {{"d"}, std::nullopt, 4}, {{"p2"}, "d", 0}}},
        {"complete block followed by a new begin line: awaited until that one is whole",
         {{{B, "d1", E, B}, std::nullopt, 4}, {{"d2"}, std::nullopt, 5}, {{E}, "d2", 0}}},
        {"end lines left behind let a later block through without its own end",
         {{{B, "d1", "x", "y", E, E}, "d1", 3}, {{B, "d2", "z"}, "d2", 0}}},
        {"two begin lines in a row: the second one counts", {{{B, B, "d1", E}, "d1", 0}}},
        {"markers compare exactly",
         {{{"*** race information begin ***", "d", E}, std::nullopt, 3},
          {{"*** RACE INFORMATION END ***x", B, "d"}, std::nullopt, 6},
          {{"p"}, "d", 0}}},
    };
    return cases;
}

template <typename TBuffer> void RunExtractionCases() {
    for (const TExtractionCase& c : ExtractionCases()) {
        TBuffer buffer;
        int tick = 0;
        for (const TTick& t : c.ticks) {
            for (const QString& line : t.appended) {
                buffer.Append(line);
            }
            const std::optional<QString> parsed = buffer.TakeDataLine();
            EXPECT_EQ(parsed, t.parsed)
                << c.name << ", tick " << tick << ": " << Show(parsed) << " vs " << Show(t.parsed);
            EXPECT_EQ(buffer.Count(), t.countAfter) << c.name << ", tick " << tick;
            ++tick;
        }
    }
}

TEST(LineBuffer, ExtractsBlocks) {
    RunExtractionCases<TLineBuffer>();
}

// The reference for the random feeds below must itself get the cases right.
TEST(LineBuffer, PlainReferenceExtractsBlocks) {
    RunExtractionCases<TPlainLineList>();
}

// Random feeds, sent as bytes in random chunkings and read by the line reader in slices cut
// short at random, into the bounded buffer; the plain list gets the generator's lines as their
// ends arrive. Before every tick the reader must have handed on exactly those lines, and every
// tick must take the same data line and leave the same number of lines.
TEST(LineBuffer, AgreesWithThePlainListOnRandomFeeds) {
    using TKind = TPlainLineList::TTickKind;
    constexpr int Feeds = 1500;
    constexpr int StepsPerFeed = 200;
    int kinds[4] = {};
    int leftEndBehind = 0; // parses after which an end line stayed in the buffer
    int cut = 0;           // slices cut short with lines still to read
    int longLines = 0;

    for (std::uint32_t seed = 1; seed <= Feeds; ++seed) {
        TFeedGenerator feed(seed);
        TLineBuffer buffer;
        TPlainLineList plain;
        QByteArray inFlight; // sent, not arrived yet
        QByteArray socket;   // arrived, not read yet
        QByteArray pending;  // the reader's own, between reads
        qsizetype sent = 0;
        qsizetype arrived = 0;
        std::deque<std::pair<QString, qsizetype>> expected; // lines sent, with their end's offset
        std::deque<QString> handedOn;

        // One read; _Cut: slices may end after any line.
        const auto read = [&](bool _Cut) {
            QBuffer device;
            device.setData(socket);
            EXPECT_TRUE(device.open(QIODevice::ReadOnly));
            const TFeedReadEnd end = ReadFeedLines(
                device, pending,
                [&](const QString& _Line) {
                    buffer.Append(_Line);
                    handedOn.push_back(_Line);
                    return true;
                },
                [&] { return _Cut && feed.Percent() < 25; });
            socket.remove(0, device.pos());
            EXPECT_TRUE(end == TFeedReadEnd::freWaiting || end == TFeedReadEnd::freSliceOver)
                << "seed " << seed;
            if (end == TFeedReadEnd::freWaiting) {
                // Only the start of a line is kept between reads.
                EXPECT_TRUE(socket.isEmpty());
                EXPECT_LE(pending.size(), FeedMaxLineLength);
                EXPECT_FALSE(pending.contains('\n') || pending.contains('\r'));
            } else {
                ++cut;
            }
            return end;
        };

        for (int step = 0; step < StepsPerFeed; ++step) {
            if (feed.NextIsTick()) {
                // The slices that follow one another at once come before the tick.
                read(false);
                while (!expected.empty() && expected.front().second <= arrived) {
                    plain.Append(expected.front().first);
                    ASSERT_FALSE(handedOn.empty()) << "seed " << seed << ", step " << step;
                    ASSERT_EQ(handedOn.front(), expected.front().first)
                        << "seed " << seed << ", step " << step;
                    longLines += expected.front().first.size() > 1000 ? 1 : 0;
                    handedOn.pop_front();
                    expected.pop_front();
                }
                ASSERT_TRUE(handedOn.empty()) << "seed " << seed << ", step " << step;
                ASSERT_EQ(buffer.Count(), plain.Count()) << "seed " << seed << ", step " << step;

                const std::optional<QString> got = buffer.TakeDataLine();
                const std::optional<QString> want = plain.TakeDataLine();
                ASSERT_EQ(got, want) << "seed " << seed << ", step " << step << ": " << Show(got)
                                     << " vs " << Show(want);
                ++kinds[static_cast<int>(plain.LastKind())];
                if (want && plain.Lines().contains(E)) {
                    ++leftEndBehind;
                }
                ASSERT_EQ(buffer.Count(), plain.Count()) << "seed " << seed << ", step " << step;
                ASSERT_EQ(buffer.IsEmpty(), plain.Count() == 0);
            } else {
                const std::vector<QString> chunk = feed.NextChunk();
                std::vector<qsizetype> ends;
                const QByteArray bytes = feed.Wire(chunk, &ends);
                for (std::size_t i = 0; i < chunk.size(); ++i) {
                    expected.emplace_back(chunk[i], sent + ends[i]);
                }
                inFlight += bytes;
                sent += bytes.size();
                // Some of what was sent arrives, in pieces, each read at once.
                while (!inFlight.isEmpty() && feed.Percent() < 70) {
                    const qsizetype n = feed.NextArrival(inFlight.size());
                    socket += inFlight.first(n);
                    inFlight.remove(0, n);
                    arrived += n;
                    read(true);
                }
            }
        }
    }

    // The feeds must have reached every path, or the agreement above proves little.
    EXPECT_GT(kinds[static_cast<int>(TKind::tkNoBlock)], 1000);
    EXPECT_GT(kinds[static_cast<int>(TKind::tkAwaiting)], 1000);
    EXPECT_GT(kinds[static_cast<int>(TKind::tkParsed)], 1000);
    EXPECT_GT(kinds[static_cast<int>(TKind::tkParsedByStale)], 1000);
    EXPECT_GT(leftEndBehind, 1000);
    EXPECT_GT(cut, 1000);
    EXPECT_GT(longLines, 100);
}

} // namespace
