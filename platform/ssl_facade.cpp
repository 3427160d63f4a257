/*
 * Runs TLS client sessions with OpenSSL over sockets that the caller has connected and keeps
 * owning. A context is created first and given its authority and server name; SslConnect then
 * builds an SSL object from it, attaches a BIO that calls send and recv on the socket, and drives
 * the handshake in timed waits. Later sends and receives use that same BIO, and MapIoFailure turns
 * their failures into the facade's codes. Failure codes and the name mismatch flag are kept per
 * thread, so they must be read on the thread that made the call.
 */
#include "platform/ssl_facade.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

// Owns its reference to ctx. The server name is kept beside it because it is applied to the SSL
// object at connect time; a name set later does not reach connections already made.
struct SslContext
{
    SSL_CTX* ctx = nullptr;
    QByteArray serverName; // the name or address the server certificate must carry; empty: not checked
};

// Owns ssl, which in turn owns the BIO and holds its own reference to the SSL_CTX, so the context
// may be destroyed first.
struct SslConnection
{
    SSL* ssl = nullptr;
};

namespace {

// Each thread that owns a connection reads the code of its own last failure.
thread_local unsigned t_lastError = 0;
// Whether the last failed handshake on this thread failed because the certificate names another server.
thread_local bool t_nameMismatch = false;

// Also roughly the longest time a cancel goes unnoticed while the handshake waits.
constexpr int RoundMilliseconds = 300;

// Returns 0 so that functions whose failure value is 0 can record the code and leave in one
// statement.
int Fail(unsigned code)
{
    t_lastError = code;
    return 0;
}

// A socket BIO that never raises SIGPIPE: a peer that has gone away must give an error, not end the
// program. OpenSSL's own socket BIO writes without MSG_NOSIGNAL.
int BioFd(BIO* bio)
{
    // The data pointer holds the descriptor's value itself, not the address of a variable.
    return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
}

int BioWrite(BIO* bio, const char* data, int length)
{
    // A retry flag left from an earlier call would make a hard failure look like a would-block.
    BIO_clear_retry_flags(bio);
    ssize_t n;
    do {
        n = ::send(BioFd(bio), data, static_cast<size_t>(length), MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    // This flag is what makes OpenSSL report SSL_ERROR_WANT_WRITE; without it a full socket buffer
    // would count as a broken connection.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        BIO_set_retry_write(bio);
    return static_cast<int>(n);
}

// Mirrors BioWrite. A result of 0 means the peer closed its side and carries no retry flag, so
// OpenSSL does not take it for a wait.
int BioRead(BIO* bio, char* data, int length)
{
    BIO_clear_retry_flags(bio);
    ssize_t n;
    do {
        n = ::recv(BioFd(bio), data, static_cast<size_t>(length), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        BIO_set_retry_read(bio);
    return static_cast<int>(n);
}

// OpenSSL flushes the BIO during the handshake and takes 0 as failure, so flush must answer 1
// although nothing is buffered here.
long BioCtrl(BIO*, int command, long, void*)
{
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int BioCreate(BIO* bio)
{
    // BIO_read and BIO_write refuse a BIO that is not marked initialised, and a create callback
    // has to do the marking itself.
    BIO_set_init(bio, 1);
    return 1;
}

const BIO_METHOD* NoSignalSocketMethod()
{
    // Built once, since C++ guards the initialisation of a local static against other threads,
    // then shared by all connections. A null result is kept too, and SslConnect checks for it.
    static BIO_METHOD* method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "keystead socket");
        if (m) {
            // No destroy callback is set, so freeing the BIO leaves the socket open for its owner.
            BIO_meth_set_write(m, BioWrite);
            BIO_meth_set_read(m, BioRead);
            BIO_meth_set_ctrl(m, BioCtrl);
            BIO_meth_set_create(m, BioCreate);
        }
        return m;
    }();
    return method;
}

// Keeps SSL_connect from blocking inside recv, so that control returns to the poll loop. If the
// flags cannot be read, m_flags is -1 and the socket is left alone at both ends.
class NonBlockingScope
{
public:
    explicit NonBlockingScope(int fd)
        : m_fd(fd)
        , m_flags(::fcntl(fd, F_GETFL))
    {
        if (m_flags >= 0)
            ::fcntl(fd, F_SETFL, m_flags | O_NONBLOCK);
    }
    ~NonBlockingScope()
    {
        if (m_flags >= 0)
            ::fcntl(m_fd, F_SETFL, m_flags);
    }
    NonBlockingScope(const NonBlockingScope&) = delete;
    NonBlockingScope& operator=(const NonBlockingScope&) = delete;

private:
    int m_fd;
    int m_flags;
};

// Runs the handshake; 1 on success, else 0 with the failure's code set.
int RunHandshake(SSL* ssl, int fd, const std::function<bool()>& isCanceled, int rounds)
{
    // Counts over the whole handshake and is not reset when data arrives, so rounds limits the sum
    // of the empty waits.
    int emptyRounds = 0;
    for (;;) {
        // SSL_get_error also looks at this thread's error queue, where an old entry would distort
        // its answer.
        ERR_clear_error();
        const int rc = SSL_connect(ssl);
        if (rc == 1)
            return 1;
        const int err = SSL_get_error(ssl, rc);
        short events = 0;
        if (err == SSL_ERROR_WANT_READ)
            events = POLLIN;
        else if (err == SSL_ERROR_WANT_WRITE)
            events = POLLOUT;
        else
            return Fail(SslError::HandshakeFailed);
        for (;;) {
            if (isCanceled && isCanceled())
                return Fail(SslError::HandshakeFailed);
            pollfd pfd {fd, events, 0};
            const int ready = ::poll(&pfd, 1, RoundMilliseconds);
            // A poll interrupted by a signal is no failure; it falls through and counts as an
            // empty round.
            if (ready < 0 && errno != EINTR)
                return Fail(SslError::HandshakeFailed);
            // POLLERR and POLLHUP end the wait too; the next SSL_connect then meets the error and
            // reports it.
            if (ready > 0)
                break;
            if (++emptyRounds >= rounds)
                return Fail(SslError::TimeOut);
        }
    }
}

// Sorts a failed read, peek or write into 0 for a closed peer and -1 with a code for the rest.
// Call it right after the failed call, which must itself have started with errno and the error
// queue cleared, since both are used as evidence.
int MapIoFailure(SSL* ssl, int rc, unsigned failure)
{
    // Saved first, because the calls that follow may change errno.
    const int errnum = errno;
    switch (SSL_get_error(ssl, rc)) {
    case SSL_ERROR_WANT_READ:
        t_lastError = SslError::WouldBlockRead;
        return -1;
    case SSL_ERROR_WANT_WRITE:
        t_lastError = SslError::WouldBlockWrite;
        return -1;
    case SSL_ERROR_ZERO_RETURN:
        return 0;
    case SSL_ERROR_SYSCALL:
        if (rc == 0 && errnum == 0) // the peer closed the TCP connection without a TLS goodbye
            return 0;
        t_lastError = failure;
        return -1;
    default:
        t_lastError = failure;
        return -1;
    }
}

// Makes the handshake check that the server certificate names the server: an address against the
// certificate's IP entries, a host name against its DNS names (no partial wildcards), which also goes
// out as the server name indication.
bool ExpectServerName(SSL* ssl, const QByteArray& serverName)
{
    if (serverName.isEmpty())
        return true;
    // The parse decides the kind: text that reads as an IP address returns here and is not sent as
    // server name indication, which carries host names only.
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    if (X509_VERIFY_PARAM_set1_ip_asc(param, serverName.constData()) == 1)
        return true;
    ERR_clear_error();
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return SSL_set1_host(ssl, serverName.constData()) == 1
        && SSL_set_tlsext_host_name(ssl, serverName.constData()) == 1;
}

} // namespace

// The new context trusts no authority yet, so handshakes fail verification until SslSetCtx has
// added one.
SslContext* SslCreateCtx(int type)
{
    if (type != SslClientContextType) {
        t_lastError = SslError::InvalidContextType;
        return nullptr;
    }
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) {
        t_lastError = SslError::ContextFailed;
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
    // Our frames carry their own lengths, so a close without close_notify is just a close.
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // Partial writes are why SslSend may take fewer bytes than offered. The second mode lets a
    // repeated write pass the same bytes from another address, which OpenSSL would otherwise
    // reject.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    return new SslContext {ctx, {}};
}

// Authorities add up over several calls, while a new server name replaces the old one.
int SslSetCtx(SslContext* context, int kind, const QByteArray& data)
{
    if (!context || !context->ctx)
        return Fail(SslError::InvalidContext);
    if (kind == SslSetting::ServerName) {
        // The name is later passed on as a C string, which ends at the first zero byte:
        // "host\0tail" would be checked as "host".
        if (data.isEmpty() || data.contains('\0'))
            return Fail(SslError::CallFailed);
        context->serverName = data;
        return 1;
    }
    if (kind != SslSetting::CertificateAuthorityPem)
        return Fail(SslError::CallFailed);
    // Reads from data's own memory without copying, so data must stay unchanged until BIO_free.
    BIO* bio = BIO_new_mem_buf(data.constData(), static_cast<int>(data.size()));
    if (!bio)
        return Fail(SslError::OutOfMemory);
    X509_STORE* store = SSL_CTX_get_cert_store(context->ctx);
    int added = 0;
    // Null ends the loop after the last certificate and also at a block that cannot be parsed;
    // earlier ones stay added. Text without a certificate leaves added at 0 and fails.
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        if (X509_STORE_add_cert(store, cert) == 1)
            ++added;
        // The store takes its own reference, so this one is released whether or not the add
        // worked.
        X509_free(cert);
    }
    BIO_free(bio);
    // Running out of certificates is itself queued as an error.
    ERR_clear_error();
    return added > 0 ? 1 : Fail(SslError::CallFailed);
}

int SslConnect(SslContext* context, int socketHandle, SslConnection** connection,
    const std::function<bool()>& isCanceled, int rounds)
{
    // Cleared before the early returns, so a failure ahead of the handshake does not show an
    // earlier call's flag.
    t_nameMismatch = false;
    if (!connection)
        return Fail(SslError::CallFailed);
    *connection = nullptr;
    if (!context || !context->ctx)
        return Fail(SslError::InvalidContext);
    SSL* ssl = SSL_new(context->ctx);
    if (!ssl)
        return Fail(SslError::ConnectionFailed);
    const BIO_METHOD* method = NoSignalSocketMethod();
    BIO* bio = method ? BIO_new(method) : nullptr;
    if (!bio) {
        SSL_free(ssl);
        return Fail(SslError::ConnectionFailed);
    }
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<intptr_t>(socketHandle)));
    // ssl now owns the BIO for both directions, so SSL_free releases it on the paths below.
    SSL_set_bio(ssl, bio, bio);
    if (!ExpectServerName(ssl, context->serverName)) {
        SSL_free(ssl);
        return Fail(SslError::ConnectionFailed);
    }

