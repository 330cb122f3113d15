#pragma once
// Every HID device hidapi sees (vendor and product 0: all of them), copied out of hidapi's
// list, which is freed before returning. Nothing when enumeration failed.

#include <optional>
#include <vector>

#include "relay/hid/THidDevice.h"

std::optional<std::vector<THidDeviceInfo>> HidapiEnumerate();
