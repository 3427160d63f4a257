#pragma once

#include "connection/blocking_socket.h"

class ICancelSource;

// The socket every connection uses: before each send and receive it waits in rounds of 300 ms and asks
// its cancel source between rounds, so a cancel ends a blocked call within one round with 11003.
class CCancelableSocket : public CBlockingSocket
{
public:
    // Sends go out in chunks of at most this many bytes so a cancel is seen between chunks.
    static constexpr int64_t MaxSendChunk = 0x10000;

    CCancelableSocket() = default;

    void SetCancelSource(const ICancelSource* source) { m_cancelSource = source; }
    const ICancelSource* GetCancelSource() const { return m_cancelSource; }

    int Accept(int& acceptedHandle) override;
    int Send(const void* buffer, int64_t count) override;
    int Receive(void* buffer, int64_t count) override;

protected:
    bool IsCanceled() const override;

private:
    int WaitReady(short events);

    const ICancelSource* m_cancelSource = nullptr;
};
