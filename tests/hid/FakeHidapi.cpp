/*
 * Provides the C entry points of hidapi that the backend calls, answering from one global TState
 * that tests set up and inspect through State, Reset and Find. Enumeration builds a malloc'd list
 * of hid_device_info copies, which hid_free_enumeration releases with free. An open handle holds
 * only a path, and each feature call looks the device up again by that path, so flags changed
 * after opening (Vanished, FailGet, FailSet) apply at once. Counters for inits, exits,
 * enumerations, outstanding lists, opens, closes and open handles let tests check how calls pair
 * up.
 */
#include "tests/hid/FakeHidapi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include <hidapi.h>

// hidapi leaves hid_device_ opaque. Here it carries only the path used to find the device again.
struct hid_device_ {
    std::string Path;
};

namespace fakehid {

namespace {
TState GState;
// The message hid_error gives for a null device. It always points at a string literal, so nothing
// frees it.
const wchar_t* GError = L"Success";

// The copies use malloc because hid_free_enumeration releases them with free. The copy includes
// the terminator.
char* CopyString(const std::string& _S) {
    char* p = static_cast<char*>(std::malloc(_S.size() + 1));
    std::memcpy(p, _S.c_str(), _S.size() + 1);
    return p;
}
// A null string stays null, so a device without a manufacturer string is listed with a null field.
wchar_t* CopyWide(const wchar_t* _S) {
    if (_S == nullptr) {
        return nullptr;
    }
    const std::size_t n = std::wcslen(_S) + 1;
    auto* p = static_cast<wchar_t*>(std::malloc(n * sizeof(wchar_t)));
    std::wmemcpy(p, _S, n);
    return p;
}
} // namespace

TState& State() {
    return GState;
}

void Reset() {
    // Clears the devices and every counter. HandlesOpenAtExit returns to -1, which tells "hid_exit
    // never called" apart from "called with 0 open".
    GState = TState{};
    GError = L"Success";
}

TDevice* Find(const std::string& _Path) {
    auto it = std::find_if(GState.Devices.begin(), GState.Devices.end(),
                           [&](const TDevice& _D) { return _D.Path == _Path; });
    return it != GState.Devices.end() ? &*it : nullptr;
}

} // namespace fakehid

using fakehid::GError;
using fakehid::GState;

extern "C" {

int HID_API_EXPORT HID_API_CALL hid_init(void) {
    ++GState.Inits;
    return GState.InitResult;
}

int HID_API_EXPORT HID_API_CALL hid_exit(void) {
    ++GState.Exits;
    // Records how many handles were still open when hid_exit ran, so a test can check that closing
    // came first.
    GState.HandlesOpenAtExit = GState.OpenHandles;
    return 0;
}

struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_enumerate(unsigned short _Vendor,
                                                                  unsigned short _Product) {
    ++GState.Enumerations;
    // Any vendor or product filter fails with a null list.
    if (_Vendor != 0 || _Product != 0) {
        GError = L"fake: only hid_enumerate(0, 0) is expected";
        return nullptr;
    }
    if (GState.FailEnumeration) {
        GError = L"Couldn't create udev context";
        return nullptr;
    }
    hid_device_info* head = nullptr;
    // tail always points at the next-pointer still to fill, so entries keep the order of Devices.
    hid_device_info** tail = &head;
    auto append = [&](const fakehid::TDevice* _D) {
        // calloc zeroes every field, so the entry without a device has null strings and every new
        // entry ends the list with next == nullptr.
        auto* info = static_cast<hid_device_info*>(std::calloc(1, sizeof(hid_device_info)));
        if (_D != nullptr) {
            info->path = fakehid::CopyString(_D->Path);
            info->vendor_id = _D->VendorID;
            info->product_id = _D->ProductID;
            info->manufacturer_string = fakehid::CopyWide(_D->Manufacturer);
            info->product_string = fakehid::CopyWide(_D->Product);
            info->serial_number = fakehid::CopyWide(_D->Serial);
            info->release_number = 0x0100;
            info->usage_page = 0xFF00;
            info->usage = 1;
        }
        info->interface_number = 0;
        *tail = info;
        tail = &info->next;
    };
    for (const fakehid::TDevice& d : GState.Devices) {
        if (d.Listed) {
            append(&d);
        }
    }
    // Adds one path-less entry after all listed devices.
    if (GState.NullPathEntry) {
        append(nullptr);
    }
    // An empty listing is a null list, as a failed one is. Only GError's message tells the two
    // apart.
    if (head == nullptr) {
        GError = L"No HID devices found in the system.";
        return nullptr;
    }
    // Only non-null lists are counted, matching the decrement in hid_free_enumeration.
    ++GState.ListsOutstanding;
    return head;
}

void HID_API_EXPORT HID_API_CALL hid_free_enumeration(struct hid_device_info* _List) {
    if (_List != nullptr) {
        --GState.ListsOutstanding;
    }
    while (_List != nullptr) {
        hid_device_info* next = _List->next;
        std::free(_List->path);
        std::free(_List->manufacturer_string);
        std::free(_List->product_string);
        std::free(_List->serial_number);
        std::free(_List);
        _List = next;
    }
}

hid_device* HID_API_EXPORT HID_API_CALL hid_open_path(const char* _Path) {
    fakehid::TDevice* d = fakehid::Find(_Path);
    // An unknown path, FailOpen or Vanished gives a null handle. Such an attempt counts neither as
    // an open nor as an open handle.
    if (d == nullptr || d->FailOpen || d->Vanished) {
        GError = L"Failed to open a device";
        return nullptr;
    }
    ++GState.Opens;
    ++GState.OpenHandles;
    return new hid_device_{_Path};
}

int HID_API_EXPORT HID_API_CALL hid_get_feature_report(hid_device* _Dev, unsigned char* _Data,
                                                       size_t _Length) {
    // The device is looked up again on each call, so setting Vanished after the open makes this
    // call fail.
    fakehid::TDevice* d = fakehid::Find(_Dev->Path);
    if (d == nullptr || d->Vanished || d->FailGet) {
        return -1;
    }
    // The requested length is recorded even when the answer is shorter. At most min(length, answer
    // size) bytes are copied: with a 9-byte answer, a 3-byte request gets 3 bytes and returns 3.
    d->GetLengths.push_back(_Length);
    const std::size_t n = std::min(_Length, d->Answer.size());
    std::copy_n(d->Answer.begin(), n, _Data);
    return static_cast<int>(n);
}

int HID_API_EXPORT HID_API_CALL hid_send_feature_report(hid_device* _Dev,
                                                        const unsigned char* _Data,
                                                        size_t _Length) {
    fakehid::TDevice* d = fakehid::Find(_Dev->Path);
    if (d == nullptr || d->Vanished || d->FailSet) {
        return -1;
    }
    // The whole buffer is kept, report-ID byte included, so tests compare exact bytes.
    d->Sent.emplace_back(_Data, _Data + _Length);
    return static_cast<int>(_Length);
}

void HID_API_EXPORT HID_API_CALL hid_close(hid_device* _Dev) {
    // Closing null is ignored and not counted.
    if (_Dev == nullptr) {
        return;
    }
    ++GState.Closes;
    --GState.OpenHandles;
    delete _Dev;
}

const wchar_t* HID_API_EXPORT HID_API_CALL hid_error(hid_device* _Dev) {
    // A device gets a fixed message. Only a null device reports the last global error.
    return _Dev != nullptr ? L"fake device error" : GError;
}

} // extern "C"
