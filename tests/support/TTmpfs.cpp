/*
 * Mounts a size-limited tmpfs on a temporary folder for the object's lifetime and records the
 * reason in FError when mounting is not possible. Once mounted, Fill grows a filler file until
 * writes fail and then truncates it to leave the requested free space; Unfill deletes that file.
 * SetReadOnly remounts with or without write access, and FreeBytes reads the space statvfs
 * reports. Outside Linux, every mount operation reports an error or throws.
 */
#include "tests/support/TTmpfs.h"

#include <cerrno>
#include <stdexcept>
#include <vector>

#include <QFile>

#ifdef __linux__
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace {

QString FillerPath(const QString& _Root) {
    return _Root + QStringLiteral("/filler");
}

} // namespace

TTmpfs::TTmpfs(qint64 _SizeBytes) {
#ifdef __linux__
    if (!FDir.isValid()) {
        FError = FDir.errorString();
        return;
    }
    // For example, 1048576 gives "size=1048576,mode=0755".
    const QByteArray options = "size=" + QByteArray::number(_SizeBytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(FDir.path()).constData(), "tmpfs", 0,
                options.constData()) != 0) {
        FError = QStringLiteral("cannot mount a tmpfs: %1").arg(qt_error_string(errno));
        return;
    }
    FMounted = true;
#else
    Q_UNUSED(_SizeBytes);
    FError = QStringLiteral("tmpfs mounts are Linux only");
#endif
}

TTmpfs::~TTmpfs() {
#ifdef __linux__
    if (FMounted) {
        ::umount2(QFile::encodeName(FDir.path()).constData(), MNT_DETACH);
    }
#endif
}

void TTmpfs::SetReadOnly(bool _ReadOnly) {
#ifdef __linux__
    unsigned long flags = MS_REMOUNT;
    if (_ReadOnly) {
        flags |= MS_RDONLY;
    }
    // Throws on a failed remount, and also when nothing is mounted.
    if (!FMounted || ::mount("tmpfs", QFile::encodeName(FDir.path()).constData(), "tmpfs", flags,
                             nullptr) != 0) {
        throw std::runtime_error("cannot remount the tmpfs");
    }
#else
    Q_UNUSED(_ReadOnly);
    throw std::runtime_error("tmpfs mounts are Linux only");
#endif
}

qint64 TTmpfs::FreeBytes() const {
#ifdef __linux__
    struct statvfs s {};
    if (::statvfs(QFile::encodeName(FDir.path()).constData(), &s) != 0) {
        return -1;
    }
    // f_bavail counts blocks free to unprivileged users, in units of f_frsize.
    return static_cast<qint64>(s.f_bavail) * static_cast<qint64>(s.f_frsize);
#else
    return -1;
#endif
}

void TTmpfs::Fill(qint64 _FreeBytes) {
#ifdef __linux__
    const QByteArray path = QFile::encodeName(FillerPath(FDir.path()));
    // O_APPEND makes a second Fill extend the existing filler file.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::runtime_error("cannot create the filler file");
    }
    const std::vector<char> chunk(4096, 'x');
    // Whole 4 KiB chunks are written until a write fails with no space left.
    while (::write(fd, chunk.data(), chunk.size()) > 0) {
    }
    // A last partial page, if any.
    while (::write(fd, chunk.data(), 1) > 0) {
    }
    const off_t size = ::lseek(fd, 0, SEEK_END);
    // Truncating gives back _FreeBytes: a 1 MiB filler with Fill(8192) shrinks by 8192, freeing
    // two 4 KiB pages; a filler smaller than _FreeBytes is an error.
    const bool ok = size >= _FreeBytes && ::ftruncate(fd, size - _FreeBytes) == 0;
    ::close(fd);
    if (!ok) {
        throw std::runtime_error("cannot fill the tmpfs");
    }
#else
    Q_UNUSED(_FreeBytes);
    throw std::runtime_error("tmpfs mounts are Linux only");
#endif
}

void TTmpfs::Unfill() {
    // The return value is ignored, so Unfill without a filler file does nothing.
    QFile::remove(FillerPath(FDir.path()));
}
