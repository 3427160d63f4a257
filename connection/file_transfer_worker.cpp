#include "connection/file_transfer_worker.h"

#include "connection/cancel_source.h"
#include "connection/cancelable_socket.h"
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

#include <QFile>
#include <QRandomGenerator>

#include <limits>
#include <new>

using namespace TransportResult;

namespace {

constexpr int32_t KeyMessageCommand = 53;
constexpr int32_t KeepAliveCommand = 8;

const QString CanceledText = QStringLiteral("Canceled");
const QString PeerClosedText = QStringLiteral("Peer closed down the SOCKET connection");
const QString ErrorConnectingText = QStringLiteral("Error connecting to server");
const QString OutOfMemoryText = QStringLiteral("Out of memory");
const QString IncompatibleText = QStringLiteral(
    "This client is not compatible with the server. Please contact your system administrator.");

QString ProxyKindName(int proxyType)
{
    switch (proxyType) {
    case Socks4Proxy:
        return QStringLiteral("SOCKS4");
    case Socks5Proxy:
        return QStringLiteral("SOCKS5");
    default:
        return QStringLiteral("HTTP");
    }
}

// The text of a failed send or receive during the hello exchange and the buffer set-up.
QString HelloFailureText(int rc)
{
    switch (rc) {
    case Canceled:
        return CanceledText;
    case OutOfMemory:
        return IncompatibleText;
    case SocketClosed:
        return PeerClosedText;
    default:
        return ErrorConnectingText;
    }
}

int32_t Filler()
{
    return static_cast<int32_t>(QRandomGenerator::global()->generate());
}

} // namespace

CFileTransferWorker::CFileTransferWorker(CFileTransferManager* manager, int slotIndex, bool serial)
    : m_manager(manager)
    , m_slotIndex(slotIndex)
    , m_serial(serial)
{ }

void CFileTransferWorker::RunReceiveJob(CTransferReceiveJob& job)
{
    std::vector<int> plan;
    if (!PrepareJob(job, plan))
        return;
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
    m_jobTotal = 0;
    for (auto& item : job.items) {
        item.done = 0;
        item.statusText = QStringLiteral("Error creating local temp file.");
        m_jobTotal += item.size;
        sizes.push_back(item.size);
    }
    m_unitSize = 0;
    m_base = 0;

    CTransferJobConnection& connection = job.connection;
    if (connection.socket == nullptr)
        return false;
    KeepAlive(*connection.socket, connection.readBuffer, connection.sendBuffer);
    if (!m_serial && !connection.socket->IsConnectionAlive()) {
        CTransferSlot& slot = *connection.slot;
        QString message;
        const int connected = Connect(slot.socket, slot.readBuffer, slot.sendBuffer, job.loginValue,
            job.connectionInfo, job.tempFolder, message);
        if (connected != 0)
            slot.ReplaceSslContext(TakeSslContext());
        connection.readBuffer = slot.readBuffer.get();
        connection.sendBuffer = slot.sendBuffer.get();
        if (connected == 0) {
            FailJobConnection(job, message);
            return false;
        }
    }
    plan = PlanPackages(sizes, job.packageLimit, job.deltaFlag != 0, job.bigFileThreshold);
    return true;
}

template<class Job> void CFileTransferWorker::FailJobConnection(Job& job, const QString& message)
{
    m_unitSize = m_jobTotal;
    m_base = 0;
    ReportPercent(100);
    CRequestResultArray lines;
    lines.reserve(job.items.size());
    for (const auto& item : job.items)
        lines.push_back({19000, item.progressText + QStringLiteral(" : ") + message});
    m_manager->PostMessages(lines);
}

