/*
 * Runs one transfer job for a manager slot: it readies a connection, splits the job's items into
 * packages and leaves moving them to the manager's package loops. Both job kinds go through the
 * same preparation, which resets the progress state, probes the connection and, when threaded,
 * replaces a dead one. A connect goes in a fixed order: TCP or proxy, hello, message buffers, SSL
 * if chosen, compression, and for Blowfish a key message. Progress is a byte count made from a
 * base, a unit size and a percentage, stored in the manager under the slot's index.
 */
#include "connection/file_transfer_worker.h"

#include "connection/cancel_source.h"
#include "connection/cancelable_socket.h"
#include "connection/connection_handshake.h"
#include "connection/file_transfer_manager.h"
#include "connection/protocol_constants.h"
#include "connection/proxy_tunnel.h"
#include "connection/socket_cipher_read_buffer.h"
#include "connection/socket_cipher_send_buffer.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"
#include "connection/transfer_package_loops.h"
#include "connection/transport_result.h"
#include "platform/ssl_facade.h"

#include <QRandomGenerator>

#include <limits>

using namespace TransportResult;

namespace {

constexpr int32_t KeyMessageCommand = 53;
constexpr int32_t KeepAliveCommand = 8;

// The text of a failed send or receive during the hello exchange and the buffer set-up.
QString HelloFailureText(int rc)
{
    // During the hello, running out of memory is told as an incompatibility; Connect gives the
    // plain out-of-memory text only when creating the message buffers fails.
    if (rc == OutOfMemory)
        return ConnectionHandshake::IncompatibleText();
    return ConnectionHandshake::SocketFailureText(rc);
}

ConnectionHandshake::ServerRoute RouteOf(const CTransferConnectionInfo& info)
{
    ConnectionHandshake::ServerRoute route;
    route.host = info.serverHost;
    route.port = info.port;
    route.proxyType = info.proxyType;
    route.proxyHost = info.proxyHost;
    route.proxyPort = info.proxyPort;
    route.proxyUseAuthentication = info.proxyUseAuthentication;
    route.proxyUser = info.proxyUser;
    route.proxyPassword = info.proxyPassword;
    return route;
}

// Gives a random value over the whole 32-bit range, so it may be negative. Qt's global generator
// is thread-safe, so several workers may draw from it at once.
int32_t Filler()
{
    return static_cast<int32_t>(QRandomGenerator::global()->generate());
}

} // namespace

// The manager is kept as a plain pointer and used by nearly every step, so it must outlive the
// worker.
CFileTransferWorker::CFileTransferWorker(CFileTransferManager* manager, int slotIndex, bool serial)
    : m_manager(manager)
    , m_slotIndex(slotIndex)
    , m_serial(serial)
{ }

void CFileTransferWorker::RunReceiveJob(CTransferReceiveJob& job)
{
    std::vector<int> plan;
    // A failed preparation has already marked the items and posted their messages, so there is
    // nothing left to report here.
    if (!PrepareJob(job, plan))
        return;
    // Without package loops the job ends quietly, and its items keep the failure text that
    // PrepareJob gave them.
    if (CTransferPackageLoops* loops = m_manager->GetPackageLoops())
        loops->ReceivePackages(*this, job, plan);
}

void CFileTransferWorker::RunSendJob(CTransferSendJob& job)
{
    std::vector<int> plan;
    if (!PrepareJob(job, plan))
        return;
    if (CTransferPackageLoops* loops = m_manager->GetPackageLoops())
        loops->SendPackages(*this, job, plan);
}

