#include "feedserver/TFeedRecorder.h"

#include <algorithm>

#include <QDateTime>

#include "feedserver/TFeedRecording.h"

bool TFeedRecorder::Open(const QString& _path, QString* _error) {
    Close();
    FFile.setFileName(_path);
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (_error != nullptr) {
            *_error = QStringLiteral("%1: %2").arg(_path, FFile.errorString());
        }
        return false;
    }
    const QByteArray header = TFeedRecording::FormatHeader(QDateTime::currentDateTime());
    if (FFile.write(header) != header.size() || !FFile.flush()) {
        if (_error != nullptr) {
            *_error = QStringLiteral("%1: %2").arg(_path, FFile.errorString());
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

bool TFeedRecorder::Record(QStringView _line) {
    return Record(_line, FClock.elapsed());
}

bool TFeedRecorder::Record(QStringView _line, qint64 _elapsedMs) {
    if (!FFile.isOpen()) {
        return false;
    }
    // The replay refuses a time that goes back; a caller's clock must not make the file unusable.
    FLastMs = std::max(FLastMs, _elapsedMs);
    const QByteArray record = TFeedRecording::FormatRecord(FLastMs, _line);
    return FFile.write(record) == record.size() && FFile.flush();
}
