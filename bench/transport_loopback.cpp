// Framed messages over loopback TCP (plain, Blowfish, compressed, TLS) against raw socket throughput of
// the same bytes, and the Blowfish frames against Blowfish alone on one core (`openssl speed -evp
// bf-ecb` over buffers of the message size, the block function block by block, and this system's own
// cipher), measured in the same rounds. Each mode sends enough messages to run for at least a second;
// the modes take turns, round after round, so that a change in the machine's load falls on all of
// them alike. Prints the min and median of each figure over the rounds, with the wall time
// and the CPU time of the sending thread (the client) and of the receiving thread.
//
// Usage: bench_transport_loopback [rounds]   (5 by default)
#define OPENSSL_SUPPRESS_DEPRECATED

#include "../tests/connection/tls_peer.h"
#include "bench_support.h"
#include "connection/cancelable_socket.h"
#include "connection/protocol_constants.h"
#include "connection/socket_cipher_read_buffer.h"
#include "connection/socket_cipher_send_buffer.h"
#include "foundation/blowfish.h"
#include "openssl_speed.h"
#include "platform/ssl_facade.h"

#include <openssl/blowfish.h>

#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace loopback;

namespace {

constexpr int MessageBytes = 64 * 1024;
constexpr double SecondsPerRound = 1.0;
constexpr int CalibrationMessages = 100;
const QString YardstickCipher = QStringLiteral("bf-ecb");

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

StreamKey TransportKey()
{
    StreamKey key;
    std::memcpy(key.data(), Protocol::DefaultTransportKey, key.size());
    return key;
}

double ThreadCpuSeconds()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double WallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One round of one mode: wall time from the first byte sent until the receiver has taken the last,
// and the CPU time of the sending (client) and receiving threads.
struct Round
{
    double wall = 0;
    double senderCpu = 0;
    double receiverCpu = 0;
};

// Times the sender's part on this thread while the receiver runs on a peer thread.
Round Timed(const std::function<void()>& receiver, const std::function<void()>& connect,
    const std::function<void()>& send)
{
    Round round;
    std::thread peer([&] {
        const double start = ThreadCpuSeconds();
        receiver();
        round.receiverCpu = ThreadCpuSeconds() - start;
    });
    connect();
    const double wallStart = WallSeconds();
    const double cpuStart = ThreadCpuSeconds();
    send();
    round.senderCpu = ThreadCpuSeconds() - cpuStart;
    peer.join();
    round.wall = WallSeconds() - wallStart;
    return round;
}

// Raw TCP: the same bytes with plain send and recv.
Round RawRound(const QByteArray& payload, int messages)
{
    Listener listener;
    CCancelableSocket socket;
    return Timed(
        [&] {
            Fd fd = listener.Accept();
            std::vector<char> buffer(MessageBytes);
            for (qint64 left = qint64(messages) * MessageBytes; left > 0;) {
                const ssize_t n = ::recv(fd.Get(), buffer.data(), buffer.size(), 0);
                if (n <= 0)
                    break;
                left -= n;
            }
        },
        [&] {
            socket.Create(0, 1, 1);
            socket.ConnectWithTimeout(QStringLiteral("127.0.0.1"), listener.Port());
        },
        [&] {
            for (int i = 0; i < messages; ++i)
                WriteAll(socket.GetHandle(), payload);
        });
}

enum class Mode { Plain, Blowfish, Compressed };

Round FramedRound(const QByteArray& payload, Mode mode, int messages)
{
    Listener listener;
    CCancelableSocket socket;
    std::unique_ptr<CSocketSendBuffer> sender;
    return Timed(
        [&] {
            AcceptedSocket accepted(listener.Accept().Release());
            std::unique_ptr<CSocketReadBuffer> reader;
            if (mode == Mode::Blowfish) {
                auto cipher = std::make_unique<CSocketCipherReadBuffer>();
                cipher->SetKey(TransportKey());
                reader = std::move(cipher);
            } else {
                reader = std::make_unique<CSocketReadBuffer>();
            }
            QByteArray body(MessageBytes, '\0');
            for (int i = 0; i < messages; ++i) {
                if (reader->ReceiveMessage(accepted) != 0)
                    break;
                reader->ReadBytes(body.data(), body.size());
            }
        },
        [&] {
            socket.Create(0, 1, 1);
            socket.ConnectWithTimeout(QStringLiteral("127.0.0.1"), listener.Port());
            if (mode == Mode::Blowfish) {
                auto cipher = std::make_unique<CSocketCipherSendBuffer>();
                cipher->SetKey(TransportKey());
                sender = std::move(cipher);
            } else {
                sender = std::make_unique<CSocketSendBuffer>();
            }
            if (mode == Mode::Compressed)
                sender->GetCompressionSettings().Configure(1, 0);
        },
        [&] {
            for (int i = 0; i < messages; ++i) {
                sender->Reset();
                sender->WriteBytes(payload.constData(), payload.size());
                sender->FinishAndSendMessage(socket);
            }
        });
}

Round TlsRound(TestAuthorities& authorities, const QByteArray& payload, int messages)
{
    Listener listener;
    CCancelableSocket socket;
    SslContext* context = SslCreateCtx(SslClientContextType);
    SslSetCtx(context, SslSetting::CertificateAuthorityPem, authorities.CaPem());
    const Round round = Timed(
        [&] {
            Fd fd = listener.Accept();
            SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
            SSL_CTX_use_certificate(ctx, authorities.server.get());
            SSL_CTX_use_PrivateKey(ctx, authorities.serverKey.get());
            SSL* ssl = SSL_new(ctx);
            SSL_set_fd(ssl, fd.Get());
            if (SSL_accept(ssl) == 1) {
                std::vector<char> buffer(MessageBytes);
                for (qint64 left = qint64(messages) * (MessageBytes + 12); left > 0;) {
                    const int n = SSL_read(ssl, buffer.data(), int(buffer.size()));
                    if (n <= 0)
                        break;
                    left -= n;
                }
            }
            SSL_free(ssl);
            SSL_CTX_free(ctx);
        },
        [&] {
            socket.Create(0, 1, 1);
            socket.ConnectWithTimeout(QStringLiteral("127.0.0.1"), listener.Port());
            SslConnection* connection = nullptr;
            SslConnect(context, socket.GetHandle(), &connection);
            socket.AttachSsl(connection);
        },
        [&] {
            CSocketSendBuffer sender;
            for (int i = 0; i < messages; ++i) {
                sender.Reset();
                sender.WriteBytes(payload.constData(), payload.size());
                sender.FinishAndSendMessage(socket);
            }
        });
    socket.Close();
    SslDestroyCtx(context);
    return round;
}

// The cipher alone on this thread: the same bytes, message by message, as the frames encipher them.
Round CipherRound(const QByteArray& payload, int messages)
{
    const StreamKey key = TransportKey();
    CBlowfish cipher;
    cipher.SetKey(key.data(), key.size());
    std::vector<uint8_t> out(BlowfishPaddedLength(size_t(payload.size())));
    Round round;
    const double wallStart = WallSeconds();
    const double cpuStart = ThreadCpuSeconds();
    for (int i = 0; i < messages; ++i)
        cipher.Encrypt(reinterpret_cast<const uint8_t*>(payload.constData()), out.data(), out.size());
    round.senderCpu = ThreadCpuSeconds() - cpuStart;
    round.wall = WallSeconds() - wallStart;
    return round;
}

// Blowfish's own speed on one core: the published block function, one block after another over the
// same bytes, each block read and written as this system's two little-endian halves.
Round BlockAtATimeRound(const QByteArray& payload, int messages)
{
    const StreamKey key = TransportKey();
    BF_KEY schedule;
    BF_set_key(&schedule, int(key.size()), key.data());
    std::vector<uint8_t> out(size_t(payload.size()));
    const auto* in = reinterpret_cast<const uint8_t*>(payload.constData());
    Round round;
    const double wallStart = WallSeconds();
    const double cpuStart = ThreadCpuSeconds();
    for (int i = 0; i < messages; ++i) {
        for (size_t at = 0; at < out.size(); at += 8) {
            BF_LONG halves[2]
                = {qFromLittleEndian<uint32_t>(in + at), qFromLittleEndian<uint32_t>(in + at + 4)};
            BF_encrypt(halves, &schedule);
            qToLittleEndian(uint32_t(halves[0]), out.data() + at);
            qToLittleEndian(uint32_t(halves[1]), out.data() + at + 4);
        }
    }
    round.senderCpu = ThreadCpuSeconds() - cpuStart;
    round.wall = WallSeconds() - wallStart;
    return round;
}

struct ModeRuns
{
    ModeRuns(std::string modeName, std::function<Round(int messages)> modeRun)
        : name(std::move(modeName))
        , run(std::move(modeRun))
    { }

