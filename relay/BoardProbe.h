#pragma once
// The relay boards plugged in now, without a database: each one claimed, read once (its
// identifier and relays) and handed back. What a list of boards would make of them: the first
// board of an identifier listed, the others ignored, an unreadable identifier unreadable. For
// installers checking wiring and permissions (marnox --list-boards).

#include <vector>

#include "relay/TBoardStatus.h"

class THidDeviceController;

// The controller's devices as reported so far (let the event loop run first).
std::vector<TBoardStatus> ProbeBoards(THidDeviceController& _Controller);
