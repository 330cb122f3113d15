#pragma once
// What a node writes to the broker and reads from it, as bytes: the JSON documents of the
// topics under marnox/<node>/ and the readers of what others send. Free functions, so the
// tests and the fuzzer take them without a broker.

#include <optional>
#include <variant>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "common/RaceTypes.h"

// The longest command payload read; anything longer is refused unread.
inline constexpr qsizetype MaxCommandBytes = 256;
// The longest leader's flag document read.
inline constexpr qsizetype MaxFlagDocumentBytes = 4096;

// {"state":"ecRouge","flag":"RED FLAG","source":"manual","since":"2026-…Z"}
QByteArray FlagPayload(TEtatCourse _Flag, TFlagSource _Source, const QDateTime& _Since);
// {"channels":8,"label":"…","listed":true}
QByteArray BoardPayload(int _Channels, const QString& _Label, bool _Listed);
// {"time":"2026-…Z","kind":"flag","fields":["manual","ecRouge"]}
// Keys in the order shown, in every document.
QByteArray EventPayload(const QDateTime& _Time, const QString& _Kind, const QStringList& _Fields);
// Home Assistant's discovery, retained under homeassistant/: the flag as a sensor (its text,
// the document's fields as attributes) and each relay as a binary sensor, all available while
// the node's status is online, all in one device for the node.
QString DiscoveryFlagTopic(const QString& _Node);
QByteArray DiscoveryFlagConfig(const QString& _Node);
QString DiscoveryRelayTopic(const QString& _Node, const QString& _BoardId, int _Relay);
QByteArray DiscoveryRelayConfig(const QString& _Node, const QString& _BoardId, int _Relay);
// A board identifier as a topic level and id part: anything but A-Z a-z 0-9 _ - becomes _.
QString DiscoveryObjectId(const QString& _Text);
// A board identifier as one level of marnox/<node>/board/<ID>: a level separator, a wildcard
// or a control character becomes _ (a board's own identifier is read from the device).
QString BoardTopicLevel(const QString& _Id);

// ISO 8601 UTC with milliseconds ("2026-12-13T08:50:00.123Z").
QString IsoUtc(const QDateTime& _Time);

// A flag command: a flag as the headless "flag" command names it, or back to timing.
struct TReturnToTiming {
    friend bool operator==(TReturnToTiming, TReturnToTiming) = default;
};
using TFlagCommand = std::variant<TEtatCourse, TReturnToTiming>;
// cmnd/flag's payload: UTF-8 text (trimmed) naming a flag or "timing". *_Error says why not,
// with the payload quoted short and printable.
std::optional<TFlagCommand> ParseFlagCommand(const QByteArray& _Payload, QString* _Error);

// A leader's flag document: its "state" (a state name or flag text, as FlagFromName reads it).
// *_Error says why not.
std::optional<TEtatCourse> ParseFlagPayload(const QByteArray& _Payload, QString* _Error);

// A payload as an error line may quote it: the first 60 bytes, anything but printable ASCII
// as \xHH.
QString QuotePayload(const QByteArray& _Payload);
