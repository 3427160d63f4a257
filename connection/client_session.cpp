/*
 * Holds the state of one server session and the steps for setting it up, closing it and handing
 * its parameters on. The main socket, the read and send buffers, the SSL context and the
 * certificate file belong to the session, while bodies travel over the transfer manager's own
 * connections. Those connections get their parameters from GetTransferConnectionInfo, which joins
 * the stored values with settings read afresh from the registry store. Closing connections leaves
 * the stored parameters in place; only the destructor here releases everything.
 */
#include "connection/client_session.h"

#include "connection/compression_settings.h"
#include "connection/connection_handshake.h"
#include "connection/file_transfer_manager.h"
#include "connection/protocol_constants.h"
#include "connection/socket_read_buffer.h"
#include "connection/socket_send_buffer.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file_ops.h"
#include "foundation/registry_helpers.h"
#include "platform/computer_name.h"
#include "platform/registry_store.h"
#include "platform/ssl_facade.h"

#include <new>

CClientSession::CClientSession()
    : m_transferManager(std::make_unique<CFileTransferManager>())
    , m_computerName(GetLocalComputerName())
{
    m_socket.SetCancelSource(this);
    // The session serves as both sinks, so the manager must not outlive it; the destructor resets
    // the manager explicitly.
    m_transferManager->SetSinks(this, this);
    CFileTransferManager::SetCheckSocketValid(false);
}

CClientSession::~CClientSession()
{
    // The derived part is already gone here, so a report arriving during this teardown would reach
    // this class's empty versions. The certificate file goes last because its path was given out
    // for the transfer connections, which are closed by then.
    DeleteBuffers();
    m_socket.Close();
    m_transferManager->CloseAllConnections();
    m_transferManager.reset();
    DestroySslContext();
    DeleteCaFile();
}

int CClientSession::AskTrustCertificateAuthority(const QString& /*host*/, int /*port*/,
    const QString& /*fingerprint*/, const QString& /*previousFingerprint*/)
{
    return 0;
}

int CClientSession::AskAcceptTransportWithoutSsl(const QString& /*host*/, int /*port*/, int /*transportMode*/)
{
    return 0;
}

void CClientSession::TransferOutputMessages(const CRequestResultArray& /*messages*/)
{ }

void CClientSession::TransferProgress(int /*percent*/)
{ }

bool CClientSession::IsConnected() const
{
    return m_socket.IsOpen();
}

void CClientSession::Disconnect()
{
    if (m_socket.IsOpen())
        m_socket.Close();
    // Runs even when the main socket is already closed, since transfer connections can be open
    // without it.
    m_transferManager->CloseAllConnections();
}

void CClientSession::CloseConnections()
{
    m_socket.Close();
    m_transferManager->CloseAllConnections();
}

void CClientSession::DeleteBuffers()
{
    m_readBuffer.reset();
    m_sendBuffer.reset();
}

void CClientSession::DestroySslContext()
{
    m_sslContext.reset();
}

void CClientSession::DeleteCaFile()
{
    if (!m_caFilePath.isEmpty()) {
        DeleteLocalFileNoThrow(m_caFilePath);
        // Forgetting the path makes a repeated call do nothing.
        m_caFilePath.clear();
    }
}

void CClientSession::SetTempFolder(const QString& folder)
{
    m_tempFolder = folder;
    // Has no effect until both buffers exist.
    ApplyCompressionSettings();
}

void CClientSession::ReadCompressionSettings(int& enabled, int& minimumSize)
{
    const QString section = QString::fromLatin1(SessionSettings::ProfileKey) + QLatin1Char('\\')
        + QString::fromLatin1(ZipMessageSettings::Section);
    uint32_t enabledValue = 0;
    uint32_t minimumValue = 0;
    RegReadDword(Settings(), section, QString::fromLatin1(ZipMessageSettings::EnabledValue), enabledValue,
        ZipMessageSettings::DefaultEnabled);
    RegReadDword(Settings(), section, QString::fromLatin1(ZipMessageSettings::MinimumSizeValue), minimumValue,
        ZipMessageSettings::DefaultMinimumSize);
    enabled = static_cast<int>(enabledValue);
    minimumSize = static_cast<int>(minimumValue);
}