    // Restoring the mode also decides how SslSend and SslRecv behave later: they wait on a
    // blocking socket and give would-block codes on a non-blocking one.
    NonBlockingScope nonBlocking(socketHandle);
    if (!RunHandshake(ssl, socketHandle, isCanceled, rounds)) {
        // The result lives in ssl, so it is read before SSL_free.
        const long verified = SSL_get_verify_result(ssl);
        t_nameMismatch
            = verified == X509_V_ERR_HOSTNAME_MISMATCH || verified == X509_V_ERR_IP_ADDRESS_MISMATCH;
        SSL_free(ssl);
        ERR_clear_error();
        return 0;
    }
    *connection = new SslConnection {ssl};
    return 1;
}

// After a would-block code the same bytes must be offered again, because OpenSSL may already hold
// a record made from them.
int SslSend(SslConnection* connection, const void* buffer, int length)
{
    if (!connection || !connection->ssl) {
        t_lastError = SslError::InvalidConnection;
        return -1;
    }
    if (length <= 0)
        return 0;
    ERR_clear_error();
    errno = 0;
    const int rc = SSL_write(connection->ssl, buffer, length);
    if (rc > 0)
        return rc;
    const int mapped = MapIoFailure(connection->ssl, rc, SslError::SendFailed);
    if (mapped == 0) { // a peer that closed cannot take more bytes
        t_lastError = SslError::SendFailed;
        return -1;
    }
    return mapped;
}

