/*
 * Brackets a session operation with the idle timer and a completion hook, on the normal and the
 * throwing path alike, while the timer's callback disconnects the session. The option setters pass
 * their values on to the session and to CFileTransferManager.
 */
#include "connection/idle_timed_client.h"

#include "connection/file_transfer_manager.h"

namespace {

constexpr int OperationThrew = 1;

} // namespace

CIdleTimedClient::CIdleTimedClient(int idlePeriodMilliseconds)
    : m_idleTimer([this]() { Disconnect(); }, idlePeriodMilliseconds)
{ }

CIdleTimedClient::~CIdleTimedClient() = default;

void CIdleTimedClient::SetCheckSocketValid(bool value)
{
    SetCheckSocketFlag(value ? 1 : 0);
    CFileTransferManager::SetCheckSocketValid(value);
}

void CIdleTimedClient::SetDeltaTransfer(bool /*first*/, bool value)
{
    SetFileTransferFlags(1, value ? 1 : 0);
}

void CIdleTimedClient::SetConnectionType(int type)
{
    SetTransferMode(type);
}

void CIdleTimedClient::OnOperationDone(int /*result*/)
{ }

int CIdleTimedClient::RunTimed(const std::function<int()>& operation)
{
    m_idleTimer.OperationStarting();
    int result = 0;
    try {
        result = operation();
    } catch (...) {
        // Arming comes before the hook, so the timer runs again even if an override of
        // OnOperationDone throws.
        m_idleTimer.OperationEnded();
        OnOperationDone(OperationThrew);
        throw;
    }
    m_idleTimer.OperationEnded();
    OnOperationDone(result);
    return result;
}

int CIdleTimedClient::RunUntimed(const std::function<int()>& operation)
{
    int result = 0;
    try {
        result = operation();
    } catch (...) {
        OnOperationDone(OperationThrew);
        throw;
    }
    OnOperationDone(result);
    return result;
}
