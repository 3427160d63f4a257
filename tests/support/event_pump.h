#pragma once

#include <chrono>
#include <functional>

// Runs the calling (user-interface) thread's event loop until done() holds or the limit passes, and
// says whether done() held. The limit is a deadline for a failing test, never a wait a passing one
// relies on: give it room for a loaded machine under the sanitizers.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Waits on the calling (worker) thread, without running events, until done() holds or the limit
// passes, and says whether done() held. done() must be safe to call from that thread.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Runs the event loop for the given time, for tests that check that something does not happen.
void PumpFor(std::chrono::milliseconds time);
