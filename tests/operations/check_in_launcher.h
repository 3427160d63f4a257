#pragma once

// Check ins run in processes of their own, so that a test can kill one (SIGKILL) at a chosen point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

// Starts each check in in a process of its own, forked from a process that was forked before the
// server's threads started: a fork copies every lock of the process as it stands, and one a server
// thread held at that moment would never be let go in the copy. Several may be started at once, to
// work against the server at the same moment; each learns its place among them from Slot().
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
        const Request request {port, 0, 0};
        if (::write(m_requests[1], &request, sizeof request) != sizeof request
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

    // Starts count processes at once against the server on port, told their slots from firstSlot on
    // (the caller may take part itself in the others): their ids in the order of their slots (-1 for
    // one that did not start). WaitStatus then tells how each ended, in that order.
    std::vector<pid_t> LaunchTogether(uint16_t port, int count, int firstSlot = 0)
    {
        std::vector<pid_t> children(static_cast<size_t>(count), -1);
        const Request request {port, count, firstSlot};
        if (::write(m_requests[1], &request, sizeof request) != sizeof request)
            return children;
        for (pid_t& child : children)
            if (::read(m_replies[0], &child, sizeof child) != sizeof child)
                child = -1;
        return children;
    }

    // In a process started by LaunchTogether, its place among those started with it; -1 in one
    // started alone.
    static int& Slot()
    {
        static int slot = -1;
        return slot;
    }

private:
    // count 0: one process, alone.
    struct Request
    {
        uint16_t port = 0;
        int count = 0;
        int firstSlot = 0;
    };

    [[noreturn]] void Serve(const CheckIn& checkIn)
    {
        Request request;
        while (::read(m_requests[0], &request, sizeof request) == sizeof request) {
            std::vector<pid_t> children;
            for (int i = 0; i < std::max(1, request.count); ++i) {
                const pid_t child = ::fork();
                if (child == 0) {
                    Slot() = request.count == 0 ? -1 : request.firstSlot + i;
                    ::_exit(checkIn(request.port) == 0 ? 0 : 1);
                }
                children.push_back(child);
                (void)::write(m_replies[1], &child, sizeof child);
            }
            for (const pid_t child : children) {
                int status = 0;
                if (child > 0)
                    ::waitpid(child, &status, 0);
                (void)::write(m_replies[1], &status, sizeof status);
            }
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
