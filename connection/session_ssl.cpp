// Transport mode 2: the certificate authority the server sends, its pin per server and port, and the TLS
// handshake on the main socket.
#include "connection/certificate_fingerprint.h"
#include "connection/client_session.h"
#include "connection/connection_handshake.h"
#include "connection/protocol_constants.h"

#include "foundation/completed_message.h"
#include "foundation/global_functions.h"
#include "foundation/kv_exception.h"
#include "foundation/local_file.h"
#include "foundation/local_file_ops.h"
#include "foundation/registry_helpers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <optional>

#include <cstring>
#include <new>

namespace {

// Decides whether a server's certificate authority is accepted, stores its certificate in a file
// and starts the TLS handshake. CheckAuthorityPin compares the fingerprint with the one kept in
// the settings for that host and port, and asks the user when they differ or none is kept.
// CheckNoDowngrade takes the same entry as the sign that the server has used SSL before.
// SaveServerCertificate leaves the file's path in m_caFilePath, which NegotiateSsl passes to the
// handshake, so saving has to come first.
QString TrustedAuthoritiesKey()
{
    return ExplorerSettingsKey + QLatin1Char('\\')
        + QString::fromLatin1(SessionSettings::TrustedAuthoritiesKey);
}

// Lower-cases the host so that one server typed in different ways shares a pin: Server1 with port
// 5000 gives server1:5000. Reading and writing a pin must both use this name, or a stored one is
// not found.
QString PinValueName(const QString& host, int port)
{
    return QStringLiteral("%1:%2").arg(host.toLower(), QString::number(port));
}

// The low 32 bits of the current local time as an automation date (days since 30 December 1899).
int32_t AutomationDateStamp()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), now.timeZone());
    // A day has 86400000 milliseconds, so 36 hours after the epoch gives 1.5.
    const double days = double(epoch.msecsTo(now)) / 86400000.0;
    uint64_t bits = 0;
    // Copies the bit pattern, where a cast would keep just the whole days. For day numbers from
    // 32768 to 65535 the low 32 bits repeat every 1/32 of a day, or 45 minutes, so a stamp is not
    // unique and SaveServerCertificate has to test for existing files.
    std::memcpy(&bits, &days, sizeof bits);
    return static_cast<int32_t>(static_cast<uint32_t>(bits));
}

} // namespace

int CClientSession::CheckAuthorityPin(const QString& host, int port, QString& pem, QString& message)
{
    const std::optional<PinnedAuthority> authority = FirstCertificateAuthority(pem.toUtf8());
    if (!authority) {
        message = QStringLiteral("The server %1:%2 sent no readable certificate authority.")
                      .arg(host, QString::number(port));
        return SessionResult::CertificateStepFailed;
    }
    // From here the caller's pem holds just the authority whose fingerprint is checked, so what is
    // saved later is what was compared.
    pem = QString::fromLatin1(authority->pem);
    const QString& fingerprint = authority->fingerprint;
    QString pinned;
    // A missing entry reads as an empty string. First contact and a changed authority therefore
    // both reach the question below, and pinned.isEmpty() picks the message.
    RegReadString(Settings(), TrustedAuthoritiesKey(), PinValueName(host, port), pinned, QString());
    if (pinned.compare(fingerprint, Qt::CaseInsensitive) == 0)
        return 0;
    if (AskTrustCertificateAuthority(host, port, fingerprint, pinned) != 1) {
        message = pinned.isEmpty()
            ? QStringLiteral("The certificate authority of server %1:%2 was not accepted. The connection was "
                             "closed.\nSHA-256 fingerprint:\n%3")
                  .arg(host, QString::number(port), FingerprintLines(fingerprint))
            : QStringLiteral("The certificate authority of server %1:%2 has changed. The connection was "
                             "refused.\nTrusted so far:\n%3\nPresented now:\n%4")
                  .arg(host, QString::number(port), FingerprintLines(pinned), FingerprintLines(fingerprint));
        return SessionResult::CertificateStepFailed;
    }
    // Reached only after the answer 1. It replaces an older fingerprint, so the next connection
    // with the same authority passes without a question.
    RegWriteString(Settings(), TrustedAuthoritiesKey(), PinValueName(host, port), fingerprint);
    return 0;
}

int CClientSession::CheckNoDowngrade(const QString& host, int port, int transportMode, QString& message)
{
    if (transportMode == Protocol::Ssl)
        return 0;
    QString pinned;
    RegReadString(Settings(), TrustedAuthoritiesKey(), PinValueName(host, port), pinned, QString());
    // The question is asked only if a pin exists; a server without one passes at once.
    if (pinned.isEmpty() || AskAcceptTransportWithoutSsl(host, port, transportMode) == 1)
        return 0;
    message = QStringLiteral("The server %1:%2 used SSL before, but now offers a connection without SSL. "
                             "The connection was refused and no password was sent.")
                  .arg(host, QString::number(port));
    return SessionResult::CertificateStepFailed;
}

int CClientSession::SaveServerCertificate(const QString& text, QString& message)
{
    DeleteCaFile();
    QString folder;
    CGlobalFunctions::GetProductFolder(folder);
    folder += QStringLiteral("/temp");
    if (CGlobalFunctions::CreateDirectoryChain(folder) == 0) {
        message = QStringLiteral("%1 does not exist.").arg(folder);
        return SessionResult::CertificateStepFailed;
    }
    try {
        const QByteArray bytes = text.toUtf8();
        // Another client running beside this one may have taken the name of this moment.
        int32_t stamp = AutomationDateStamp();
        const auto pathOf
            = [&folder](int32_t n) { return folder + QStringLiteral("/CA_") + QString::number(n); };
        QString path = pathOf(stamp);
        // exists() follows links and is false for a link whose target is gone, so isSymLink() is
        // tested as well. If CA_7 is taken, CA_8 is tried next.
        while (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
            path = pathOf(++stamp);
        CLocalFile file;
        OpenLocalFile(path,
            CLocalFile::modeCreate | CLocalFile::modeCreateNew | CLocalFile::modeNoFollow
                | CLocalFile::modeWrite | CLocalFile::shareDenyWrite,
            file);
        file.Write(bytes.constData(), bytes.size());
        file.Close();
        FlushMemoryFile(path);
        ReleaseMemoryFileNoThrow(path);
        // Set after the file has been written and closed, so an exception on the way does not
        // leave the member naming a half-written file.
        m_caFilePath = path;
    } catch (const CKVException& e) {
        message = e.GetErrorMessage();
        return e.Code();
    } catch (const std::bad_alloc&) {
        message = QStringLiteral("Out of memory");
        return 2;
    }
    message = CompletedMessage();
    return 0;
}

int CClientSession::NegotiateSsl(QString& message)
{
    return NegotiateSsl(m_serverHost, message);
}

int CClientSession::NegotiateSsl(const QString& host, QString& message)
{
    // The old context goes before StartClientSsl fills m_sslContext again.
    DestroySslContext();
    const int rc = ConnectionHandshake::StartClientSsl(
        m_socket, m_caFilePath, host, [this]() { return IsCanceled(); }, m_sslContext, message);
    if (rc != 0)
        return rc;
    message = CompletedMessage();
    return 0;
}
