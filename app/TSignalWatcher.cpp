/*
 * Turns SIGINT and SIGTERM into the Received signal on the watcher's thread. The first watcher
 * built claims the process-wide slot and installs the handlers; later ones install nothing. On
 * POSIX the handler writes the signal number as one byte into a socket pair, and a socket notifier
 * calls Drain to emit it; on Windows the console handler queues the emit.
 */
#include "app/TSignalWatcher.h"

#include <atomic>
#include <csignal>

#include <QSocketNotifier>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <QMetaObject>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

// Read by the handlers; set by the first constructor and cleared by its destructor.
std::atomic<TSignalWatcher*> GWatcher{nullptr};

#ifdef Q_OS_WIN

BOOL WINAPI ConsoleHandler(DWORD _Event) {
    TSignalWatcher* watcher = GWatcher.load();
    if (watcher == nullptr) {
        return FALSE;
    }
    // Every console event other than Ctrl+C (Ctrl+Break, close) is reported as SIGTERM.
    const int signal = _Event == CTRL_C_EVENT ? SIGINT : SIGTERM;
    // Runs on a thread of its own: hand over to the watcher's thread.
    QMetaObject::invokeMethod(
        watcher, [watcher, signal] { Q_EMIT watcher->Received(signal); }, Qt::QueuedConnection);
    return TRUE;
}

#else

int GPipe[2] = {-1, -1};
struct sigaction GOldInt {};
struct sigaction GOldTerm {};

extern "C" void OnSignal(int _Signal) {
    // The write may change errno under the code the signal interrupted, so it is restored.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(_Signal);
    [[maybe_unused]] const ssize_t n = ::write(GPipe[1], &byte, 1);
    errno = saved;
}

#endif

} // namespace

TSignalWatcher::TSignalWatcher(QObject* _Parent) : QObject(_Parent) {
    TSignalWatcher* expected = nullptr;
    // A second watcher returns here with FWatching false.
    if (!GWatcher.compare_exchange_strong(expected, this)) {
        return;
    }
#ifdef Q_OS_WIN
    FWatching = SetConsoleCtrlHandler(ConsoleHandler, TRUE) != 0;
#else
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, GPipe) != 0) {
        // Frees the slot so a later watcher can try again.
        GWatcher = nullptr;
        return;
    }
    // Non-blocking, so a full buffer makes the handler's write fail instead of hanging, and
    // Drain's read stops once the pair is empty.
    for (const int fd : GPipe) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    FNotifier = new QSocketNotifier(GPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TSignalWatcher::Drain);
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &GOldInt);
    ::sigaction(SIGTERM, &action, &GOldTerm);
    FWatching = true;
#endif
}

TSignalWatcher::~TSignalWatcher() {
    // A watcher that never claimed the slot installed nothing to undo.
    if (GWatcher.load() != this) {
        return;
    }
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(ConsoleHandler, FALSE);
#else
    if (FWatching) {
        ::sigaction(SIGINT, &GOldInt, nullptr);
        ::sigaction(SIGTERM, &GOldTerm, nullptr);
        delete FNotifier;
        FNotifier = nullptr;
        ::close(GPipe[0]);
        ::close(GPipe[1]);
        GPipe[0] = GPipe[1] = -1;
    }
#endif
    GWatcher = nullptr;
}

void TSignalWatcher::Drain() {
#ifndef Q_OS_WIN
    unsigned char bytes[16];
    for (;;) {
        // Each byte is one signal's number, read up to 16 at a time.
        const ssize_t n = ::read(GPipe[0], bytes, sizeof bytes);
        if (n <= 0) {
            break;
        }
        for (ssize_t i = 0; i < n; ++i) {
            Q_EMIT Received(bytes[i]);
        }
    }
#endif
}
