#pragma once

#include "connection/cancel_source.h"

#include <atomic>

// The cancel flag of the session chain. The Command Status dialog's Cancel sets it on the user-interface
// thread; the sockets and the transfer manager poll IsCanceled from the worker; every operation clears it
// before it starts and every request after its reply.
class CCancelable : public ICancelSource
{
public:
    CCancelable() = default;
    ~CCancelable() override = default;
    CCancelable(const CCancelable&) = delete;
    CCancelable& operator=(const CCancelable&) = delete;

    bool IsCanceled() const override { return m_cancel.load() != 0; }
    void SetCancel() { m_cancel.store(1); }
    void ClearCancel() { m_cancel.store(0); }

private:
    std::atomic<int> m_cancel {0};
};
