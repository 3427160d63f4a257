#pragma once

#include <QByteArray>
#include <QString>

class CBlockingSocket;

// The HTTP CONNECT exchange of a proxy tunnel, on a socket already connected to the proxy, with Basic
// or NTLM authentication when the proxy asks for it and authentication is switched on.
class CHttpProxyConnect
{
public:
    // A reply header longer than this is not from a proxy we can talk to.
    static constexpr qsizetype MaxHeaderBytes = 64 * 1024;

    CHttpProxyConnect(CBlockingSocket& socket, const QString& proxyHost, int proxyPort,
        const QString& serverHost, int serverPort);

    int Run(bool authenticate, const QString& user, const QString& password);

private:
    struct Reply
    {
        QByteArray header;
        qint64 contentLength = -1;
        bool chunked = false;
    };

    int RunBasic(const QString& user, const QString& password);
    int RunNtlm(const QString& user, const QString& password);
    int Reconnect();
    int SendText(const QByteArray& text);
    int ReadReply(Reply& reply);
    int SkipBody(const Reply& reply);
    int SkipChunkedBody();
    int ReadLine(QByteArray& line);
    int Discard(qint64 count);
    QByteArray Target() const;

    CBlockingSocket& m_socket;
    QString m_proxyHost;
    int m_proxyPort;
    QString m_serverHost;
    int m_serverPort;
};
