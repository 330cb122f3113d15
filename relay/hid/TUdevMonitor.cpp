/*
 * Watches udev's netlink monitor for hidraw events and turns each batch of events into one Changed
 * signal carrying the removed device nodes. Start creates the udev context, then the monitor, then
 * the socket notifier, and does nothing more once it is running. Stop tears these down in reverse
 * order and also undoes a half-finished Start.
 */
#include "relay/hid/TUdevMonitor.h"

#include <libudev.h>

#include <QSocketNotifier>

#include "relay/hid/HidLog.h"

TUdevMonitor::TUdevMonitor(QObject* _Parent) : THidChangeNotifier(_Parent) {}

TUdevMonitor::~TUdevMonitor() {
    Stop();
}

bool TUdevMonitor::Start() {
    if (FNotifier != nullptr) {
        return true;
    }
    FUdev = udev_new();
    if (FUdev == nullptr) {
        qCWarning(lcHid) << "udev_new failed: no hot-plug";
        return false;
    }
    FMonitor = udev_monitor_new_from_netlink(FUdev, "udev");
    // Any failed step yields -1, so one check covers a missing monitor, a rejected filter and a
    // failed enable.
    const int fd =
        FMonitor != nullptr &&
                udev_monitor_filter_add_match_subsystem_devtype(FMonitor, "hidraw", nullptr) >= 0 &&
                udev_monitor_enable_receiving(FMonitor) >= 0
            ? udev_monitor_get_fd(FMonitor)
            : -1;
    if (fd < 0) {
        qCWarning(lcHid) << "udev monitor unavailable: no hot-plug";
        // Releases whatever was created so far, so that a later Start begins from scratch.
        Stop();
        return false;
    }
    FNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TUdevMonitor::Drain);
    return true;
}

void TUdevMonitor::Stop() {
    // The notifier goes first, before the monitor whose descriptor it watches is released.
    delete FNotifier;
    FNotifier = nullptr;
    if (FMonitor != nullptr) {
        udev_monitor_unref(FMonitor);
        FMonitor = nullptr;
    }
    if (FUdev != nullptr) {
        udev_unref(FUdev);
        FUdev = nullptr;
    }
}

void TUdevMonitor::Drain() {
    // The socket is non-blocking: read until it is empty, then report once.
    QList<TEvent> events;
    while (udev_device* device = udev_monitor_receive_device(FMonitor)) {
        const char* action = udev_device_get_action(device);
        const char* node = udev_device_get_devnode(device);
        events.append(
            {QByteArray(action != nullptr ? action : ""), QByteArray(node != nullptr ? node : "")});
        udev_device_unref(device);
    }
    // A batch with only add events still sends Changed, with an empty list, which is enough to
    // make the controller enumerate again.
    if (!events.isEmpty()) {
        Q_EMIT Changed(RemovedNodes(events));
    }
}

QList<QByteArray> TUdevMonitor::RemovedNodes(const QList<TEvent>& _Events) {
    QList<QByteArray> nodes;
    for (const TEvent& e : _Events) {
        // Duplicates and events without a node are dropped: two removes of /dev/hidraw3 plus an
        // add of /dev/hidraw4 give just /dev/hidraw3.
        if (e.Action == "remove" && !e.DevNode.isEmpty() && !nodes.contains(e.DevNode)) {
            nodes.append(e.DevNode);
        }
    }
    return nodes;
}
