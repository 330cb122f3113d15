#pragma once
// Helpers shared by the feed server's tests: reading a feed back into blocks.

#include <ostream>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QString>

#include "feedserver/TFeedSchedule.h"

struct TFeedBlock {
    QByteArray Kind; // "RACE INFORMATION", "PASSINGS" …
    std::vector<QByteArray> Lines;
};

// Splits a feed into its blocks; fails the test on a line outside a block, a nested or
// unterminated block, or an end marker that does not match its begin.
std::vector<TFeedBlock> ParseBlocks(const std::vector<QByteArray>& _Lines);

// The fields of a data line, each one followed by ';' (the text after the last ';' dropped).
QList<QByteArray> Fields(const QByteArray& _Line);

std::vector<QByteArray> LinesOf(const TFeedSchedule& _Schedule);

// The bytes a client receives when the schedule is played to it.
QByteArray Wire(const TFeedSchedule& _Schedule);

// Readable failures for schedules.
void PrintTo(const TFeedEvent& _E, std::ostream* _Os);
