/*
 * Waits for a condition by polling it against a steady-clock deadline, with or without running Qt
 * events in between.
 */
#include "tests/support/event_pump.h"

#include <QCoreApplication>

#include <thread>

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    // Asked once more, so that a condition met during the last sleep, or a limit of zero, still
    // gets a true answer.
    return done();
}

void PumpFor(std::chrono::milliseconds time)
{
    PumpUntil([] { return false; }, time);
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    using namespace std::chrono_literals;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}
