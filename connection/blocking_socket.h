#pragma once

#include <QString>

#include <cstdint>
#include <sys/socket.h>

struct SslConnection;

// A TCP socket (IPv4) that sends and receives exact byte counts and turns every failure into a transport
// result code (connection/transport_result.h) with an error text. After AttachSsl it runs over TLS.
// The base class blocks without limit; CCancelableSocket waits in rounds and can be cancelled.
class CBlockingSocket
{
public:
    // Connect waits in rounds of this many milliseconds; after ConnectRounds empty rounds it gives up.
    static constexpr int WaitRoundMilliseconds = 300;
    static constexpr int DefaultConnectRounds = 180; // 54 seconds

    CBlockingSocket();
    virtual ~CBlockingSocket();
    CBlockingSocket(const CBlockingSocket&) = delete;
    CBlockingSocket& operator=(const CBlockingSocket&) = delete;

    // overlapped is accepted for the callers' sake and has no meaning here.
    int Create(int overlapped, int keepAlive, int noLinger);
    int Connect(const QString& host, int port);
    int ConnectWithTimeout(const QString& host, int port);

    virtual int Accept(int& acceptedHandle);
    virtual int Send(const void* buffer, int64_t count);
    virtual int Receive(void* buffer, int64_t count);

    int SendRawInt32(int32_t value); // machine order (little-endian)
    int ReceiveRawInt32(int32_t& value);
    int SendInt32(int32_t value); // network order
    int ReceiveInt32(int32_t& value);
    int SendString(const QString& text); // byte count, then UTF-16LE
    int ReceiveString(QString& text);
    int SendFrameHeader(uint32_t bodyLength, uint32_t originalLength, uint32_t compressedFlag);
    int ReceiveFrameHeader(uint32_t& bodyLength, uint32_t& originalLength, uint32_t& compressedFlag);

    bool IsOpen() const { return m_handle != -1; }
    bool IsConnectionAlive();
    // Whether bytes wait to be read now (not counting an end of the connection).
    bool HasUnreadBytes();
    void AttachSsl(SslConnection* connection);
    bool IsSslActive() const { return m_sslActive; }
    int Close();

    QString GetResultText(int code) const;
    QString GetErrorText() const { return m_errorText; }
    int GetHandle() const { return m_handle; }

    int SetOption(int level, int option, const void* value, socklen_t length);
    int SetNonBlocking(bool nonBlocking); // the ioctlsocket(FIONBIO) of the original design

    // Tests shorten the connect time-out with this.
    void SetConnectRounds(int rounds) { m_connectRounds = rounds; }

protected:
    // The base socket cannot be cancelled.
    virtual bool IsCanceled() const { return false; }

    // One attempt to move bytes. > 0: bytes moved; 0: peer closed (receive only); < 0: see m_lastIo.
    enum class IoState { Done, WantRead, WantWrite, Failed };
    // flags go to send() and recv() (MSG_DONTWAIT, MSG_MORE); a TLS connection does without them.
    int64_t TrySend(const char* data, int64_t count, IoState& state, int flags = 0);
    int64_t TryReceive(char* data, int64_t count, IoState& state, int flags = 0);

    int SetSocketError(const char* call, int errnum);
    int SetSslError(const char* call);
    int SetTimeoutError();

    SslConnection* m_ssl = nullptr;
    int m_handle = -1;
    bool m_sslActive = false;
    QString m_errorText;
    int m_connectRounds = DefaultConnectRounds;

private:
    int StartConnect(const QString& host, int port, bool& pending);
    int WaitForConnect();
};
