#include "feed/TLineBuffer.h"

#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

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

// Random feeds, fed to the bounded buffer and to the plain list in the same chunks between
// the same ticks: every tick must take the same data line and leave the same number of lines.
class TFeedGenerator {
public:
    explicit TFeedGenerator(std::uint32_t _Seed) : FRng(_Seed) {
        // Each feed gets its own mix, from marker storms to feeds with no end line at all.
        std::uniform_int_distribution<int> weight(0, 10);
        for (int& w : FWeights) {
            w = weight(FRng);
        }
        FWeights[0] += 1; // never an empty mix
        FMaxChunk = std::uniform_int_distribution<int>(1, 8)(FRng);
        FTickPercent = std::uniform_int_distribution<int>(15, 70)(FRng);
    }

    bool NextIsTick() { return Percent() < FTickPercent; }

    std::vector<QString> NextChunk() {
        std::vector<QString> chunk;
        const int items = std::uniform_int_distribution<int>(0, FMaxChunk)(FRng);
        std::discrete_distribution<int> pick(FWeights.begin(), FWeights.end());
        for (int i = 0; i < items; ++i) {
            switch (pick(FRng)) {
            case 0: // a well-formed block
                chunk.insert(chunk.end(), {B, Data(), E});
                break;
            case 1:
                chunk.push_back(B);
                break;
            case 2:
                chunk.push_back(E);
                break;
            case 3:
                chunk.push_back(Data());
                break;
            case 4:
                chunk.push_back(Other());
                break;
            case 5: // begin directly followed by end
                chunk.insert(chunk.end(), {B, E});
                break;
            case 6: // extra line between data and end
                chunk.insert(chunk.end(), {B, Data(), Other(), E});
                break;
            default: // a block cut short: its rest comes later, or never
                chunk.insert(chunk.end(), {B, Data()});
                break;
            }
        }
        return chunk;
    }

private:
    int Percent() { return std::uniform_int_distribution<int>(0, 99)(FRng); }

    QString Data() { return QStringLiteral("f%1;s;1;2;3;4;GREEN FLAG;").arg(++FSerial); }

    QString Other() {
        static const QString others[] = {
            QStringLiteral("12;1;00:01:23.456;"),
            QStringLiteral("*** PASSINGS BEGIN ***"),
            QStringLiteral("*** PASSINGS END ***"),
            QStringLiteral("*** race information end ***"),
            QStringLiteral("*** RACE INFORMATION BEGIN ****"),
        };
        return others[std::uniform_int_distribution<int>(0, 4)(FRng)] +
               (Percent() < 50 ? QString() : QString::number(++FSerial));
    }

    std::mt19937 FRng;
    std::vector<int> FWeights = std::vector<int>(8);
    int FMaxChunk = 1;
    int FTickPercent = 50;
    int FSerial = 0;
};

TEST(LineBuffer, AgreesWithThePlainListOnRandomFeeds) {
    using TKind = TPlainLineList::TTickKind;
    constexpr int Feeds = 1500;
    constexpr int StepsPerFeed = 200;
    int kinds[4] = {};
    int leftEndBehind = 0; // parses after which an end line stayed in the buffer

    for (std::uint32_t seed = 1; seed <= Feeds; ++seed) {
        TFeedGenerator feed(seed);
        TLineBuffer buffer;
        TPlainLineList plain;
        for (int step = 0; step < StepsPerFeed; ++step) {
            if (feed.NextIsTick()) {
                const std::optional<QString> got = buffer.TakeDataLine();
                const std::optional<QString> want = plain.TakeDataLine();
                ASSERT_EQ(got, want) << "seed " << seed << ", step " << step << ": " << Show(got)
                                     << " vs " << Show(want);
                ++kinds[static_cast<int>(plain.LastKind())];
                if (want && plain.Lines().contains(E)) {
                    ++leftEndBehind;
                }
            } else {
                for (const QString& line : feed.NextChunk()) {
                    buffer.Append(line);
                    plain.Append(line);
                }
            }
            ASSERT_EQ(buffer.Count(), plain.Count()) << "seed " << seed << ", step " << step;
            ASSERT_EQ(buffer.IsEmpty(), plain.Count() == 0);
        }
    }

    // The feeds must have reached every path, or the agreement above proves little.
    EXPECT_GT(kinds[static_cast<int>(TKind::tkNoBlock)], 1000);
    EXPECT_GT(kinds[static_cast<int>(TKind::tkAwaiting)], 1000);
    EXPECT_GT(kinds[static_cast<int>(TKind::tkParsed)], 1000);
    EXPECT_GT(kinds[static_cast<int>(TKind::tkParsedByStale)], 1000);
    EXPECT_GT(leftEndBehind, 1000);
}

} // namespace
