#pragma once
// The program's file version: four numbers (major, minor, release, build), built in from the
// project version at compile time.

#include <array>
#include <cstdint>
#include <optional>

#include <QString>

using TVersion = std::array<std::int32_t, 4>;

// The numbers of a "major.minor.release.build" text; missing trailing parts are 0. Nothing for
// a text that is no such version (empty, not decimal, a part above 65535, more than four parts).
std::optional<TVersion> ParseVersionText(const QString& _Text);

// The numbers in decimal joined by "."; the empty text for no version.
QString VersionText(const std::optional<TVersion>& _Version);

// The version built into the program as text ("0.9.8.0"), "" when none is built in.
QString GetAppVersion();

// The same version as numbers, all 0 when none is built in.
TVersion GetVersionNumbers();
