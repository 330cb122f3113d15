#pragma once
// Running the event loop from a test, a benchmark or a fuzzer without waiting for timers.

#include <functional>

// Runs what the event loop has queued, including what that queues in turn (a board's arrival
// queues an enumeration, which queues the arrival signal): four rounds, no waiting, no timers.
void Pump();

// Runs the event loop until _Done holds or _DeadlineMs has passed; tells whether _Done holds.
// The deadline is generous: only a broken build reaches it.
bool WaitUntil(const std::function<bool()>& _Done, int _DeadlineMs = 20000);
