#pragma once

// What a socket asks, between its waits of 300 ms, to learn whether the user cancelled the running
// request. The session implements it (its cancel flag); a transfer connection gets the object its
// manager names. The flag is set by another thread, so implementations read it atomically.
class ICancelSource
{
public:
    virtual ~ICancelSource() = default;
    virtual bool IsCanceled() const = 0;
};
