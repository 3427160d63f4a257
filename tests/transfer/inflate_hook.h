#pragma once

#include <functional>

// Runs an action inside the next call this program makes to zlib's inflate(), that is while a
// received archive unpacks, for tests that must act at that moment (a cancel during the unpack);
// inflate() then goes on as usual. The hook fires at most once and is disarmed when it goes. One
// hook at a time.
class InflateHook
{
public:
    explicit InflateHook(std::function<void()> action);
    ~InflateHook();
    InflateHook(const InflateHook&) = delete;
    InflateHook& operator=(const InflateHook&) = delete;

    bool Fired() const;
};
