#pragma once
// Text in the database is UTF-8, so any character survives a save and a reload.

#include <string>

#include <QString>
#include <SQLiteCpp/Column.h>

inline std::string ToSqlText(const QString& _Text) {
    return _Text.toStdString();
}

// A text column; NULL gives the empty text.
inline QString FromSqlText(const SQLite::Column& _Column) {
    const char* text = _Column.getText(""); // text first, then its length in bytes
    return QString::fromUtf8(text, _Column.getBytes());
}
