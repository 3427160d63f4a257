#pragma once

// Presses Cancel at the one moment the sockets never see it: after the reply to a request has been
// read whole, before the session checks its cancel flag. The server's handler marks the request as
// answered; from then on the client's connections to the server are watched: once the reply's bytes
// have arrived and been read, the cancel is due (once). The session answers IsCanceled with Due().
#include "tests/server/request_context.h"
#include "tests/server/test_server.h"

#include <QList>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

class CancelAfterReply
{
public:
    // The client's sockets connected to the server on port are taken when the server answers.
    explicit CancelAfterReply(uint16_t serverPort)
        : m_serverPort(serverPort)
    { }

    // Has the server answer command with its own handler (as registerHandlers registers it), then
    // watches that answer.
    void WatchReplyOf(
        testserver::TestServer& server, int32_t command, void (*registerHandlers)(testserver::DispatchTable&))
    {
        testserver::DispatchTable table;
        registerHandlers(table);
        server.SetHandler(command,
            [this, handler = table[command]](testserver::RequestContext& ctx, testserver::Reply& reply) {
                handler(ctx, reply);
                ServerAnswered();
            });
    }

    // Called by the server's handler once it has answered the watched request.
    void ServerAnswered()
    {
        m_clientSockets = ClientSocketsTo(m_serverPort);
        m_answered.store(true);
    }

    // Whether the cancel is due now: the reply came in and nothing of it is left unread.
    bool Due() const
    {
        if (!m_answered.load() || m_fired.load())
            return false;
        if (UnreadBytes() > 0) {
            m_arrived.store(true);
            return false;
        }
        if (!m_arrived.load())
            return false;
        m_fired.store(true);
        return true;
    }

    bool Fired() const { return m_fired.load(); }

private:
    int UnreadBytes() const
    {
        int total = 0;
        for (int fd : m_clientSockets) {
            int pending = 0;
            if (::ioctl(fd, FIONREAD, &pending) == 0)
                total += pending;
        }
        return total;
    }

    // The sockets of this process whose peer is the server's port (the server's own ends have it as
    // their local port instead).
    static QList<int> ClientSocketsTo(uint16_t port)
    {
        QList<int> sockets;
        for (int fd = 3; fd < 4096; ++fd) {
            struct stat st
            { };
            if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
                continue;
            sockaddr_in peer {};
            socklen_t length = sizeof peer;
            if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0
                || peer.sin_family != AF_INET || ntohs(peer.sin_port) != port)
                continue;
            sockets.push_back(fd);
        }
        return sockets;
    }

    const uint16_t m_serverPort;
    QList<int> m_clientSockets;
    std::atomic<bool> m_answered {false};
    mutable std::atomic<bool> m_arrived {false};
    mutable std::atomic<bool> m_fired {false};
};
