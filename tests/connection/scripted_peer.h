#pragma once

#include "loopback.h"

#include <functional>
#include <vector>

namespace loopback {

// A peer that takes connections one after another and runs one script per connection on its thread.
// Scripts get the connection and record what they saw in their own captures.
class ScriptedPeer
{
public:
    using Script = std::function<void(int fd)>;

    explicit ScriptedPeer(std::vector<Script> scripts)
        : m_scripts(std::move(scripts))
        , m_thread([this] { Run(); })
    { }
    ~ScriptedPeer()
    {
        m_stop = true;
        m_thread.join();
    }
    int Port() const { return m_listener.Port(); }
    int Connections() const { return m_connections; }

private:
    void Run()
    {
        for (const Script& script : m_scripts) {
            Fd client;
            while (!m_stop && client.Get() < 0)
                client = m_listener.Accept(100);
            if (client.Get() < 0)
                return;
            ++m_connections;
            script(client.Get());
        }
        // Later connections are taken and closed: a test asserts how many came.
        while (!m_stop) {
            Fd extra = m_listener.Accept(100);
            if (extra.Get() >= 0)
                ++m_connections;
        }
    }

    Listener m_listener;
    std::vector<Script> m_scripts;
    std::atomic<bool> m_stop {false};
    std::atomic<int> m_connections {0};
    std::thread m_thread;
};

} // namespace loopback
