#include "app/TCommandReader.h"

#include <utility>

#include <QMetaObject>
#include <QSocketNotifier>

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <thread>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

TCommandReader::TCommandReader(int _Descriptor, QObject* _Parent)
    : QObject(_Parent), FDescriptor(_Descriptor),
      FSelf(std::make_shared<std::atomic<TCommandReader*>>(this)) {
#ifdef Q_OS_WIN
    // No notifier for a console or pipe handle: a thread blocks in ReadFile and posts what it
    // reads. It is left to end with the process; the reader it posts to may be gone by then.
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
        FAtEnd = true;
        return;
    }
    std::thread([input, self = FSelf] {
        char buffer[512];
        for (;;) {
            DWORD n = 0;
            const bool ok = ReadFile(input, buffer, sizeof buffer, &n, nullptr) != FALSE;
            QByteArray bytes(buffer, ok ? static_cast<qsizetype>(n) : 0);
            TCommandReader* reader = self->load();
            if (reader == nullptr) {
                return;
            }
            QMetaObject::invokeMethod(
                reader,
                [self, bytes] {
                    if (TCommandReader* r = self->load()) {
                        if (bytes.isEmpty()) {
                            r->End();
                        } else {
                            r->Feed(bytes);
                        }
                    }
                },
                Qt::QueuedConnection);
            if (bytes.isEmpty()) {
                return;
            }
        }
    }).detach();
#else
    if (::fcntl(FDescriptor, F_GETFD) == -1) {
        FAtEnd = true; // closed: nothing will come
        return;
    }
    if (::isatty(FDescriptor) != 0) {
        // Started in the background of a shell ("marnox --headless &"), a read of the terminal
        // would stop the whole program (SIGTTIN); ignored, the read fails instead and the
        // reading ends, the program runs on.
        std::signal(SIGTTIN, SIG_IGN);
    }
    FNotifier = new QSocketNotifier(static_cast<qintptr>(FDescriptor), QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TCommandReader::ReadAvailable);
#endif
}

TCommandReader::~TCommandReader() {
    FSelf->store(nullptr);
}

void TCommandReader::ReadAvailable() {
#ifndef Q_OS_WIN
    char buffer[4096];
    // One read a wake-up: the descriptor said it has data, so this does not block.
    const ssize_t n = ::read(FDescriptor, buffer, sizeof buffer);
    if (n > 0) {
        Feed(QByteArray(buffer, static_cast<qsizetype>(n)));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        End();
    }
#endif
}

void TCommandReader::Feed(const QByteArray& _Bytes) {
    qsizetype start = 0;
    while (start < _Bytes.size()) {
        const qsizetype newline = _Bytes.indexOf('\n', start);
        const qsizetype end = newline < 0 ? _Bytes.size() : newline;
        if (!FDiscarding) {
            FPartial.append(_Bytes.constData() + start, end - start);
            if (FPartial.size() > MaxLineBytes) {
                FPartial.clear();
                FDiscarding = true;
                Q_EMIT LineTooLong();
            }
        }
        if (newline < 0) {
            break;
        }
        start = newline + 1;
        if (FDiscarding) {
            FDiscarding = false;
            continue;
        }
        QByteArray line = std::exchange(FPartial, {});
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        Q_EMIT LineReceived(QString::fromUtf8(line));
    }
}

void TCommandReader::End() {
    if (FAtEnd) {
        return;
    }
    FAtEnd = true;
    if (FNotifier != nullptr) {
        FNotifier->setEnabled(false);
    }
    // A last line without its line end still counts.
    if (!FPartial.isEmpty() && !FDiscarding) {
        QByteArray line = std::exchange(FPartial, {});
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        Q_EMIT LineReceived(QString::fromUtf8(line));
    }
    Q_EMIT Ended();
}
