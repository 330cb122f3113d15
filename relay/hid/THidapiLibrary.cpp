#include "relay/hid/THidapiLibrary.h"

#include <hidapi.h>

#include <QString>

#include "relay/hid/HidLog.h"

namespace {
std::weak_ptr<THidapiLibrary> CurrentLibrary;

QString LastError() {
    const wchar_t* text = hid_error(nullptr);
    return text != nullptr ? QString::fromWCharArray(text) : QString();
}
} // namespace

std::shared_ptr<THidapiLibrary> THidapiLibrary::Acquire() {
    std::shared_ptr<THidapiLibrary> library = CurrentLibrary.lock();
    if (!library) {
        library.reset(new THidapiLibrary());
        CurrentLibrary = library;
    }
    return library;
}

THidapiLibrary::THidapiLibrary() {
    // hidapi would initialise itself on first use anyway; a failure here shows up again on
    // every enumeration, so it is only logged.
    if (hid_init() != 0) {
        qCWarning(lcHid) << "hid_init failed:" << LastError();
    }
}

THidapiLibrary::~THidapiLibrary() {
    if (hid_exit() != 0) {
        qCWarning(lcHid) << "hid_exit failed:" << LastError();
    }
}
