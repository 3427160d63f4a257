// Framed messages over loopback TCP (plain, Blowfish, compressed, TLS) against raw socket throughput of
// the same bytes, measured in the same run. Prints each mode's throughput as a ratio of the raw one.
#include "../tests/connection/tls_peer.h"
#include "connection/cancelable_socket.h"
#include "connection/protocol_constants.h"
#include "connection/socket_cipher_read_buffer.h"
#include "connection/socket_cipher_send_buffer.h"
#include "platform/ssl_facade.h"

#include <chrono>
#include <cstdio>
#include <memory>

using namespace loopback;

namespace {

constexpr int MessageBytes = 64 * 1024;
constexpr int Messages = 800;

// A socket over a descriptor accepted by the peer thread.
class AcceptedSocket : public CBlockingSocket
{
public:
    explicit AcceptedSocket(int handle) { m_handle = handle; }
};

QByteArray Payload()
{
    QByteArray data;
    for (int i = 0; data.size() < MessageBytes; ++i)
        data += "$/project/folder/file" + QByteArray::number(i % 97)
            + ".cpp;2024-02-29;checked out by user\r\n";
    return data.left(MessageBytes);
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Raw TCP: the same bytes with plain send and recv.
double RawSeconds(const QByteArray& payload)
{
    Listener listener;
    std::thread peer([&] {
        Fd fd = listener.Accept();
        std::vector<char> buffer(MessageBytes);
        for (qint64 left = qint64(Messages) * MessageBytes; left > 0;) {
            const ssize_t n = ::recv(fd.Get(), buffer.data(), buffer.size(), 0);
            if (n <= 0)
                break;
            left -= n;
        }
    });
    CCancelableSocket socket;
    socket.Create(0, 1, 1);
    socket.ConnectWithTimeout(QStringLiteral("127.0.0.1"), listener.Port());
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Messages; ++i)
        WriteAll(socket.GetHandle(), payload);
    peer.join();
    return Seconds(std::chrono::steady_clock::now() - start);
}

enum class Mode { Plain, Blowfish, Compressed };

double FramedSeconds(const QByteArray& payload, Mode mode)
{
    const StreamKey key = [] {
        StreamKey k;
        std::memcpy(k.data(), Protocol::DefaultTransportKey, k.size());
        return k;
    }();
    Listener listener;
    std::thread peer([&] {
        AcceptedSocket socket(listener.Accept().Release());
        std::unique_ptr<CSocketReadBuffer> reader;
        if (mode == Mode::Blowfish) {
            auto cipher = std::make_unique<CSocketCipherReadBuffer>();
            cipher->SetKey(key);
            reader = std::move(cipher);
        } else {
            reader = std::make_unique<CSocketReadBuffer>();
        }
        QByteArray body(MessageBytes, '\0');
        for (int i = 0; i < Messages; ++i) {
            if (reader->ReceiveMessage(socket) != 0)
                break;
            reader->ReadBytes(body.data(), body.size());
        }
    });
    CCancelableSocket socket;
    socket.Create(0, 1, 1);
    socket.ConnectWithTimeout(QStringLiteral("127.0.0.1"), listener.Port());
    std::unique_ptr<CSocketSendBuffer> sender;
    if (mode == Mode::Blowfish) {
        auto cipher = std::make_unique<CSocketCipherSendBuffer>();
        cipher->SetKey(key);
        sender = std::move(cipher);
    } else {
        sender = std::make_unique<CSocketSendBuffer>();
    }
    if (mode == Mode::Compressed)
        sender->GetCompressionSettings().Configure(1, 0);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Messages; ++i) {
        sender->Reset();
        sender->WriteBytes(payload.constData(), payload.size());
        sender->FinishAndSendMessage(socket);
    }
    peer.join();
    return Seconds(std::chrono::steady_clock::now() - start);
}

double TlsSeconds(const QByteArray& payload)
{
    TestAuthorities authorities;
    Listener listener;
    std::thread peer([&] {
        Fd fd = listener.Accept();
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx, authorities.server.get());
        SSL_CTX_use_PrivateKey(ctx, authorities.serverKey.get());
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd.Get());
        if (SSL_accept(ssl) == 1) {
            std::vector<char> buffer(MessageBytes);
            for (qint64 left = qint64(Messages) * (MessageBytes + 12); left > 0;) {
                const int n = SSL_read(ssl, buffer.data(), int(buffer.size()));
                if (n <= 0)
                    break;
                left -= n;
            }
        }
        SSL_free(ssl);
        SSL_CTX_free(ctx);
    });
    CCancelableSocket socket;
    socket.Create(0, 1, 1);
    socket.ConnectWithTimeout(QStringLiteral("127.0.0.1"), listener.Port());
    SslContext* context = SslCreateCtx(SslClientContextType);
    SslSetCtx(context, SslSetting::CertificateAuthorityPem, authorities.CaPem());
    SslConnection* connection = nullptr;
    SslConnect(context, socket.GetHandle(), &connection);
    socket.AttachSsl(connection);
    CSocketSendBuffer sender;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < Messages; ++i) {
        sender.Reset();
        sender.WriteBytes(payload.constData(), payload.size());
        sender.FinishAndSendMessage(socket);
    }
    peer.join();
    const double seconds = Seconds(std::chrono::steady_clock::now() - start);
    socket.Close();
    SslDestroyCtx(context);
    return seconds;
}

} // namespace

int main()
{
    const QByteArray payload = Payload();
    const double megabytes = double(Messages) * MessageBytes / (1024.0 * 1024.0);
    const double raw = RawSeconds(payload);
    std::printf("raw TCP: %.1f MiB/s (%d messages of %d bytes)\n", megabytes / raw, Messages, MessageBytes);
    struct Row
    {
        const char* name;
        double seconds;
    };
    const Row rows[] = {
        {"plain frames", FramedSeconds(payload, Mode::Plain)},
        {"Blowfish frames", FramedSeconds(payload, Mode::Blowfish)},
        {"compressed frames", FramedSeconds(payload, Mode::Compressed)},
        {"TLS frames", TlsSeconds(payload)},
    };
    for (const Row& row : rows)
        std::printf("%-18s %8.1f MiB/s of message bytes, ratio to raw TCP %.3f\n", row.name,
            megabytes / row.seconds, raw / row.seconds);
    return 0;
}
