#ifdef _WIN32

#include "relay/hid/TWinDeviceNotifier.h"

#ifndef NOMINMAX
#define NOMINMAX // keep std::min and std::max usable
#endif
#include <windows.h>
// windows.h first: the others rely on its types.
#include <dbt.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include "relay/hid/HidLog.h"

namespace {

const wchar_t* const WindowClass = L"MarnoxHidDeviceNotifier";

// GUID_DEVINTERFACE_HID, spelled out so that no translation unit has to instantiate it.
constexpr GUID HidInterfaceClass = {
    0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};

// The interface path of a removed device, in the lower case HidapiEnumerate uses.
QByteArray RemovedPath(WPARAM _Event, LPARAM _Data) {
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(_Data);
    if (_Event != DBT_DEVICEREMOVECOMPLETE || header == nullptr ||
        header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) {
        return {};
    }
    const auto* iface = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(header);
    return QString::fromWCharArray(iface->dbcc_name).toLower().toUtf8();
}

LRESULT CALLBACK NotifierWindowProc(HWND _Window, UINT _Message, WPARAM _W, LPARAM _L) {
    if (_Message == WM_DEVICECHANGE &&
        (_W == DBT_DEVICEARRIVAL || _W == DBT_DEVICEREMOVECOMPLETE || _W == DBT_DEVNODES_CHANGED)) {
        auto* self =
            reinterpret_cast<TWinDeviceNotifier*>(GetWindowLongPtrW(_Window, GWLP_USERDATA));
        if (self != nullptr) {
            self->DeviceChanged(RemovedPath(_W, _L));
        }
        return TRUE;
    }
    return DefWindowProcW(_Window, _Message, _W, _L);
}

} // namespace

TWinDeviceNotifier::TWinDeviceNotifier(QObject* _Parent) : THidChangeNotifier(_Parent) {}

TWinDeviceNotifier::~TWinDeviceNotifier() {
    if (FRegistration != nullptr) {
        UnregisterDeviceNotification(static_cast<HDEVNOTIFY>(FRegistration));
    }
    if (FWindow != nullptr) {
        DestroyWindow(static_cast<HWND>(FWindow));
    }
}

bool TWinDeviceNotifier::Start() {
    if (FWindow != nullptr) {
        return true;
    }
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = NotifierWindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = WindowClass;
    // A second notifier finds the class registered already.
    if (RegisterClassExW(&wc) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        qCWarning(lcHid) << "RegisterClassEx failed:" << GetLastError();
        return false;
    }
    HWND window = CreateWindowExW(0, WindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  instance, nullptr);
    if (window == nullptr) {
        qCWarning(lcHid) << "CreateWindowEx failed:" << GetLastError();
        return false;
    }
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    FWindow = window;

    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = HidInterfaceClass;
    FRegistration = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    if (FRegistration == nullptr) {
        qCWarning(lcHid) << "RegisterDeviceNotification failed:" << GetLastError();
        return false;
    }
    return true;
}

void TWinDeviceNotifier::DeviceChanged(const QByteArray& _RemovedPath) {
    // A board re-plugged into the same port gets the same interface path back: the removal
    // must be told, the diff alone would miss it.
    QList<QByteArray> gone;
    if (!_RemovedPath.isEmpty()) {
        gone.append(_RemovedPath);
    }
    Q_EMIT Changed(gone);
}

#endif