void CClientSession::ApplyCompressionSettings()
{
    if (!m_readBuffer || !m_sendBuffer)
        return;
    int enabled = 0;
    int minimum = 0;
    ReadCompressionSettings(enabled, minimum);
    ConnectionHandshake::ConfigureCompression(*m_readBuffer, *m_sendBuffer, enabled, minimum);
}

// Limits for the current transfer mode. In modes 1 and 2 the big-file limit is half the package
// limit (524288 of 1048576), and mode 2 uses a quarter of mode 1's limits. Any other mode leaves
// the arguments untouched, so the caller must initialise them.
void CClientSession::GetTransferParameters(
    int& workerCount, uint64_t& packageLimit, uint64_t& bigFileLimit, int& flag1, int& flag2) const
{
    switch (m_transferMode) {
    case 0:
        workerCount = 1;
        packageLimit = 0;
        bigFileLimit = 0;
        flag1 = 0;
        flag2 = 0;
        break;
    case 1:
        workerCount = 5;
        packageLimit = 1048576;
        bigFileLimit = 524288;
        flag1 = 1;
        flag2 = 1;
        break;
    case 2:
        workerCount = 5;
        packageLimit = 262144;
        bigFileLimit = 131072;
        flag1 = 1;
        flag2 = 1;
        break;
    default:
        break;
    }
}

void CClientSession::GetTransferConnectionInfo(CTransferConnectionInfo& info)
{
    info.serverHost = m_serverHost;
    info.port = m_serverPort;
    info.proxyType = m_proxyType;
    info.proxyHost = m_proxyHost;
    info.proxyPort = m_proxyPort;
    info.proxyUseAuthentication = m_proxyUseAuthentication;
    info.proxyUser = m_proxyUser;
    info.proxyPassword = m_proxyPassword;
    info.transportMode = m_transportMode;
    info.connectValue = m_connectValue;
    info.userKey = m_userKey;
    info.caFilePath = m_caFilePath;
    info.userName = m_userName;
    // Read again on each call, so a changed setting reaches the next caller without a new session.
    info.transportKey = ReadTransportKey();
    ReadCompressionSettings(info.zipMessageEnabled, info.zipMessageMinimumSize);
}

// A failed lookup and an empty file both give 0, so the result cannot tell them apart.
uint64_t CClientSession::GetLocalFileSizeOrZero(const QString& path)
{
    try {
        return GetLocalFileSize(path);
    } catch (const CKVException&) {
        return 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

CRegistryStore& CClientSession::Settings()
{
    // The session never deletes a store that was set, so its owner must keep it alive as long as
    // the session may read settings.
    return m_settings != nullptr ? *m_settings : CRegistryStore::CurrentUser();
}

StreamKey CClientSession::ReadTransportKey()
{
    const QString fallback = QString::fromLatin1(Protocol::DefaultTransportKey, Protocol::TransportKeyLength);
    QString text;
    RegReadString(Settings(), ExplorerSettingsKey, QString::fromLatin1(SessionSettings::TransportKeyValue),
        text, fallback);
    // Characters outside Latin-1 can become '?', leaving the length at 16; converting back and
    // comparing catches that. Fifteen letters and a euro sign, for example, fall back to the
    // default.
    QByteArray bytes = text.toLatin1();
    // A value that is not 16 Latin-1 characters cannot be the key: keep the built-in one.
    if (bytes.size() != Protocol::TransportKeyLength || QString::fromLatin1(bytes) != text)
        bytes = fallback.toLatin1();
    StreamKey key {};
    // The copy has no bound of its own and relies on the length check above.
    std::copy(bytes.cbegin(), bytes.cend(), key.begin());
    return key;
}
