#pragma once

#include "connection/client_session.h"
#include "connection/idle_disconnect_timer.h"

#include <functional>

// The layer of the session chain that closes the connections after a period without operations (three
// minutes) and hands the session its options at session start. Every operation runs through RunTimed:
// the timer is stopped before it and armed again after it, and OnOperationDone learns its result. The
// next request after an idle disconnect reconnects and logs in again by itself.
class CIdleTimedClient : public CClientSession
{
public:
    // Build on the user-interface thread; the idle timer lives there.
    explicit CIdleTimedClient(int idlePeriodMilliseconds = CIdleDisconnectTimer::DefaultPeriodMilliseconds);
    ~CIdleTimedClient() override;

    // The option "Check Socket Valid": the keep-alive before each operation, here and on transfer
    // connections.
    void SetCheckSocketValid(bool value);
    // The first file-transfer flag becomes 1 whatever `first` holds; the second is the option "Delta
    // Transfer".
    void SetDeltaTransfer(bool first, bool value);
    // The option "Connection type": 0 local, 1 broadband, 2 narrowband.
    void SetConnectionType(int type);

    // The end of every operation, with the result its wrapper returns.
    virtual void OnOperationDone(int result);

    CIdleDisconnectTimer& GetIdleTimer() { return m_idleTimer; }

protected:
    // The wrapper of one operation: stop the timer, run, arm the timer, report the result. An operation
    // that throws is reported as failed (result 1) before the exception goes on.
    int RunTimed(const std::function<int()>& operation);
    // For operations that use no connection (the comparison of two local items): neither stops nor arms.
    int RunUntimed(const std::function<int()>& operation);

private:
    CIdleDisconnectTimer m_idleTimer;
};
