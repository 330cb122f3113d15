#pragma once
// Random timing feeds, for the tests that hold a part against a plain model: chunks of lines in
// a mix each seed picks (well-formed race-information blocks, stray markers, blocks cut short,
// other blocks' lines, now and then a line as long as a line may be), ticks between them, and
// the bytes the timing software might send for the lines: LF, CR LF or CR alone, blank lines
// and padding around the lines, which the line reader drops.

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include <QByteArray>
#include <QString>

#include "common/RaceTypes.h"
#include "feed/FeedLineReader.h"
#include "feed/TLineBuffer.h"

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
        FEnds = std::uniform_int_distribution<int>(0, 3)(FRng);
    }

    bool NextIsTick() { return Percent() < FTickPercent; }

    std::vector<QString> NextChunk() {
        const QString b = TLineBuffer::BeginMarker.toString();
        const QString e = TLineBuffer::EndMarker.toString();
        std::vector<QString> chunk;
        const int items = std::uniform_int_distribution<int>(0, FMaxChunk)(FRng);
        std::discrete_distribution<int> pick(FWeights.begin(), FWeights.end());
        for (int i = 0; i < items; ++i) {
            switch (pick(FRng)) {
            case 0: // a well-formed block
                chunk.insert(chunk.end(), {b, Data(), e});
                break;
            case 1:
                chunk.push_back(b);
                break;
            case 2:
                chunk.push_back(e);
                break;
            case 3:
                chunk.push_back(Data());
                break;
            case 4:
                chunk.push_back(Other());
                break;
            case 5: // begin directly followed by end
                chunk.insert(chunk.end(), {b, e});
                break;
            case 6: // extra line between data and end
                chunk.insert(chunk.end(), {b, Data(), Other(), e});
                break;
            default: // a block cut short: its rest comes later, or never
                chunk.insert(chunk.end(), {b, Data()});
                break;
            }
        }
        return chunk;
    }

    // _Lines as sent. _Complete, when given, gets for each line the number of bytes after which
    // it is complete (its first end byte included), counted from the start of the result.
    QByteArray Wire(const std::vector<QString>& _Lines,
                    std::vector<qsizetype>* _Complete = nullptr) {
        static const char* const blanks[] = {"\n", "\r\n", "\r", " \t\n", "\x01 \r\n", "\t\r"};
        QByteArray bytes;
        for (const QString& line : _Lines) {
            // The length limit counts the padding: a longest line goes bare.
            const bool pad = line.size() + 4 <= FeedMaxLineLength;
            if (Percent() < 10) {
                bytes += blanks[std::uniform_int_distribution<int>(0, 5)(FRng)];
            }
            if (pad && Percent() < 10) {
                bytes += Percent() < 50 ? "  " : "\t\x02";
            }
            bytes += line.toLatin1();
            if (pad && Percent() < 10) {
                bytes += Percent() < 50 ? " " : "\x1F\t";
            }
            if (_Complete != nullptr) {
                _Complete->push_back(bytes.size() + 1);
            }
            // Each feed keeps to one line end, or mixes all three.
            const int end = FEnds < 3 ? FEnds : std::uniform_int_distribution<int>(0, 2)(FRng);
            bytes += end == 0 ? "\n" : end == 1 ? "\r\n" : "\r";
        }
        return bytes;
    }

    // How many of _Available bytes arrive next: at least one, often all of them.
    qsizetype NextArrival(qsizetype _Available) {
        if (_Available <= 1 || Percent() < 40) {
            return _Available;
        }
        const qsizetype most = Percent() < 50 ? std::min<qsizetype>(_Available, 16) : _Available;
        return std::uniform_int_distribution<qsizetype>(1, most)(FRng);
    }

    int Percent() { return std::uniform_int_distribution<int>(0, 99)(FRng); }

private:
    // Any of the six flags, now and then one nobody knows.
    QString Data() {
        const int flag = std::uniform_int_distribution<int>(0, EtatCourseCount)(FRng);
        return QStringLiteral("f%1;s;1;2;3;4;%2;")
            .arg(++FSerial)
            .arg(flag < EtatCourseCount ? RaceFlagTexts[static_cast<std::size_t>(flag)]
                                        : QStringLiteral("CODE 60"));
    }

    QString Other() {
        static const QString others[] = {
            QStringLiteral("12;1;00:01:23.456;"),
            QStringLiteral("*** PASSINGS BEGIN ***"),
            QStringLiteral("*** PASSINGS END ***"),
            QStringLiteral("*** race information end ***"),
            QStringLiteral("*** RACE INFORMATION BEGIN ****"),
        };
        if (Percent() < 2) {
            // Up to the longest line a read accepts.
            const auto size =
                std::uniform_int_distribution<qsizetype>(1000, FeedMaxLineLength)(FRng);
            QString text = QStringLiteral("long %1 ").arg(++FSerial);
            text += QString(size - text.size() - 1, u'x');
            return text + u'.';
        }
        return others[std::uniform_int_distribution<int>(0, 4)(FRng)] +
               (Percent() < 50 ? QString() : QString::number(++FSerial));
    }

    std::mt19937 FRng;
    std::vector<int> FWeights = std::vector<int>(8);
    int FMaxChunk = 1;
    int FTickPercent = 50;
    int FEnds = 0; // 0 LF, 1 CR LF, 2 CR, 3 any
    int FSerial = 0;
};