template<class Job> bool CFileTransferWorker::PrepareJob(Job& job, std::vector<int>& plan)
{
    std::vector<uint64_t> sizes;
    sizes.reserve(job.items.size());
    // The total starts again from zero for each job, so one worker can run several jobs in turn.
    m_jobTotal = 0;
    for (auto& item : job.items) {
        // Every item starts as not done with a failure text already in place, so an item that no
        // later step touches reads as failed.
        item.done = 0;
        item.statusText = QStringLiteral("Error creating local temp file.");
        m_jobTotal += item.size;
        sizes.push_back(item.size);
    }
    // With unit and base at zero, a percentage reported before the package loops set them counts
    // as 0 bytes, not as a leftover of the previous job.
    m_unitSize = 0;
    m_base = 0;

    CTransferJobConnection& connection = job.connection;
    if (connection.socket == nullptr) {
        FailJobConnection(job, ConnectionHandshake::ErrorConnectingText());
        return false;
    }
    // The probe comes before the liveness check below, because its exchange may be what shows that
    // an idle connection has died. A serial job skips both and goes on over the connection it was
    // given.
    KeepAlive(*connection.socket, connection.readBuffer, connection.sendBuffer);
    if (!m_serial && !connection.socket->IsConnectionAlive()) {
        CTransferSlot& slot = *connection.slot;
        QString message;
        const int connected = Connect(slot.socket, slot.readBuffer, slot.sendBuffer, job.loginValue,
            job.connectionInfo, job.tempFolder, message);
        if (connected != 0)
            slot.ReplaceSslContext(TakeSslContext());
        // These pointers are refreshed even after a failed connect: Connect may already have
        // destroyed the old buffers, and the job would otherwise point at freed memory.
        connection.readBuffer = slot.readBuffer.get();
        connection.sendBuffer = slot.sendBuffer.get();
        if (connected == 0) {
            FailJobConnection(job, message);
            return false;
        }
    }
    // Big files get packages of their own only when the delta flag is set; otherwise the threshold
    // has no effect.
    plan = PlanPackages(sizes, job.packageLimit, job.deltaFlag != 0, job.bigFileThreshold);
    return true;
}

template<class Job> void CFileTransferWorker::FailJobConnection(Job& job, const QString& message)
{
    // The whole job becomes one unit at 100 percent, so the slot's share of the progress moves to
    // its end although nothing travelled.
    m_unitSize = m_jobTotal;
    m_base = 0;
    ReportPercent(100);
    // Every item says why it did not travel: a connect that a cancel ended says so, whatever text
    // the step it ended in gives.
    const QString text = m_manager->IsCanceled() ? ConnectionHandshake::CanceledText() : message;
    CRequestResultArray lines;
    lines.reserve(job.items.size());
    for (auto& item : job.items) {
        item.done = 0;
        item.statusText = text;
        lines.push_back({19000, item.progressText + QStringLiteral(" : ") + text});
    }
    m_manager->PostMessages(lines);
}

// Packs items greedily in job order. With a limit of 100 and sizes 60, 50, 30 the plan is 0, -1,
// 1, 2: 60 + 50 reaches the limit, so item 1 opens a new package, and 50 + 30 stays below it.
std::vector<int> CFileTransferWorker::PlanPackages(
    const std::vector<uint64_t>& sizes, uint64_t packageLimit, bool bigFilesAlone, uint64_t bigFileThreshold)
{
    std::vector<int> plan;
    uint64_t running = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const int position = static_cast<int>(i);
        const uint64_t size = sizes[i];
        // The comparison is strict: a file of exactly the threshold size is packed like the
        // others.
        if (bigFilesAlone && size > bigFileThreshold) {
            // A package of empty files has a running size of 0 but items all the same.
            if (running != 0 || (!plan.empty() && plan.back() != -1))
                plan.push_back(-1);
            plan.push_back(position);
            plan.push_back(-1);
            running = 0;
            continue;
        }
        const uint64_t grown = running + size;
        if (grown >= packageLimit) {
            // Reaching the limit from a running size of 0 closes the package at once. Empty files
            // placed just before have not raised the running size, so they share that package.
            if (running == 0) {
                plan.push_back(position);
                plan.push_back(-1);
            } else {
                // The item that would reach the limit opens the next package. If it fills the
                // limit by itself, the following item finds the sum too large again and closes it.
                plan.push_back(-1);
                plan.push_back(position);
                running = size;
            }
        } else {
            plan.push_back(position);
            running = grown;
        }
    }
    return plan;
}

void CFileTransferWorker::ReportPercent(int percent)
{
    const uint64_t p = static_cast<uint64_t>(percent < 0 ? 0 : percent);
    uint64_t value = 0;
    // Dividing first keeps the product within 64 bits for very large units, and drops the
    // remainder: a unit of 250 at 50 percent gives 2 * 50 = 100. Small units multiply first, since
    // dividing would lose too much: 40 at 50 percent gives 2000 / 100 = 20.
    if (m_unitSize > 100 || m_unitSize > std::numeric_limits<uint32_t>::max())
        value = (m_unitSize / 100) * p;
    else
        value = (p * m_unitSize) / 100;
    m_manager->SetSlotProgress(m_base + value, m_slotIndex);
}

