/*
 * Asks a proxy for a tunnel with CONNECT and, on a 407 reply, repeats the request with credentials
 * on a fresh connection. Run sends the bare request, picks the scheme from the reply header and
 * hands over to the Basic or NTLM exchange. Replies are read up to their empty line and no
 * further, so after a 200 the socket stands at the first byte of the tunnel. The steps return
 * Completed or an error code, and the first error ends the run.
 */
#include "connection/http_proxy_connect.h"

#include "connection/blocking_socket.h"
#include "connection/ntlm_messages.h"
#include "connection/proxy_tunnel.h"
#include "connection/transport_result.h"
#include "foundation/base64_coder.h"

#include <array>

using namespace ProxyResult;
using namespace TransportResult;

namespace {

enum class Status { Ok, AuthenticationRequired, Other };

Status StatusOf(const QByteArray& header)
{
    // The version and code fill exactly 12 characters, as in "HTTP/1.1 200", so the reason phrase
    // plays no part.
    const QByteArray line = header.left(12).toUpper();
    if (line == "HTTP/1.0 200" || line == "HTTP/1.1 200")
        return Status::Ok;
    if (line == "HTTP/1.0 407" || line == "HTTP/1.1 407")
        return Status::AuthenticationRequired;
    return Status::Other;
}

bool Contains(const QByteArray& header, const char* text)
{
    // The exact match is tried first; the lower-case comparison then covers proxies that write the
    // header in another case.
    return header.contains(text) || header.toLower().contains(QByteArray(text).toLower());
}

QByteArray Base64(const QByteArray& bytes)
{
    CBase64Coder coder;
    coder.Encode(bytes);
    return coder.EncodedMessage();
}

// The value after "Proxy-Authenticate: NTLM", up to the end of its line.
QByteArray NtlmChallengeText(const QByteArray& header)
{
    static const QByteArray key("proxy-authenticate: ntlm");
    const qsizetype at = header.toLower().indexOf(key);
    if (at < 0)
        return QByteArray();
    // Lowering the case keeps the byte count, so a position found in the lowered copy fits the
    // original, whose case must survive because Base64 is case-sensitive.
    const qsizetype start = at + key.size();
    qsizetype end = header.indexOf("\r\n", start);
    if (end < 0)
        end = header.size();
    return header.mid(start, end - start).trimmed();
}

} // namespace

CHttpProxyConnect::CHttpProxyConnect(CBlockingSocket& socket, const QString& proxyHost, int proxyPort,
    const QString& serverHost, int serverPort)
    : m_socket(socket)
    , m_proxyHost(proxyHost)
    , m_proxyPort(proxyPort)
    , m_serverHost(serverHost)
    , m_serverPort(serverPort)
{ }

QByteArray CHttpProxyConnect::Target() const
{
    return m_serverHost.toUtf8() + ':' + QByteArray::number(m_serverPort);
}

int CHttpProxyConnect::Run(bool authenticate, const QString& user, const QString& password)
{
    int rc = SendText("CONNECT " + Target() + " HTTP/1.0\r\n\r\n");
    Reply reply;
    if (rc == Completed)
        rc = ReadReply(reply);
    if (rc != Completed)
        return rc;
    const Status status = StatusOf(reply.header);
    if (status == Status::Ok)
        return Completed;
    if (status != Status::AuthenticationRequired)
        return BadResponse;
    if (!authenticate)
        return AuthenticationFailed; // no credentials leave unless the user switched authentication on

    enum class Scheme { Basic, Ntlm, Other } scheme = Scheme::Basic;
    // The order decides when a proxy offers several schemes: Basic wins over NTLM. A 407 without a
    // Proxy-Authenticate line keeps the initial value and is tried as Basic too.
    if (Contains(reply.header, "Proxy-Authenticate: Basic"))
        scheme = Scheme::Basic;
    else if (Contains(reply.header, "Proxy-Authenticate: NTLM"))
        scheme = Scheme::Ntlm;
    else if (Contains(reply.header, "Proxy-Authenticate:"))
        scheme = Scheme::Other;

    // The 407 may have left an unread body on the old connection, or the proxy may close it; a new
    // connection starts with nothing pending.
    rc = Reconnect();
    if (rc != Completed)
        return rc;
    switch (scheme) {
    case Scheme::Basic:
        return RunBasic(user, password);
    case Scheme::Ntlm:
        return RunNtlm(user, password);
    default:
        return UnsupportedScheme;
    }
}

int CHttpProxyConnect::Reconnect()
{
    m_socket.Close();
    const int rc = m_socket.Create(0, 1, 1);
    return rc != Completed ? rc : m_socket.ConnectWithTimeout(m_proxyHost, m_proxyPort);
}

int CHttpProxyConnect::RunBasic(const QString& user, const QString& password)
{
    const QByteArray credentials = Base64(user.toUtf8() + ':' + password.toUtf8());
    int rc = SendText(
        "CONNECT " + Target() + " HTTP/1.0\r\nProxy-Authorization: Basic " + credentials + "\r\n\r\n");
    Reply reply;
    if (rc == Completed)
        rc = ReadReply(reply);
    if (rc != Completed)
        return rc;
    // A status other than 200 is BadResponse here, a second 407 included.
    return StatusOf(reply.header) == Status::Ok ? Completed : BadResponse;
}

