#pragma once
// Errors of the storage layer that SQLite does not raise itself (path, folder, resources,
// settings). SQLite's own errors arrive as SQLite::Exception; both are std::runtime_error.

#include <stdexcept>

#include <QString>

class TStorageError : public std::runtime_error {
public:
    explicit TStorageError(const QString& _Message) : std::runtime_error(_Message.toStdString()) {}
};
