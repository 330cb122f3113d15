#pragma once
// What the web front reads from a request: the code of an Authorization header and the flag
// command's JSON body. Free of the HTTP server, so the fuzzer drives them with bytes.

#include <optional>

#include <QByteArray>
#include <QString>

#include "common/RaceTypes.h"

// The code of "Bearer <code>" (the scheme in any letter case, spaces around the code); empty
// for anything else.
QString BearerCode(const QByteArray& _Authorization);

// Whether a WebSocket upgrade's Origin is the page's own: an http origin whose host and port
// are those of the Host header (80 when not given). No Origin (no browser page) passes.
bool IsSameOrigin(const QByteArray& _Origin, const QByteArray& _Host);

// The body of POST /api/flag: {"flag":"RED FLAG"} (one of the feed's six texts or a state name,
// any letter case) or {"flag":"timing"}. True with *_Flag the flag (none: back to timing);
// false with *_Error saying what is wrong (not JSON, not an object, "flag" missing or not a
// string, an unknown flag, another member).
bool ParseFlagCommand(const QByteArray& _Body, std::optional<TEtatCourse>* _Flag, QString* _Error);
