#pragma once
// The application object with a last net for errors: an exception that leaves an event
// handler without being caught there is reported (OnError) instead of ending the program.
// Handlers of our own catch their errors themselves; this only covers what they missed.

#include <exception>
#include <functional>

#include <QString>

template <class TBase> class TGuardedApplication : public TBase {
public:
    TGuardedApplication(int& _Argc, char** _Argv) : TBase(_Argc, _Argv) {}

    std::function<void(const QString&)> OnError;

    bool notify(QObject* _Receiver, QEvent* _Event) override {
        try {
            return TBase::notify(_Receiver, _Event);
        } catch (const std::exception& e) {
            Report(QString::fromUtf8(e.what()));
        } catch (...) {
            Report(QStringLiteral("Unknown error"));
        }
        return false;
    }

private:
    void Report(const QString& _Text) {
        if (OnError) {
            OnError(_Text);
        }
    }
};
