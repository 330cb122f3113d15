#include "tests/support/EventLoop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

void Pump() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
    }
}

bool WaitUntil(const std::function<bool()>& _Done, int _DeadlineMs) {
    if (_Done()) {
        return true;
    }
    const QDeadlineTimer deadline(_DeadlineMs);
    QTimer wake; // keeps WaitForMoreEvents from sleeping past the deadline
    wake.start(20);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // Objects let go outside any event loop are deleted here too, as QTest::qWaitFor does.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (_Done()) {
            return true;
        }
    }
    return _Done();
}
