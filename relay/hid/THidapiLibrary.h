#pragma once
// hid_init on first use, hid_exit after the last hidapi device and enumeration are gone.

#include <memory>

class THidapiLibrary {
public:
    static std::shared_ptr<THidapiLibrary> Acquire();
    ~THidapiLibrary();
    THidapiLibrary(const THidapiLibrary&) = delete;
    THidapiLibrary& operator=(const THidapiLibrary&) = delete;

private:
    THidapiLibrary();
};
