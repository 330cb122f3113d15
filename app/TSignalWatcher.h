#pragma once
// Turns SIGINT and SIGTERM (Ctrl+C, Ctrl+Break and console close on Windows) into a signal on
// the event loop, so that the program shuts down the normal way: the handler only writes the
// signal's number into a pipe, which a socket notifier reads.

#include <QObject>

class QSocketNotifier;

class TSignalWatcher : public QObject {
    Q_OBJECT
public:
    // One watcher per process: a second one watches nothing (Watching() false).
    explicit TSignalWatcher(QObject* _Parent = nullptr);
    ~TSignalWatcher() override;

    bool Watching() const { return FWatching; }

Q_SIGNALS:
    // On the event loop, once per signal received.
    void Received(int _Signal);

private:
    void Drain();

    bool FWatching = false;
    QSocketNotifier* FNotifier = nullptr;
};
