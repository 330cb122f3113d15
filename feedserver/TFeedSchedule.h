#pragma once
// What the feed server plays: lines (wire bytes, Windows-1252, without CR LF) at times counted
// from the start of a run. The demo race, scripts and recordings all come down to this.

#include <functional>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

struct TFeedEvent {
    qint64 AtMs = 0;
    QByteArray Line;

    friend bool operator==(const TFeedEvent&, const TFeedEvent&) = default;
};

struct TFeedSchedule {
    std::vector<TFeedEvent> Events; // ordered by AtMs, never decreasing
    qint64 DurationMs = 0;          // end of a run; not before the last event
};

using TFeedParser = std::function<std::optional<TFeedSchedule>(QByteArrayView, QString*)>;

// Reads a whole file and parses it; errors name the file.
std::optional<TFeedSchedule> LoadFeedFile(const QString& _Path, const TFeedParser& _Parse,
                                          QString* _Error);