int SslRecv(SslConnection* connection, void* buffer, int length, int peek)
{
    if (!connection || !connection->ssl) {
        t_lastError = SslError::InvalidConnection;
        return -1;
    }
    // This 0 equals the value for a closed peer, so callers should offer room for at least one
    // byte.
    if (length <= 0)
        return 0;
    ERR_clear_error();
    errno = 0;
    const int rc
        = peek ? SSL_peek(connection->ssl, buffer, length) : SSL_read(connection->ssl, buffer, length);
    if (rc > 0)
        return rc;
    return MapIoFailure(connection->ssl, rc, SslError::ReceiveFailed);
}

// Does not read the socket, so 0 does not rule out bytes waiting there.
int SslPending(SslConnection* connection)
{
    return connection && connection->ssl ? SSL_pending(connection->ssl) : 0;
}

// Sends close_notify without waiting for the peer's own. The pointer is invalid afterwards.
int SslDisconnect(SslConnection* connection)
{
    if (!connection)
        return 0;
    if (connection->ssl) {
        ERR_clear_error();
        SSL_shutdown(connection->ssl); // one attempt: the socket closes right after
        SSL_free(connection->ssl);
        ERR_clear_error();
    }
    delete connection;
    return 1;
}

int SslDestroyCtx(SslContext* context)
{
    if (!context)
        return 0;
    SSL_CTX_free(context->ctx);
    delete context;
    return 1;
}

