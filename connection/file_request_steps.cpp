// Steps the body-moving requests share: the transfer on the session's connections, the endings
// after a cancel or a lost connection during a transfer, and the keyword step of an accepted file.
#include "connection/client_session.h"

#include "connection/file_transfer_manager.h"
#include "foundation/kv_exception.h"

#include <new>

namespace {

// The result of the whole request, apart from the 19000 and 19002 that single rows carry.
constexpr int CanceledAfterTransfer = 12007;

} // namespace

// The manager keeps the session, socket and buffers as plain pointers, so they are handed over
// anew before the transfer. SendFiles blocks until the transfer has ended, and the outcome of each
// body is then in items.
void CClientSession::SendBodiesLocked(CTransferSendItemArray& items, int progressStart, int progressWidth)
{
    CFileTransferManager& manager = GetTransferManager();
    // With start 40 and width 50, a transfer that is half done shows as 40 + 50 * 50 / 100 = 65.
    manager.SetProgressRange(progressStart, progressWidth);
    manager.SetSinks(this, this);
    manager.SetMainConnection(&m_socket, m_readBuffer.get(), m_sendBuffer.get());
    CTransferConnectionInfo info;
    GetTransferConnectionInfo(info);
    manager.SendFiles(items, m_fileTransferFlag1, m_fileTransferFlag2, m_loginNumber, m_transferMode,
        m_tempFolder, info, m_keptList);
}

void CClientSession::ReceiveBodiesLocked(
    CTransferReceiveItemArray& items, int progressStart, int progressWidth)
{
    CFileTransferManager& manager = GetTransferManager();
    manager.SetProgressRange(progressStart, progressWidth);
    manager.SetSinks(this, this);
    manager.SetMainConnection(&m_socket, m_readBuffer.get(), m_sendBuffer.get());
    CTransferConnectionInfo info;
    GetTransferConnectionInfo(info);
    // The closing 1, 1 are lineEndFlag and flushFlag, which ReceiveFiles passes on to its jobs.
    manager.ReceiveFiles(items, m_fileTransferFlag1, m_fileTransferFlag2, m_loginNumber, m_transferMode,
        m_tempFolder, info, 1, 1);
}

int CClientSession::EndCanceledTransfer(int& cancelled, QString& message)
{
    CloseConnections();
    cancelled = 1;
    // The manager drops output lines while a cancel is pending, so the cancel must not outlast the
    // request it ended.
    ClearCancel();
    message = QStringLiteral("Canceled");
    return CanceledAfterTransfer;
}

// Unlike EndCanceledTransfer, this leaves the cancel state as it is and reports a malformed reply.
int CClientSession::EndWithSocketClosed(QString& message)
{
    CloseConnections();
    message = QStringLiteral("Socket error occurred");
    return SessionResult::MalformedReply;
}

void CClientSession::PostLine(const QString& text)
{
    GetTransferManager().PostMessages({{0, text}});
}

bool CClientSession::LocalFileHasKeywords(const QString& /*localPath*/)
{
    return false;
}

void CClientSession::ExpandKeywordsOfSentFile(const QString& /*localPath*/, const QString& /*serverPath*/,
    const QString& /*userName*/, uint64_t /*fileTime*/, uint64_t /*date*/, uint64_t /*version*/,
    const QString& /*comment*/)
{ }

// Turns a failed expansion into a code and a text the caller can put in a row; on success it
// returns 0 and leaves failure untouched.
int CClientSession::ExpandKeywordsNoThrow(const QString& localPath, const QString& serverPath,
    uint64_t fileTime, uint64_t date, uint64_t version, const QString& comment, QString& failure)
{
    try {
        ExpandKeywordsOfSentFile(localPath, serverPath, m_userName, fileTime, date, version, comment);
        return 0;
    } catch (const CKVException& e) {
        failure = e.GetErrorMessage();
        return e.Code();
    } catch (const std::bad_alloc&) {
        failure = QStringLiteral("Out of memory");
        return 2;
    }
}
