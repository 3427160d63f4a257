#pragma once

// Small loopback peers for the connection tests: a listening socket on a free port of 127.0.0.1,
// scripted peers on their own thread, and raw byte helpers.

#include "connection/cancel_source.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace loopback {

class Fd
{
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd)
    { }
    ~Fd() { Reset(); }
    Fd(Fd&& other) noexcept
        : m_fd(other.Release())
    { }
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_fd = other.Release();
        }
        return *this;
    }
    int Get() const { return m_fd; }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// A listening socket on 127.0.0.1 with a port the kernel picked.
class Listener
{
public:
    explicit Listener(int backlog = 16)
    {
        m_fd = Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const int one = 1;
        ::setsockopt(m_fd.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_fd.Get(), backlog);
        socklen_t length = sizeof address;
        ::getsockname(m_fd.Get(), reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    int Port() const { return m_port; }
    int Handle() const { return m_fd.Get(); }
    // Waits up to timeoutMs for a connection; an invalid Fd when none came.
    Fd Accept(int timeoutMs = 10000) const
    {
        pollfd pfd {m_fd.Get(), POLLIN, 0};
        if (::poll(&pfd, 1, timeoutMs) <= 0)
            return Fd();
        return Fd(::accept4(m_fd.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    }

private:
    Fd m_fd;
    int m_port = 0;
};

// A port on which nothing listens, for a program that must bind it itself (where nothing may listen,
// RefusingPort keeps the port taken instead). It lies below the kernel's range for ports it picks
// itself, so that no listener bound to port 0 and no outgoing connection of a test running alongside
// takes it before the program binds it; tried with a bind and released.
inline int UnusedPort()
{
    int low = 32768;
    if (FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(range, "%d", &low) != 1)
            low = 32768;
        std::fclose(range);
    }
    const int first = 10000;
    std::random_device seed;
    std::mt19937 pick(seed());
    for (int attempt = 0; attempt < 100 && low > first; ++attempt) {
        const int port = first + int(pick() % uint32_t(low - first));
        Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return port;
    }
    Listener listener; // no room below the kernel's range: any free port
    return listener.Port();
}

// A port that refuses connections for as long as the object lives: bound, never listening, and
// without SO_REUSEADDR, so no other socket of a test running alongside can listen on it.
class RefusingPort
{
public:
    RefusingPort()
    {
        m_fd = Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(m_fd.Get(), reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    int Port() const { return m_port; }

private:
    Fd m_fd;
    int m_port = 0;
};

inline bool WriteAll(int fd, const void* data, size_t count)
{
    const char* bytes = static_cast<const char*>(data);
    while (count > 0) {
        const ssize_t n = ::send(fd, bytes, count, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        count -= size_t(n);
    }
    return true;
}

inline bool WriteAll(int fd, const QByteArray& bytes)
{
    return WriteAll(fd, bytes.constData(), size_t(bytes.size()));
}

// Reads exactly count bytes (an empty result when the stream ends first or nothing comes in 10 s).
inline QByteArray ReadExactly(int fd, qsizetype count, int timeoutMs = 10000)
{
    QByteArray bytes;
    char chunk[4096];
    while (bytes.size() < count) {
        pollfd pfd {fd, POLLIN, 0};
        if (::poll(&pfd, 1, timeoutMs) <= 0)
            return QByteArray();
        const ssize_t n
            = ::recv(fd, chunk, size_t(std::min<qsizetype>(sizeof chunk, count - bytes.size())), 0);
        if (n <= 0)
            return QByteArray();
        bytes.append(chunk, n);
    }
    return bytes;
}

// Reads up to the first empty line (CR LF CR LF), included.
inline QByteArray ReadHttpHeader(int fd)
{
    QByteArray header;
    while (!header.endsWith("\r\n\r\n")) {
        const QByteArray byte = ReadExactly(fd, 1);
        if (byte.isEmpty())
            break;
        header.append(byte);
    }
    return header;
}

// A connected pair of stream sockets.
struct SocketPair
{
    Fd a;
    Fd b;
    SocketPair()
    {
        int fds[2];
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
        a = Fd(fds[0]);
        b = Fd(fds[1]);
    }
};

// Runs body on a thread and joins it on destruction.
class PeerThread
{
public:
    explicit PeerThread(std::function<void()> body)
        : m_thread(std::move(body))
    { }
    ~PeerThread() { Join(); }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

// An echo peer: accepts connections one after another and sends back what it receives, until stopped.
class EchoServer
{
public:
    EchoServer()
        : m_thread([this] { Run(); })
    { }
    ~EchoServer()
    {
        m_stop = true;
        m_thread.join();
    }
    int Port() const { return m_listener.Port(); }

private:
    void Run()
    {
        while (!m_stop) {
            Fd client = m_listener.Accept(100);
            if (client.Get() < 0)
                continue;
            char buffer[65536];
            while (!m_stop) {
                pollfd pfd {client.Get(), POLLIN, 0};
                if (::poll(&pfd, 1, 100) <= 0)
                    continue;
                const ssize_t n = ::recv(client.Get(), buffer, sizeof buffer, 0);
                if (n <= 0 || !WriteAll(client.Get(), buffer, size_t(n)))
                    break;
            }
        }
    }

    Listener m_listener;
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

// A cancel flag another thread can set.
// A cancel flag that counts how often it was asked, so that a test can see a wait's rounds go by.
class CancelFlag : public ICancelSource
{
public:
    bool IsCanceled() const override
    {
        ++m_asked;
        return m_flag.load();
    }
    void Set() { m_flag = true; }
    int Asked() const { return m_asked.load(); }

private:
    std::atomic<bool> m_flag {false};
    mutable std::atomic<int> m_asked {0};
};

} // namespace loopback