    std::string name;
    std::function<Round(int messages)> run;
    int messages = 0;
    std::vector<Round> rounds;

    double MiBPerSecond(size_t i) const
    {
        return double(messages) * MessageBytes / double(1 << 20) / rounds[i].wall;
    }
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Min(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

// Per-round values of one figure.
std::vector<double> PerRound(size_t rounds, const std::function<double(size_t)>& figure)
{
    std::vector<double> values;
    for (size_t r = 0; r < rounds; ++r)
        values.push_back(figure(r));
    return values;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QByteArray payload = Payload();
    TestAuthorities authorities;
    std::vector<ModeRuns> modes = {
        {"raw TCP", [&](int n) { return RawRound(payload, n); }},
        {"plain frames", [&](int n) { return FramedRound(payload, Mode::Plain, n); }},
        {"Blowfish frames", [&](int n) { return FramedRound(payload, Mode::Blowfish, n); }},
        {"compressed frames", [&](int n) { return FramedRound(payload, Mode::Compressed, n); }},
        {"TLS frames", [&](int n) { return TlsRound(authorities, payload, n); }},
        {"CBlowfish alone", [&](int n) { return CipherRound(payload, n); }},
        {"Blowfish block by block", [&](int n) { return BlockAtATimeRound(payload, n); }},
    };
    // Each mode's message count grows until one run of it lasts a round, with a margin for the rounds
    // that run faster than the one that set the count.
    for (ModeRuns& mode : modes) {
        mode.messages = CalibrationMessages;
        for (double wall = mode.run(mode.messages).wall; wall < 1.25 * SecondsPerRound;
             wall = mode.run(mode.messages).wall)
            mode.messages = int(mode.messages * std::clamp(1.5 * SecondsPerRound / wall, 1.5, 10.0));
    }
    // OpenSSL's own Blowfish speed, in bytes per second, taken in each round after the modes.
    std::vector<double> opensslSpeed;
    for (int r = 0; r < rounds; ++r) {
        for (ModeRuns& mode : modes)
            mode.rounds.push_back(mode.run(mode.messages));
        opensslSpeed.push_back(bench::OpensslSpeed(YardstickCipher, MessageBytes, int(SecondsPerRound)));
    }

    const size_t n = size_t(rounds);
    std::printf("%d rounds; messages of %d bytes; each mode sends enough of them for %.1f s a round\n",
        rounds, MessageBytes, SecondsPerRound);
    std::printf("%-24s %8s %10s %10s %11s %11s %14s %14s\n", "mode", "messages", "MiB/s min", "MiB/s med",
        "wall ms med", "client CPU", "receiver CPU", "ratio to raw");
    std::printf(
        "%-24s %8s %10s %10s %11s %11s %14s %14s\n", "", "", "", "", "", "ms med", "ms med", "min / median");
    const ModeRuns& raw = modes[0];
    for (const ModeRuns& mode : modes) {
        const auto speed = PerRound(n, [&](size_t i) { return mode.MiBPerSecond(i); });
        const auto toRaw = PerRound(n, [&](size_t i) { return mode.MiBPerSecond(i) / raw.MiBPerSecond(i); });
        std::printf("%-24s %8d %10.1f %10.1f %11.1f %11.1f %14.1f %6.3f / %.3f\n", mode.name.c_str(),
            mode.messages, Min(speed), Median(speed),
            1e3 * Median(PerRound(n, [&](size_t i) { return mode.rounds[i].wall; })),
            1e3 * Median(PerRound(n, [&](size_t i) { return mode.rounds[i].senderCpu; })),
            1e3 * Median(PerRound(n, [&](size_t i) { return mode.rounds[i].receiverCpu; })), Min(toRaw),
            Median(toRaw));
    }
    // Blowfish frames against Blowfish's own speed on one core, both measured in each round. The
    // yardstick is OpenSSL's measure of its ECB cipher over buffers of the message size: the frames'
    // speed holds all a message costs (framing, enciphering and sending it, and the peer's receiving
    // and deciphering), so the goal asks that the stream, end to end, runs at least nine tenths as fast
    // as the bare cipher.
    const ModeRuns& frames = modes[2];
    const ModeRuns& ownCipher = modes[5];
    const ModeRuns& blockCipher = modes[6];
    const auto speedRatio = [&](const ModeRuns& peer) {
        return PerRound(n, [&](size_t i) { return frames.MiBPerSecond(i) / peer.MiBPerSecond(i); });
    };
    const auto toOpenssl
        = PerRound(n, [&](size_t i) { return frames.MiBPerSecond(i) * double(1 << 20) / opensslSpeed[i]; });
    std::printf("Blowfish frames: %d-byte messages enciphered, sent over loopback and deciphered by the "
                "receiving thread; median %.1f MB/s of payload\n",
        MessageBytes,
        Median(PerRound(n, [&](size_t i) { return frames.MiBPerSecond(i); })) * (1 << 20) / 1e6);
    std::printf("OpenSSL: %s (buffers of %d bytes, one core); median %.1f MB/s\n",
        qPrintable(bench::OpensslSpeedCommand(YardstickCipher, MessageBytes, int(SecondsPerRound))),
        MessageBytes, Median(opensslSpeed) / 1e6);
    std::printf("Blowfish frames / openssl speed -evp bf-ecb: min %.3f, median %.3f\n", Min(toOpenssl),
        Median(toOpenssl));
    for (const ModeRuns* cipher : {&ownCipher, &blockCipher}) {
        const auto ratio = speedRatio(*cipher);
        std::printf("Blowfish frames / %s speed on one core: min %.3f, median %.3f\n", cipher->name.c_str(),
            Min(ratio), Median(ratio));
    }
    // What the frames add to this system's own cipher, by CPU time, which a loaded machine disturbs
    // less: the cipher's time per byte over the sending thread's (the client enciphers, frames and
    // sends; on loopback the send also delivers into the receiving socket).
    const auto cpuRatio = PerRound(n, [&](size_t i) {
        return (ownCipher.rounds[i].senderCpu / ownCipher.messages)
            / (frames.rounds[i].senderCpu / frames.messages);
    });
    std::printf("Blowfish frames by client CPU time / %s CPU time: min %.3f, median %.3f\n",
        ownCipher.name.c_str(), Min(cpuRatio), Median(cpuRatio));
    bench::Summary("Blowfish frames speed", "openssl speed -evp bf-ecb, 64 KiB", Min(toOpenssl),
        Median(toOpenssl), n, ">= 0.9");
    bench::Summary(
        "Blowfish frames, speed by client CPU", "CBlowfish alone", Min(cpuRatio), Median(cpuRatio), n);
    for (const ModeRuns& mode : modes) {
        if (mode.name.find("frames") == std::string::npos)
            continue;
        const auto toRaw = PerRound(n, [&](size_t i) { return mode.MiBPerSecond(i) / raw.MiBPerSecond(i); });
        const std::string what = mode.name + " speed";
        bench::Summary(what.c_str(), "raw TCP speed", Min(toRaw), Median(toRaw), n);
    }
    return 0;
}