int CHttpProxyConnect::RunNtlm(const QString& user, const QString& password)
{
    const QByteArray target = Target();
    auto request = [&](const char* version, const QByteArray& message) {
        return "CONNECT " + target + " " + version + "\r\nHost: " + target + "\r\nProxy-Authorization: NTLM "
            + Base64(message) + "\r\nConnection: Keep-Alive\r\n\r\n";
    };
    // NTLM authenticates the connection, not the single request, so negotiate, challenge and
    // answer must all pass over this same socket without a reconnect.
    int rc = SendText(request("HTTP/1.1", NtlmNegotiateMessage()));
    Reply reply;
    if (rc == Completed)
        rc = ReadReply(reply);
    if (rc != Completed)
        return rc;
    CBase64Coder coder;
    const QByteArray challengeText = NtlmChallengeText(reply.header);
    // A reply without a challenge, such as a bare "Proxy-Authenticate: NTLM", gives an empty text
    // and ends here.
    if (challengeText.isEmpty() || !coder.Decode(challengeText))
        return AuthenticationFailed;
    const auto challenge = NtlmChallengeOf(coder.DecodedMessage());
    if (!challenge)
        return AuthenticationFailed;

    // The challenge came on a connection that stays open: its body must be read off before the answer.
    rc = SkipBody(reply);
    if (rc == Completed)
        rc = SendText(request("HTTP/1.0", NtlmAuthenticateMessage(*challenge, user, password)));
    Reply final;
    if (rc == Completed)
        rc = ReadReply(final);
    if (rc != Completed)
        return rc;
    return StatusOf(final.header) == Status::Ok ? Completed : BadResponse;
}

int CHttpProxyConnect::SendText(const QByteArray& text)
{
    return m_socket.Send(text.constData(), text.size());
}

int CHttpProxyConnect::ReadLine(QByteArray& line)
{
    line.clear();
    while (!line.endsWith("\r\n")) {
        // Checked before each receive, so a line without an end stops at 65536 bytes rather than
        // growing for as long as the proxy sends.
        if (line.size() >= MaxHeaderBytes)
            return BadResponse;
        char byte = 0;
        const int rc = m_socket.Receive(&byte, 1);
        if (rc != Completed)
            return rc;
        line.append(byte);
    }
    return Completed;
}

// Reads the header up to its empty line, one byte at a time so nothing after it is consumed.
int CHttpProxyConnect::ReadReply(Reply& reply)
{
    reply = Reply();
    QByteArray line;
    do {
        const int rc = ReadLine(line);
        if (rc != Completed)
            return rc;
        reply.header.append(line);
        // ReadLine bounds a single line; this bounds their sum, against an endless run of short
        // lines.
        if (reply.header.size() > MaxHeaderBytes)
            return BadResponse;
        const QByteArray lower = line.toLower();
        if (lower.startsWith("content-length:")) {
            bool ok = false;
            const qint64 length = lower.mid(15).trimmed().toLongLong(&ok);
            // -1 stands for a missing, negative or unreadable length; SkipBody then reads nothing,
            // as it does for 0.
            reply.contentLength = ok && length >= 0 ? length : -1;
        } else if (lower.startsWith("transfer-encoding:") && lower.contains("chunked")) {
            reply.chunked = true;
        }
    } while (line != "\r\n");
    return Completed;
}

int CHttpProxyConnect::SkipBody(const Reply& reply)
{
    // Chunked framing takes precedence over a Content-Length, as HTTP/1.1 requires.
    if (reply.chunked)
        return SkipChunkedBody();
    return reply.contentLength > 0 ? Discard(reply.contentLength) : Completed;
}

int CHttpProxyConnect::SkipChunkedBody()
{
    QByteArray line;
    for (;;) {
        int rc = ReadLine(line);
        if (rc != Completed)
            return rc;
        bool ok = false;
        // The size is hexadecimal and may carry an extension after a semicolon: "1A;x" gives 26,
        // and Discard then takes 28 bytes.
        const qint64 size = line.left(line.indexOf(';') < 0 ? line.size() : line.indexOf(';'))
                                .trimmed()
                                .toLongLong(&ok, 16);
        if (!ok || size < 0)
            return BadResponse;
        if (size == 0)
            break;
        rc = Discard(size + 2); // the chunk and its CR LF
        if (rc != Completed)
            return rc;
    }
    do { // trailer lines up to the empty one
        const int rc = ReadLine(line);
        if (rc != Completed)
            return rc;
    } while (line != "\r\n");
    return Completed;
}

int CHttpProxyConnect::Discard(qint64 count)
{
    std::array<char, 4096> scratch;
    while (count > 0) {
        const qint64 chunk = std::min<qint64>(count, qint64(scratch.size()));
        // Asking for no more than what is left keeps the next reply intact: 5000 bytes go as 4096
        // and then 904. Subtracting the whole chunk relies on Receive filling the request before
        // it returns Completed.
        const int rc = m_socket.Receive(scratch.data(), chunk);
        if (rc != Completed)
            return rc;
        count -= chunk;
    }
    return Completed;
}