// Moves out the context that StartSsl stored. PrepareJob calls it only after a successful connect,
// to hand the context to the slot that holds the socket.
SslContextPtr CFileTransferWorker::TakeSslContext()
{
    return std::move(m_sslContext);
}

bool CFileTransferWorker::CheckTransportResult(CCancelableSocket& socket, int code, QString& statusText)
{
    // The text is fetched before the socket is closed, and it is set on success too.
    statusText = socket.GetResultText(code);
    if (code == Completed)
        return true;
    socket.Close();
    return false;
}

void CFileTransferWorker::KeepAlive(
    CCancelableSocket& socket, CSocketReadBuffer* readBuffer, CSocketSendBuffer* sendBuffer)
{
    if (m_serial || !CFileTransferManager::GetCheckSocketValid() || !socket.IsOpen()
        || !socket.IsConnectionAlive() || readBuffer == nullptr || sendBuffer == nullptr)
        return;
    sendBuffer->Reset();
    sendBuffer->WriteInt32(KeepAliveCommand);
    sendBuffer->WriteByte(0);
    sendBuffer->WriteByte(0);
    // The reply has to be read here, or it would be taken for the answer to the next request.
    if (sendBuffer->FinishAndSendMessage(socket) == Completed)
        readBuffer->ReceiveMessage(socket);
}

int CFileTransferWorker::Connect(CCancelableSocket& socket, std::unique_ptr<CSocketReadBuffer>& readSlot,
    std::unique_ptr<CSocketSendBuffer>& sendSlot, int32_t loginValue, const CTransferConnectionInfo& info,
    const QString& tempFolder, QString& statusText)
{
    Q_UNUSED(tempFolder); // the message buffers keep their compression temp data in memory
    if (socket.IsOpen())
        socket.Close();
    if (socket.Create(0, 1, 1) != Completed) {
        statusText = QStringLiteral("Error creating a TCP/IP SOCKET");
        return 0;
    }
    if (ConnectSocket(socket, info, statusText) != Completed)
        return 0;

    int32_t transportMode = 0;
    if (Hello(socket, info, transportMode, statusText) != Completed)
        return 0;

    // The old buffers belong to the previous connection and must not serve this one. A failure
    // before this point leaves them in the slots, so a caller has to go by the return value and
    // not by whether buffers exist.
    readSlot.reset();
    sendSlot.reset();
    if (!ConnectionHandshake::IsKnownTransportMode(transportMode)) {
        // The slot has no buffers now: closing it keeps it from being taken as connected.
        socket.Close();
        statusText = ConnectionHandshake::ErrorConnectingText();
        return 0;
    }
    if (info.transportMode == Protocol::Ssl && transportMode != Protocol::Ssl) {
        // The session spoke SSL with this server: nothing goes out on a connection without it.
        socket.Close();
        statusText = QStringLiteral("The server offered a transfer connection without SSL; it was refused.");
        return 0;
    }
    if (transportMode == Protocol::Ssl) {
        // A transfer connection never asks for the authority: the session's file holds it.
        const int rc = socket.SendRawInt32(0);
        if (rc != Completed) {
            socket.Close();
            statusText = HelloFailureText(rc);
            return 0;
        }
    }
    if (ConnectionHandshake::CreateTransportBuffers(
            transportMode, [&info]() { return info.transportKey; }, readSlot, sendSlot)
        != Completed) {
        socket.Close();
        statusText = ConnectionHandshake::OutOfMemoryText();
        return 0;
    }
    if (transportMode == Protocol::Ssl && StartSsl(socket, info, statusText) != Completed)
        return 0;

    // Compression is set before the first message goes through the new buffers, which for Blowfish
    // is the key message below.
    ConnectionHandshake::ConfigureCompression(
        *readSlot, *sendSlot, info.zipMessageEnabled, info.zipMessageMinimumSize);
    statusText = QStringLiteral("Connected to server successfully");
    if (transportMode != Protocol::Blowfish)
        return 1;
    // The success text is already in place; SendKeyMessage overwrites it if it fails.
    if (SendKeyMessage(socket, *sendSlot, loginValue, info.userKey, statusText) != Completed)
        return 0;
    // The keys change only after the key message has gone out, because that message is what
    // carries the user key to the server. The casts are unchecked and hold only if
    // CreateTransportBuffers made cipher buffers for Blowfish.
    static_cast<CSocketCipherReadBuffer&>(*readSlot).SetKey(info.userKey);
    static_cast<CSocketCipherSendBuffer&>(*sendSlot).SetKey(info.userKey);
    return 1;
}

