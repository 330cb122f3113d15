#pragma once
// Appends every line received from the timing software, with its arrival time, to a file in
// the format marnox-feed replays (see FeedRecording.h). Each Open starts a new session in the
// file; each record is flushed at once so a crash loses nothing already received. A record
// that cannot be written (disk full, file gone) closes the recorder: it keeps the error and
// records nothing more, so its owner reports the failure once.

#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringView>

class TFeedRecorder {
public:
    bool Open(const QString& _Path, QString* _Error);
    bool IsOpen() const { return FFile.isOpen(); }
    void Close();

    // Time taken from the recorder's own clock, started by Open. False when not open or when
    // the write failed (the recorder is closed then).
    bool Record(QStringView _Line);
    // With the arrival time given by the caller (ms since Open); never before the last one.
    bool Record(QStringView _Line, qint64 _ElapsedMs);

    // Why the last Open or Record failed.
    QString ErrorString() const { return FError.isEmpty() ? FFile.errorString() : FError; }

private:
    QFile FFile;
    QString FError; // of the write that closed the recorder
    QElapsedTimer FClock;
    qint64 FLastMs = 0;
};
