#pragma once
// Where the database scripts and the version map come from. The program reads its own Qt
// resources; tests hand in other version maps and scripts.

#include <functional>
#include <optional>

#include <QByteArray>
#include <QString>

// The raw bytes of the named resource ("VERSIONS", "SQL_000" ...), or nothing when missing.
using TResourceLoader = std::function<std::optional<QByteArray>(const QString& _Name)>;

// The program's built-in resources (":/db/<name>").
TResourceLoader QtResourceLoader();