int CFileTransferWorker::ConnectSocket(
    CCancelableSocket& socket, const CTransferConnectionInfo& info, QString& statusText)
{
    if (info.proxyType == NoProxy)
        return ConnectionHandshake::ConnectDirect(socket, RouteOf(info), statusText);
    return ConnectionHandshake::ConnectThroughProxy(socket, RouteOf(info), statusText);
}

// Runs the greeting, the announcement as a transfer connection and the server's choice, in that
// order. Each failure closes the socket and sets the text; transportMode is written only on
// success.
int CFileTransferWorker::Hello(CCancelableSocket& socket, const CTransferConnectionInfo& info,
    int32_t& transportMode, QString& statusText)
{
    const auto fail = [&](int rc) {
        socket.Close();
        statusText = HelloFailureText(rc);
        return rc;
    };
    ConnectionHandshake::Refusal refusal = ConnectionHandshake::Refusal::None;
    int rc = ConnectionHandshake::Greet(socket, refusal);
    if (rc != Completed)
        return fail(rc);
    // A refusal arrives in an exchange that itself succeeded, so it is turned into ConnectFailed
    // for Connect to see a failure.
    if (refusal != ConnectionHandshake::Refusal::None) {
        socket.Close();
        statusText = ConnectionHandshake::RefusalText(refusal);
        return ConnectFailed;
    }
    // The server's choices other than the transport mode belong to the main connection.
    ConnectionHandshake::ServerChoice choice;
    rc = ConnectionHandshake::AnnounceConnection(
        socket, Protocol::TransferConnection, info.connectValue, QString());
    if (rc == Completed)
        rc = ConnectionHandshake::ReceiveServerChoice(socket, choice);
    if (rc != Completed)
        return fail(rc);
    transportMode = choice.transportMode;
    return Completed;
}

int CFileTransferWorker::StartSsl(
    CCancelableSocket& socket, const CTransferConnectionInfo& info, QString& statusText)
{
    const ICancelSource* cancel = m_manager->GetCancelSource();
    // The handshake can ask this for a cancel while it runs; without a cancel source the answer is
    // always no.
    const auto isCanceled = [cancel]() { return cancel != nullptr && cancel->IsCanceled(); };
    // The context lands in m_sslContext, where it stays until TakeSslContext moves it out. The
    // failure text comes from the handshake, and its code is reduced to ConnectFailed.
    if (ConnectionHandshake::StartClientSsl(
            socket, info.caFilePath, info.serverHost, isCanceled, m_sslContext, statusText)
        != Completed) {
        socket.Close();
        return ConnectFailed;
    }
    return Completed;
}

// Sends the login value and the user key between two random fillers. Each write runs only if the
// one before succeeded, so rc ends as the first failure.
int CFileTransferWorker::SendKeyMessage(CCancelableSocket& socket, CSocketSendBuffer& sendBuffer,
    int32_t loginValue, const StreamKey& userKey, QString& statusText)
{
    sendBuffer.Reset();
    int rc = sendBuffer.WriteInt32(KeyMessageCommand);
    if (rc == Completed)
        rc = sendBuffer.WriteByte(0);
    if (rc == Completed)
        rc = sendBuffer.WriteByte(0);
    if (rc == Completed)
        rc = sendBuffer.WriteInt32(Filler());
    if (rc == Completed)
        rc = sendBuffer.WriteInt32(loginValue);
    // The key goes out with its halves swapped, bytes 8 to 15 before bytes 0 to 7, so it must hold
    // at least 16 bytes. The order is part of the message layout.
    if (rc == Completed)
        rc = sendBuffer.WriteBytes(userKey.data() + 8, 8);
    if (rc == Completed)
        rc = sendBuffer.WriteBytes(userKey.data(), 8);
    if (rc == Completed)
        rc = sendBuffer.WriteInt32(Filler());
    if (rc == Completed)
        rc = sendBuffer.FinishAndSendMessage(socket);
    if (rc != Completed) {
        statusText = socket.GetResultText(rc);
        socket.Close();
    }
    return rc;
}
