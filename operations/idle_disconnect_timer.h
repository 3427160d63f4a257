#pragma once

#include <functional>
#include <memory>
#include <mutex>

class QObject;
class QTimer;

// The idle timer of the session: it fires on the thread that built it (the user-interface thread) a
// period after the end of the last operation and then runs the disconnect, unless an operation has
// started since. Operations run on a worker thread: they stop and arm the timer by queued calls to its
// thread, and the start of an operation and a firing exclude each other, so a starting operation never
// has its connection closed under it.
class CIdleDisconnectTimer
{
public:
    static constexpr int DefaultPeriodMilliseconds = 180000;

    // Call on the thread that is to run the timer; that thread needs a running event loop.
    explicit CIdleDisconnectTimer(
        std::function<void()> disconnect, int periodMilliseconds = DefaultPeriodMilliseconds);
    ~CIdleDisconnectTimer();
    CIdleDisconnectTimer(const CIdleDisconnectTimer&) = delete;
    CIdleDisconnectTimer& operator=(const CIdleDisconnectTimer&) = delete;

    // From any thread, around every timed operation.
    void OperationStarting();
    void OperationEnded();

    int GetPeriod() const { return m_period; }
    // True while a firing must not disconnect: from construction, during an operation, after a disconnect.
    bool IsSuppressed() const;
    // On the timer's thread: whether the count runs.
    bool IsArmed() const;

private:
    void OnTimeout();

    std::function<void()> m_disconnect;
    int m_period;
    std::unique_ptr<QObject> m_context;
    QTimer* m_timer = nullptr; // owned by m_context
    mutable std::mutex m_mutex;
    int m_suppress = 1;
};