std::vector<int> CFileTransferWorker::PlanPackages(
    const std::vector<uint64_t>& sizes, uint64_t packageLimit, bool bigFilesAlone, uint64_t bigFileThreshold)
{
    std::vector<int> plan;
    uint64_t running = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        const int position = static_cast<int>(i);
        const uint64_t size = sizes[i];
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
            if (running == 0) {
                plan.push_back(position);
                plan.push_back(-1);
            } else {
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
    if (m_unitSize > 100 || m_unitSize > std::numeric_limits<uint32_t>::max())
        value = (m_unitSize / 100) * p;
    else
        value = (p * m_unitSize) / 100;
    m_manager->SetSlotProgress(m_base + value, m_slotIndex);
}

SslContext* CFileTransferWorker::TakeSslContext()
{
    SslContext* context = m_sslContext;
    m_sslContext = nullptr;
    return context;
}

bool CFileTransferWorker::CheckTransportResult(CCancelableSocket& socket, int code, QString& statusText)
{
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

    readSlot.reset();
    sendSlot.reset();
    try {
        switch (transportMode) {
        case Protocol::Plain:
            readSlot = std::make_unique<CSocketReadBuffer>();
            sendSlot = std::make_unique<CSocketSendBuffer>();
            break;
        case Protocol::Blowfish: {
            auto reader = std::make_unique<CSocketCipherReadBuffer>();
            auto sender = std::make_unique<CSocketCipherSendBuffer>();
            reader->SetKey(info.transportKey);
            sender->SetKey(info.transportKey);
            readSlot = std::move(reader);
            sendSlot = std::move(sender);
            break;
        }
        case Protocol::Ssl: {
            const int rc = socket.SendRawInt32(0);
            if (rc != Completed) {
                socket.Close();
                statusText = HelloFailureText(rc);
                return 0;
            }
            readSlot = std::make_unique<CSocketReadBuffer>();
            sendSlot = std::make_unique<CSocketSendBuffer>();
            if (StartSsl(socket, info, statusText) != Completed)
                return 0;
            break;
        }
        default:
            // The slot has no buffers now: closing it keeps it from being taken as connected.
            socket.Close();
            statusText = ErrorConnectingText;
            return 0;
        }
    } catch (const std::bad_alloc&) {
        readSlot.reset();
        sendSlot.reset();
        socket.Close();
        statusText = OutOfMemoryText;
        return 0;
    }

    readSlot->GetCompressionSettings().Configure(info.zipMessageEnabled, info.zipMessageMinimumSize);
    sendSlot->GetCompressionSettings().Configure(info.zipMessageEnabled, info.zipMessageMinimumSize);
    statusText = QStringLiteral("Connected to server successfully");
    if (transportMode != Protocol::Blowfish)
        return 1;
    if (SendKeyMessage(socket, *sendSlot, loginValue, info.userKey, statusText) != Completed)
        return 0;
    static_cast<CSocketCipherReadBuffer&>(*readSlot).SetKey(info.userKey);
    static_cast<CSocketCipherSendBuffer&>(*sendSlot).SetKey(info.userKey);
    return 1;
}

int CFileTransferWorker::ConnectSocket(
    CCancelableSocket& socket, const CTransferConnectionInfo& info, QString& statusText)
{
    if (info.proxyType == NoProxy) {
        const int rc = socket.ConnectWithTimeout(info.serverHost, info.port);
        if (rc != Completed) {
            statusText = QStringLiteral("Error connecting to: %1:%2").arg(info.serverHost).arg(info.port);
            socket.Close();
        }
        return rc;
    }
    CProxyTunnel tunnel;
    const int rc = tunnel.Connect(socket, info.proxyHost, info.proxyPort, info.serverHost, info.port,
        info.proxyType, info.proxyUseAuthentication, info.proxyUser, info.proxyPassword);
    if (rc == Completed)
        return Completed;
    // After any failure, a recognised one or not, the tunnel is of no use: the socket is closed.
    socket.Close();
    switch (rc) {
    case OutOfMemory:
        statusText = OutOfMemoryText;
        break;
    case SocketClosed:
        statusText = PeerClosedText;
        break;
    case SocketError:
    case 11301:
    case ProxyResult::ProxyUnreachable:
        statusText = QStringLiteral("Error connecting to %1 proxy server %2:%3")
                         .arg(ProxyKindName(info.proxyType), info.proxyHost)
                         .arg(info.proxyPort);
        break;
    case Canceled:
    case 11302:
        statusText = CanceledText;
        break;
    case ProxyResult::AuthenticationFailed:
        statusText = QStringLiteral("Proxy server authentication failed");
        break;
    case ProxyResult::ServerUnresolved:
        statusText = QStringLiteral(
            "Connected to proxy server successfully, but failure connecting to remote server %1:%2.")
                         .arg(info.serverHost)
                         .arg(info.port);
        break;
    case ProxyResult::BadResponse:
        statusText = QStringLiteral("Error getting response from proxy server");
        break;
    default:
        statusText = QStringLiteral("Error connecting to proxy server");
        break;
    }
    return rc;
}

int CFileTransferWorker::Hello(CCancelableSocket& socket, const CTransferConnectionInfo& info,
    int32_t& transportMode, QString& statusText)
{
    const auto fail = [&](int rc) {
        socket.Close();
        statusText = HelloFailureText(rc);
        return rc;
    };
    int rc = socket.SendInt32(static_cast<int32_t>(Protocol::HandshakeValue));
    int32_t echoed = 0;
    if (rc == Completed)
        rc = socket.ReceiveInt32(echoed);
    if (rc != Completed)
        return fail(rc);
    if (static_cast<uint32_t>(echoed) != Protocol::HandshakeValue) {
        socket.Close();
        statusText = QStringLiteral("Connected to a non-%1 server")
                         .arg(QStringLiteral("Vortelian Brimvault Keystead"));
        return ConnectFailed;
    }
    int32_t compatible = 0;
    rc = socket.SendString(QString::fromLatin1(Protocol::VersionText));
    if (rc == Completed)
        rc = socket.ReceiveRawInt32(compatible);
    if (rc != Completed)
        return fail(rc);
    if (compatible == 0) {
        socket.Close();
        statusText = IncompatibleText;
        return ConnectFailed;
    }
    rc = socket.SendRawInt32(Protocol::TransferConnection);
    if (rc == Completed)
        rc = socket.SendRawInt32(info.connectValue);
    if (rc == Completed)
        rc = socket.SendString(QString());
    int32_t ignored = 0;
    QString ignoredText;
    if (rc == Completed)
        rc = socket.ReceiveRawInt32(ignored);
    if (rc == Completed)
        rc = socket.ReceiveInt32(transportMode);
    if (rc == Completed)
        rc = socket.ReceiveInt32(ignored);
    if (rc == Completed)
        rc = socket.ReceiveString(ignoredText);
    if (rc == Completed)
        rc = socket.ReceiveString(ignoredText);
    if (rc == Completed)
        rc = socket.ReceiveRawInt32(ignored);
    if (rc != Completed)
        return fail(rc);
    return Completed;
}

int CFileTransferWorker::StartSsl(
    CCancelableSocket& socket, const CTransferConnectionInfo& info, QString& statusText)
{
    const auto fail = [&](SslContext* context) {
        statusText = SslErrorText(SslGetError());
        if (context != nullptr)
            SslDestroyCtx(context);
        socket.Close();
        return ConnectFailed;
    };
    QByteArray authority;
    QFile file(info.caFilePath);
    if (file.open(QIODevice::ReadOnly))
        authority = file.readAll();
    SslContext* context = SslCreateCtx(SslClientContextType);
    if (context == nullptr)
        return fail(nullptr);
    if (SslSetCtx(context, SslSetting::CertificateAuthorityPem, authority) == 0)
        return fail(context);
    SslConnection* connection = nullptr;
    const ICancelSource* cancel = m_manager->GetCancelSource();
    const auto isCanceled = [cancel]() { return cancel != nullptr && cancel->IsCanceled(); };
    if (SslConnect(context, socket.GetHandle(), &connection, isCanceled) == 0)
        return fail(context);
    socket.AttachSsl(connection);
    if (m_sslContext != nullptr)
        SslDestroyCtx(m_sslContext);
    m_sslContext = context;
    return Completed;
}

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
