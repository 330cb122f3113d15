#pragma once
// Event handlers run their work through Guarded: an error (a failed save, a failed registry
// write) ends the work there and comes back as its text, which the handler reports through
// the program's error path. No exception crosses the event loop.

#include <exception>
#include <optional>

#include <QString>

template <class TFn> std::optional<QString> Guarded(TFn&& _Work) noexcept {
    try {
        _Work();
        return std::nullopt;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
