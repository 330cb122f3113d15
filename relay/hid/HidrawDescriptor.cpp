/*
 * Opens the node read-only and non-blocking, asks the kernel for the descriptor's size and then
 * its bytes, and returns them only when both ioctls succeed; the descriptor is closed on every
 * path after a successful open.
 */
#include "relay/hid/HidrawDescriptor.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

std::optional<QByteArray> ReadHidrawReportDescriptor(const QByteArray& _NodePath) {
    const int fd = ::open(_NodePath.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<QByteArray> result;
    int size = 0;
    // The size check keeps the copy within the fixed value array of hidraw_report_descriptor.
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) == 0 && size >= 0 && size <= HID_MAX_DESCRIPTOR_SIZE) {
        hidraw_report_descriptor descriptor{};
        descriptor.size = static_cast<__u32>(size);
        if (::ioctl(fd, HIDIOCGRDESC, &descriptor) == 0) {
            result = QByteArray(reinterpret_cast<const char*>(descriptor.value), size);
        }
    }
    ::close(fd);
    return result;
}
