#include "feed/TLineBuffer.h"

void TLineBuffer::Append(const QString& _Line) {
    const qint64 index = FCount++;
    if (_Line == BeginMarker) {
        // Everything before a new begin line can only be dropped unread; all that survives of
        // it is whether an end line was among it.
        FEndBefore = FEndBefore || FEndInBlock || FEndAfterBlock;
        FEndInBlock = false;
        FEndAfterBlock = false;
        FLastBegin = index;
        FDataLine.reset();
        return;
    }
    const bool isEnd = _Line == EndMarker;
    if (FLastBegin < 0) {
        FEndBefore = FEndBefore || isEnd;
        return;
    }
    const qint64 offset = index - FLastBegin;
    if (offset == 1) {
        FDataLine = _Line;
    }
    if (offset <= 2) {
        FEndInBlock = FEndInBlock || isEnd;
    } else {
        FEndAfterBlock = FEndAfterBlock || isEnd;
    }
}

std::optional<QString> TLineBuffer::TakeDataLine() {
    if (FLastBegin < 0 || !(FEndBefore || FEndInBlock || FEndAfterBlock)) {
        return std::nullopt;
    }
    if (FCount < FLastBegin + 3) {
        return std::nullopt;
    }
    std::optional<QString> data = std::move(FDataLine);
    FDataLine.reset();
    // The lines past the block stay; none of them is a begin line (the block's was the last).
    FCount -= FLastBegin + 3;
    FLastBegin = -1;
    FEndBefore = FEndAfterBlock;
    FEndInBlock = false;
    FEndAfterBlock = false;
    return data;
}
