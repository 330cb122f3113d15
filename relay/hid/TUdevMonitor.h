#pragma once
// Hot-plug on Linux: a libudev monitor on the "udev" source (events come after the rules
// ran, so a new node already has its permissions), hidraw subsystem only, watched by a
// QSocketNotifier on the event loop and drained on every wake-up.

#include <QByteArray>
#include <QList>

#include "relay/hid/THidChangeNotifier.h"

struct udev;
struct udev_monitor;
class QSocketNotifier;

class TUdevMonitor : public THidChangeNotifier {
    Q_OBJECT
public:
    explicit TUdevMonitor(QObject* _Parent = nullptr);
    ~TUdevMonitor() override;

    bool Start() override;

    struct TEvent {
        QByteArray Action; // "add", "remove", "change", "bind" ...
        QByteArray DevNode;
    };
    // Nodes of the "remove" events: their sysfs attributes are gone, only the node is left.
    static QList<QByteArray> RemovedNodes(const QList<TEvent>& _Events);

private:
    void Drain();
    void Stop();

    udev* FUdev = nullptr;
    udev_monitor* FMonitor = nullptr;
    QSocketNotifier* FNotifier = nullptr;
};
