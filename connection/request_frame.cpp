// The frame every request runs in: one request at a time, reconnection with login and repository
// re-selection, send and receive on the main connection, and the checks of the outcome.
#include "connection/client_session.h"

#include "connection/cancelable_socket_buffer_exception.h"
#include "connection/file_transfer_manager.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"
#include "connection/transport_result.h"

#include <new>

using namespace TransportResult;

namespace {

const QString CanceledText = QStringLiteral("Canceled");

// The keep-alive request.
constexpr int32_t CmdCheckConnection = 8;

// What every request starts with: the command code and two zero bytes.
int WriteRequestHeader(CSocketSendBuffer& out, int32_t command)
{
    int rc = out.WriteInt32(command);
    if (rc == Completed)
        rc = out.WriteByte(0);
    if (rc == Completed)
        rc = out.WriteByte(0);
    return rc;
}

} // namespace

int CClientSession::RunRequest(int32_t command, int reselect, int& cancelled, QString& message,
    const std::function<int(CSocketSendBuffer&)>& writeArgs,
    const std::function<void(CSocketReadBuffer&)>& readData)
{
    BusyGuard busy(m_busy);
    int rc = StartRequestLocked(busy, cancelled, message, reselect);
    if (rc != Completed)
        return rc;
    int32_t result = 0;
    QString replyMessage;
    rc = Transact(command, writeArgs, readData, result, replyMessage, cancelled, message);
    if (rc != Completed)
        return rc;
    CheckRequestResult(result, replyMessage, cancelled, message);
    return result;
}

int CClientSession::StartRequestLocked(const BusyGuard& busy, int& cancelled, QString& message, int reselect)
{
    cancelled = 0;
    if (!busy) {
        message = SessionText::Busy();
        return SessionResult::Busy;
    }
    // Nothing may wait before the request is sent: what waits is no reply to it, and the reply read
    // next would be taken for this request's. Only a new connection is in step again.
    if (m_socket.HasUnreadBytes()) {
        CloseConnections();
        message = SessionText::RepliesOutOfStep();
        return SessionResult::MalformedReply;
    }
    return EnsureConnectedLocked(cancelled, message, reselect);
}

int CClientSession::SendRequestLocked(int32_t command,
    const std::function<int(CSocketSendBuffer&)>& writeArgs, int& cancelled, QString& message)
{
    if (!m_sendBuffer || !m_readBuffer || !m_socket.IsOpen()) {
        CheckTransportResult(SocketClosed, cancelled, message);
        return SocketClosed;
    }
    m_sendBuffer->Reset();
    int rc = WriteRequestHeader(*m_sendBuffer, command);
    if (rc == Completed && writeArgs)
        rc = writeArgs(*m_sendBuffer);
    if (rc != Completed) {
        message = QStringLiteral("Out of memory");
        return OutOfMemory;
    }
    rc = m_sendBuffer->FinishAndSendMessage(m_socket, nullptr, false);
    CheckTransportResult(rc, cancelled, message);
    return rc;
}

int CClientSession::ReceiveGuarded(const std::function<int()>& receive, QString& message)
{
    try {
        return receive();
    } catch (const CCancelableSocketBufferException&) {
        // Where the next reply would start is unknown now: only a new connection can go on.
        CloseConnections();
        message = QStringLiteral("Malformed reply from server");
        return SessionResult::MalformedReply;
    } catch (const std::bad_alloc&) {
        CloseConnections();
        message = QStringLiteral("Out of memory");
        return OutOfMemory;
    }
}

int CClientSession::Transact(int32_t command, const std::function<int(CSocketSendBuffer&)>& writeArgs,
    const std::function<void(CSocketReadBuffer&)>& readData, int32_t& result, QString& replyMessage,
    int& cancelled, QString& message)
{
    const int rc = SendRequestLocked(command, writeArgs, cancelled, message);
    if (rc != Completed)
        return rc;
    return ReceiveReplyLocked(readData, result, replyMessage, cancelled, message);
}