bool SslLastHandshakeNamedAnotherServer()
{
    return t_nameMismatch;
}

// Success does not reset the code, so it has meaning only after a call that reported failure.
unsigned SslGetError()
{
    return t_lastError;
}

QString SslErrorText()
{
    return SslErrorText(t_lastError);
}

// The cases spell out the values of the SslError constants, so a change there has to be repeated
// here.
QString SslErrorText(unsigned code)
{
    switch (code) {
    case 20001:
        return QStringLiteral("Out of memory.");
    case 20002:
        return QStringLiteral("Time out.");
    case 20003:
        return QStringLiteral("Error initializing inner method.");
    case 20004:
        return QStringLiteral("Failed to apply handle of CTX.");
    case 20005:
        return QStringLiteral("Failed to apply handle of SSL.");
    case 20006:
        return QStringLiteral("Invalid handle of CTX.");
    case 20007:
        return QStringLiteral("Invalid handle of SSL");
    case 20008:
        return QStringLiteral("Invalid type of CTX ");
    case 20009:
        return QStringLiteral("Failed to connect to server through SSL secure port.");
    case 20010:
        return QStringLiteral("Failed to send data.");
    case 20011:
        return QStringLiteral("Failed to receive data.");
    case 20012:
        return QStringLiteral("When trying to write data to buffer which is full, return immediately when "
                              "SOCKET processes in non-block way.");
    case 20013:
        return QStringLiteral("When trying to read data from buffer which is empty, return immediately when "
                              "SOCKET processes in non-block way.");
    case 20014:
        return QStringLiteral("Failed to receive client SSL connection.");
    case 20015:
        return QStringLiteral("Error calling SSL functions.");
    case 20016:
    case 20099:
        return QStringLiteral("Failed to create kernel object.");
    case 20100:
        return QStringLiteral("An unspecified SSL error occurred.");
    default:
        return QStringLiteral("Unspecified SSL error.");
    }
}
