#pragma once
// A link-time stand-in for libhidapi: the test executable that links FakeHidapi.cpp does not
// link the real library (MARNOX_FAKE_HIDAPI), so every hidapi call of the backend lands here.

#include <cstdint>
#include <string>
#include <vector>

namespace fakehid {

struct TDevice {
    std::string Path;
    std::uint16_t VendorID = 0x16C0;
    std::uint16_t ProductID = 0x05DF;
    const wchar_t* Manufacturer = L"www.dcttech.com"; // null: hidapi had none
    const wchar_t* Product = L"USBRelay2";
    const wchar_t* Serial = nullptr;
    std::vector<std::uint8_t> Answer; // get-feature answer from byte 0
    bool FailOpen = false;
    bool FailGet = false;
    bool FailSet = false;
    bool Vanished = false; // unplugged: open handles fail every call
    bool Listed = true;    // appears in enumerations
    std::vector<std::vector<std::uint8_t>> Sent;
    std::vector<std::size_t> GetLengths;
};

struct TState {
    std::vector<TDevice> Devices;
    bool FailEnumeration = false; // null list with a real error
    bool NullPathEntry = false;   // one extra entry without a path
    int InitResult = 0;
    int Inits = 0;
    int Exits = 0;
    int Enumerations = 0;
    int ListsOutstanding = 0;
    int Opens = 0;
    int Closes = 0;
    int OpenHandles = 0;
    int HandlesOpenAtExit = -1;
};

TState& State();
void Reset();
TDevice* Find(const std::string& _Path);

} // namespace fakehid