int CClientSession::ReceiveReplyLocked(const std::function<void(CSocketReadBuffer&)>& readData,
    int32_t& result, QString& replyMessage, int& cancelled, QString& message)
{
    const int received = ReceiveGuarded(
        [&] {
            const int received = m_readBuffer->ReceiveMessage(m_socket);
            if (!CheckTransportResult(received, cancelled, message))
                return received;
            result = m_readBuffer->ReadInt32();
            replyMessage = m_readBuffer->ReadString();
            if (result == 0 && readData)
                readData(*m_readBuffer);
            return Completed;
        },
        message);
    if (m_readBuffer)
        m_readBuffer->ReleaseLargeBody();
    return received;
}

bool CClientSession::CheckTransportResult(int code, int& cancelled, QString& message)
{
    message = m_socket.GetResultText(code);
    if (code == Completed)
        return true;
    if (code == Canceled)
        cancelled = 1;
    CloseConnections();
    return false;
}

bool CClientSession::CheckRequestResult(
    int result, const QString& replyMessage, int& cancelled, QString& message)
{
    message = replyMessage;
    const bool canceled = IsCanceled();
    if (canceled) {
        cancelled = 1;
        message = CanceledText;
        CloseConnections();
    } else if (result >= SocketClosed && result <= ConnectFailed) {
        CloseConnections();
    }
    ClearCancel();
    return !canceled && result == 0;
}

bool CClientSession::TakeCancelAfterSuccess(int& cancelled, QString& message)
{
    if (!IsCanceled())
        return false;
    ClearCancel();
    cancelled = 1;
    message = CanceledText;
    return true;
}

int CClientSession::EnsureConnected(int& cancelled, QString& message, int reselect)
{
    BusyGuard busy(m_busy);
    return StartRequestLocked(busy, cancelled, message, reselect);
}

int CClientSession::EnsureConnectedLocked(int& cancelled, QString& message, int reselect)
{
    if (m_socket.IsOpen() && m_socket.IsConnectionAlive() && m_loggedIn != 0)
        return Completed;
    if (m_serverHost.isEmpty()) {
        message = QStringLiteral("Not connected to a server. Please connect first.");
        return ConnectFailed;
    }
    int firstLogin = 0;
    int16_t days = 0;
    CRepositoryInfoArray repositories;
    int rc
        = LoginLocked(m_userName, m_password, m_userKey, firstLogin, days, repositories, cancelled, message);
    if (rc != Completed) {
        m_socket.Close();
        return rc;
    }
    // Nothing to select again before the user has chosen a repository.
    if (reselect == 0 || m_repositoryName.isEmpty())
        return Completed;
    QStringList list1;
    QStringList list2;
    rc = SelectRepositoryLocked(m_repositoryName, 0, list1, list2, cancelled, message);
    if (rc != Completed) {
        m_socket.Close();
        return rc;
    }
    return Completed;
}

void CClientSession::CheckConnection()
{
    if (m_checkSocket == 0 || !m_socket.IsOpen() || !m_socket.IsConnectionAlive() || !m_sendBuffer
        || !m_readBuffer)
        return;
    BusyGuard busy(m_busy);
    if (!busy)
        return;
    m_sendBuffer->Reset();
    int rc = WriteRequestHeader(*m_sendBuffer, CmdCheckConnection);
    if (rc == Completed)
        rc = m_sendBuffer->FinishAndSendMessage(m_socket, nullptr, false);
    if (rc != Completed) {
        m_socket.Close();
        return;
    }
    try {
        rc = m_readBuffer->ReceiveMessage(m_socket);
    } catch (const CCancelableSocketBufferException&) {
        rc = SocketError;
    } catch (const std::bad_alloc&) {
        rc = OutOfMemory;
    }
    // A reply that did not arrive whole leaves the stream at an unknown place.
    if (rc != Completed)
        m_socket.Close();
}
