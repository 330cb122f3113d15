#include "feedserver/TFeedRecorder.h"

#include <algorithm>

#include <QDateTime>

#include "feedserver/TFeedRecording.h"

bool TFeedRecorder::Open(const QString& _Path, QString* _Error) {
    Close();
    FError.clear();
    FFile.setFileName(_Path);
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (_Error != nullptr) {
            *_Error = QStringLiteral("%1: %2").arg(_Path, FFile.errorString());
        }
        return false;
    }
    const QByteArray header = TFeedRecording::FormatHeader(QDateTime::currentDateTime());
    if (FFile.write(header) != header.size() || !FFile.flush()) {
        if (_Error != nullptr) {
            *_Error = QStringLiteral("%1: %2").arg(_Path, FFile.errorString());
        }
        FFile.close();
        return false;
    }
    FLastMs = 0;
    FClock.start();
    return true;
}

void TFeedRecorder::Close() {
    if (FFile.isOpen()) {
        FFile.close();
    }
}

bool TFeedRecorder::Record(QStringView _Line) {
    return Record(_Line, FClock.elapsed());
}

bool TFeedRecorder::Record(QStringView _Line, qint64 _ElapsedMs) {
    if (!FFile.isOpen()) {
        return false;
    }
    // The replay refuses a time that goes back; a caller's clock must not make the file unusable.
    FLastMs = std::max(FLastMs, _ElapsedMs);
    const QByteArray record = TFeedRecording::FormatRecord(FLastMs, _Line);
    if (FFile.write(record) == record.size() && FFile.flush()) {
        return true;
    }
    // Kept before closing, which may clear the file's error. A write cut short gives no reason:
    // the next try does (disk full, file too large).
    FError = FFile.errorString();
    if (!FFile.flush()) {
        FError = FFile.errorString();
    }
    FFile.close();
    return false;
}
