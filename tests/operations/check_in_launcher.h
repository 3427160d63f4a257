#pragma once

// Check ins run in processes of their own, so that a test can kill one (SIGKILL) at a chosen point.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts each check in in a process of its own, forked from a process that was forked before the
// server's threads started: a fork copies every lock of the process as it stands, and one a server
// thread held at that moment would never be let go in the copy.
class CheckInLauncher
{
public:
    using CheckIn = std::function<int(uint16_t port)>;

    ~CheckInLauncher() { Stop(); }

    void Start(const CheckIn& checkIn)
    {
        ASSERT_EQ(::pipe(m_requests), 0);
        ASSERT_EQ(::pipe(m_replies), 0);
        m_launcher = ::fork();
        ASSERT_GE(m_launcher, 0);
        if (m_launcher == 0) {
            ::close(m_requests[1]);
            ::close(m_replies[0]);
            Serve(checkIn);
        }
        ::close(m_requests[0]);
        ::close(m_replies[1]);
    }

    // The process of a check in against the server on port, or -1.
    pid_t Launch(uint16_t port)
    {
        pid_t child = -1;
        if (::write(m_requests[1], &port, sizeof port) != sizeof port
            || ::read(m_replies[0], &child, sizeof child) != sizeof child)
            return -1;
        return child;
    }

    // How the last process launched ended, as waitpid tells it.
    int WaitStatus()
    {
        int status = 0;
        return ::read(m_replies[0], &status, sizeof status) == sizeof status ? status : -1;
    }

private:
    [[noreturn]] void Serve(const CheckIn& checkIn)
    {
        uint16_t port = 0;
        while (::read(m_requests[0], &port, sizeof port) == sizeof port) {
            const pid_t child = ::fork();
            if (child == 0)
                ::_exit(checkIn(port) == 0 ? 0 : 1);
            (void)::write(m_replies[1], &child, sizeof child);
            int status = 0;
            if (child > 0)
                ::waitpid(child, &status, 0);
            (void)::write(m_replies[1], &status, sizeof status);
        }
        ::_exit(0);
    }

    void Stop()
    {
        if (m_launcher <= 0)
            return;
        ::close(m_requests[1]);
        ::close(m_replies[0]);
        ::waitpid(m_launcher, nullptr, 0);
        m_launcher = -1;
    }

    pid_t m_launcher = -1;
    int m_requests[2] = {-1, -1};
    int m_replies[2] = {-1, -1};
};
